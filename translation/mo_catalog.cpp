/*
 * Parses a .mo image into a map from English to translated text, then answers look-ups from that
 * map. Parse copies each string, so the input bytes may go away afterwards; the pointers Find
 * returns last only as long as the catalog's own entries. One entry out of bounds empties the
 * whole catalog rather than leaving part of it.
 */
#include "translation/mo_catalog.h"

#include <cstring>

namespace fennix::translation {

namespace {

// The header: magic, revision, count, offset of the originals' table, of
// the translations' table; each table entry is (length, offset).
constexpr std::uint32_t kMagic = 0x950412de;
// The magic as it reads when the file has the other byte order; every later word is then swapped.
constexpr std::uint32_t kMagicSwapped = 0xde120495;

std::uint32_t Word(std::string_view bytes, std::size_t at, bool swapped) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    if (swapped) w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    return w;
}

// The string of table entry `index`, or false when it lies outside `bytes`.
bool Entry(std::string_view bytes, std::uint32_t table, std::uint32_t index, bool swapped,
           std::string_view& out) {
    // Summed in 64 bits, as a large table offset or index from the file could wrap in 32.
    const std::uint64_t at = std::uint64_t{table} + std::uint64_t{index} * 8;
    if (at + 8 > bytes.size()) return false;
    const std::uint64_t length = Word(bytes, static_cast<std::size_t>(at), swapped);
    const std::uint64_t offset = Word(bytes, static_cast<std::size_t>(at + 4), swapped);
    // The offset is checked first, so the subtraction cannot wrap below zero.
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    out = bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    return true;
}

}  // namespace

MoCatalog MoCatalog::Parse(std::string_view bytes) {
    MoCatalog catalog;
    if (bytes.size() < 20) return catalog;
    const std::uint32_t magic = Word(bytes, 0, false);
    if (magic != kMagic && magic != kMagicSwapped) return catalog;
    const bool swapped = magic == kMagicSwapped;
    const std::uint32_t count = Word(bytes, 8, swapped);
    const std::uint32_t originals = Word(bytes, 12, swapped);
    const std::uint32_t translations = Word(bytes, 16, swapped);
    // Each entry takes eight bytes, so a count that cannot fit is refused before the loop.
    if (std::uint64_t{count} * 8 > bytes.size()) return catalog;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view english;
        std::string_view translated;
        if (!Entry(bytes, originals, i, swapped, english) ||
            !Entry(bytes, translations, i, swapped, translated)) {
            catalog.m_texts.clear();
            return catalog;
        }
        // The empty msgid holds the catalog's header, not a text, so it is read for the plural
        // rule and left out of the map.
        if (english.empty()) {
            const std::size_t rule = translated.find("plural=");
            if (rule != std::string_view::npos) {
                std::string expression;
                // "plural=(n > 1);" is reduced to "n>1". With no semicolon the length is huge, and
                // substr stops at the end of the text.
                for (const char c :
                     translated.substr(rule + 7, translated.find(';', rule) - rule - 7))
                    if (c != ' ' && c != '(' && c != ')') expression += c;
                catalog.m_zeroIsSingular = expression == "n>1";
            }
            continue;
        }
        catalog.m_texts.emplace(std::string(english), std::string(translated));
    }
    return catalog;
}

const char* MoCatalog::Find(const char* english, const char* plural, std::uint64_t count) const {
    if (plural == nullptr) {
        const auto found = m_texts.find(english);
        return found == m_texts.end() ? nullptr : found->second.c_str();
    }
    std::string key = english;
    key += '\0';
    key += plural;
    const auto found = m_texts.find(key);
    if (found == m_texts.end()) return nullptr;
    // The forms follow each other, each ended by a NUL.
    const bool singular = m_zeroIsSingular ? count <= 1 : count == 1;
    const std::string& forms = found->second;
    if (singular) return forms.c_str();
    const std::size_t second = forms.find('\0');
    // For "jour\0jours" the NUL is at 4, so the answer starts at 5.
    return second == std::string::npos ? nullptr : forms.c_str() + second + 1;
}

}  // namespace fennix::translation
