/*
 * Looks up codec entries by the codes that containers store, and builds the display names shown
 * for them. The packed table is unpacked once into records whose texts are views of one constant
 * block. Per-space indexes are then built from those records, each on the first search that needs
 * it. The Find functions search these indexes and return pointers into the unpacked table, which
 * lives until the process ends, so callers may keep them but must not free them. IdentifyFormat
 * picks the search for an AVI stream format, and DisplayName turns the result into text.
 */
#include "codecs/knowledge/codec_knowledge.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "codecs/knowledge/codec_table.h"

namespace fennix::codecs {

namespace {

// A format with this tag names its codec in the SubFormat GUID, so IdentifyFormat tries that GUID
// first.
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// {XXXXXXXX-0000-0010-8000-00AA00389B71} past its first four bytes, as stored.
constexpr std::array<std::uint8_t, 12> kStandardGuidTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Folds ASCII letters only and ignores the locale, so digits, blanks and bytes above 0x7F keep
// their value.
char Fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds each byte in place: "xvid", stored as 0x64697678, becomes 0x44495658, "XVID".
std::uint32_t FoldFourCc(std::uint32_t code) {
    std::uint32_t out = 0;
    // Each folded char goes through uint8_t before it is widened; a negative char would otherwise
    // spill ones into the higher bytes.
    for (int shift = 0; shift < 32; shift += 8)
        out |=
            std::uint32_t{static_cast<std::uint8_t>(Fold(static_cast<char>(code >> shift & 0xFF)))}
            << shift;
    return out;
}

// Swaps the byte order: "462h" (0x68323634) becomes "h264" (0x34363268).
std::uint32_t Reverse(std::uint32_t code) {
    return (code & 0xFF) << 24 | (code >> 8 & 0xFF) << 16 | (code >> 16 & 0xFF) << 8 | code >> 24;
}

std::string FoldText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Fold);
    return out;
}

// Accepts "0x" and at least one digit, and the whole text must be used up. A value too large for T
// gives nothing instead of being cut: "0x100" fails for uint8_t.
template <typename T>
std::optional<T> ParseHex(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return {};
    T value{};
    const char* end = text.data() + text.size();
    // from_chars takes no "0x" in base 16, so parsing starts after it.
    const auto [at, ec] = std::from_chars(text.data() + 2, end, value, 16);
    if (ec != std::errc{} || at != end) return {};
    return value;
}

// "{01234567-89AB-CDEF-0123-456789ABCDEF}" as the 16 bytes a file stores.
std::optional<std::array<std::uint8_t, 16>> ParseGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return {};
    std::string hex;
    // Of the 36 characters between the braces, exactly 32 must remain once the dashes are dropped;
    // where the dashes stand is not checked.
    for (const char c : text.substr(1, 36))
        if (c != '-') hex += c;
    if (hex.size() != 32) return {};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        const auto [at, ec] =
            std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
        // from_chars reports success on "1G" after reading just the 1, so the end position has to
        // be compared as well.
        if (ec != std::errc{} || at != hex.data() + 2 * i + 2) return {};
    }
    // Data1, Data2 and Data3 are little-endian in the file.
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

// A number needs all eight digits, ten characters in total. A shorter one such as "0x01" has four
// characters and is read as those characters. The first character goes into the lowest byte, so
// "H264" gives 0x34363248.
std::optional<std::uint32_t> FourCcValue(std::string_view text) {
    if (auto number = ParseHex<std::uint32_t>(text); number && text.size() == 10) return number;
    if (text.size() != 4) return {};
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4; ++i)
        out |= std::uint32_t{static_cast<std::uint8_t>(text[i])} << (8 * i);
    return out;
}

// The table with its texts as views of the block, made on first use.
struct Tables {
    // The order must stay that of the packed table, because CodeRecord::entry is an index into
    // this vector.
    std::vector<CodecEntry> entries;
    std::vector<CodeRecord> codes;
    Tables() {
        const auto text = [](PackedText t) { return std::string_view(kTableText + t.at, t.size); };
        entries.reserve(kPackedEntryCount);
        for (std::size_t i = 0; i < kPackedEntryCount; ++i) {
            const PackedEntry& e = kPackedEntries[i];
            entries.push_back({text(e.id), e.kind, e.uncompressed, text(e.name), text(e.gstCaps),
                               text(e.gstParser), text(e.gstBroken), text(e.mfSubtype),
                               text(e.storeExtension)});
        }
        codes.reserve(kPackedCodeCount);
        for (std::size_t i = 0; i < kPackedCodeCount; ++i) {
            const PackedCode& c = kPackedCodes[i];
            codes.push_back({c.space, text(c.value), c.entry, text(c.label)});
        }
    }
};

// The static is initialised once, even with several threads calling, and is never destroyed. The
// indexes keep pointers and views into it, so its vectors must not change after construction.
const Tables& Unpacked() {
    static const Tables* const tables = new Tables();
    return *tables;
}

// Each code space's look-up, made from the table at its first use only (an
// AVI listing needs two of them) and never freed: freeing at exit is time
// a short-lived lister would only lose. A code listed twice keeps its first
// entry here; the table's tests refuse such a table.
template <typename Index>
const Index& Once() {
    // Each Index type gets its own static here. Its constructor calls Unpacked(), so the table
    // exists before any index refers to it.
    static const Index* const index = new Index();
    return *index;
}

// Passes records in table order, which is what lets emplace keep the first of two equal keys. The
// references stay valid after the call, and FourCcIndex stores their addresses.
template <typename F>
void EachCode(CodeSpace space, F&& add) {
    for (const CodeRecord& code : Unpacked().codes)
        if (code.space == space) add(code);
}

// Maps to whole records, not entry numbers, because a match also reports the code's label. Where
// listed codes differ only in case, each keeps its own exact key and the first one listed owns the
// folded key.
struct FourCcIndex {
    std::unordered_map<std::uint32_t, const CodeRecord*> exact, folded;
    FourCcIndex() {
        exact.reserve(1024);
        folded.reserve(1024);
        EachCode(CodeSpace::kFourCc, [this](const CodeRecord& code) {
            if (const auto value = FourCcValue(code.value)) {
                exact.emplace(*value, &code);
                folded.emplace(FoldFourCc(*value), &code);
            }
        });
    }
};

struct TagIndex {
    std::unordered_map<std::uint16_t, std::uint16_t> tags;
    TagIndex() {
        EachCode(CodeSpace::kWaveTag, [this](const CodeRecord& code) {
            if (const auto value = ParseHex<std::uint16_t>(code.value))
                tags.emplace(*value, code.entry);
        });
    }
};

struct GuidIndex {
    // An ordered map, since std::array has a less-than comparison but no standard hash.
    std::map<std::array<std::uint8_t, 16>, std::uint16_t> guids;
    GuidIndex() {
        EachCode(CodeSpace::kGuid, [this](const CodeRecord& code) {
            if (const auto value = ParseGuid(code.value)) guids.emplace(*value, code.entry);
        });
    }
};

struct Mp4Index {
    std::unordered_map<std::string_view, std::uint16_t> exact;
    // Owns its keys: folded text is newly made and has no place in the table's block for a view to
    // point to.
    std::unordered_map<std::string, std::uint16_t> folded;
    std::unordered_map<std::uint8_t, std::uint16_t> objectTypes;
    Mp4Index() {
        EachCode(CodeSpace::kMp4Entry, [this](const CodeRecord& code) {
            exact.emplace(code.value, code.entry);
            folded.emplace(FoldText(code.value), code.entry);
        });
        EachCode(CodeSpace::kMp4Oti, [this](const CodeRecord& code) {
            if (const auto value = ParseHex<std::uint8_t>(code.value))
                objectTypes.emplace(*value, code.entry);
        });
    }
};

struct MatroskaIndex {
    std::unordered_map<std::string_view, std::uint16_t> exact;
    std::vector<std::pair<std::string_view, std::uint16_t>> prefixes;  // longest first
    MatroskaIndex() {
        EachCode(CodeSpace::kMatroska, [this](const CodeRecord& code) {
            // The '*' is cut off before storing, so "A_AAC*" is kept as the prefix "A_AAC".
            if (code.value.ends_with('*'))
                prefixes.emplace_back(code.value.substr(0, code.value.size() - 1), code.entry);
            else
                exact.emplace(code.value, code.entry);
        });
        // FindMatroskaCodec takes the first prefix that fits, so longer ones must come first or a
        // general prefix would hide a more specific one. Prefixes of equal length keep their table
        // order.
        std::stable_sort(prefixes.begin(), prefixes.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    }
};

// The space is part of the key, so the same text in two spaces stays two codes. A search with a
// space not listed in the constructor finds nothing.
struct ContainerCodeIndex {
    std::map<std::pair<CodeSpace, std::string_view>, std::uint16_t> codes;
    ContainerCodeIndex() {
        for (const CodeSpace space :
             {CodeSpace::kMpegStreamType, CodeSpace::kFlvCodec, CodeSpace::kOggCodec})
            EachCode(space, [&](const CodeRecord& code) {
                codes.emplace(std::pair(space, code.value), code.entry);
            });
    }
};

// For maps whose values are entry numbers; FourCcIndex holds record pointers and so has its own
// lookup in FindFourCc.
template <typename Map, typename Key>
const CodecEntry* Find(const Map& map, const Key& key) {
    const auto found = map.find(key);
    return found != map.end() ? &Unpacked().entries[found->second] : nullptr;
}

}  // namespace

std::span<const CodecEntry> AllCodecs() {
    return Unpacked().entries;
}

std::span<const CodeRecord> AllCodes() {
    return Unpacked().codes;
}

// Tries the most literal reading first, so the flags on a match say how far the code had to be
// altered. Both are set when it fits only after reversing and folding.
CodeMatch FindFourCc(std::uint32_t fourcc) {
    const FourCcIndex& index = Once<FourCcIndex>();
    const auto match = [](const auto& map, std::uint32_t key, bool folded,
                          bool reversed) -> std::optional<CodeMatch> {
        const auto found = map.find(key);
        if (found == map.end()) return {};
        const CodeRecord& code = *found->second;
        return CodeMatch{&Unpacked().entries[code.entry], folded, reversed, code.label};
    };
    if (auto m = match(index.exact, fourcc, false, false)) return *m;
    if (auto m = match(index.folded, FoldFourCc(fourcc), true, false)) return *m;
    // Small numbers (BI_RGB, BI_RLE8...) reversed are no codes at all.
    if (fourcc <= 0xFFFF) return {};
    const std::uint32_t reversed = Reverse(fourcc);
    if (auto m = match(index.exact, reversed, false, true)) return *m;
    if (auto m = match(index.folded, FoldFourCc(reversed), true, true)) return *m;
    return {};
}

const CodecEntry* FindWaveTag(std::uint16_t tag) {
    return Find(Once<TagIndex>().tags, tag);
}

const CodecEntry* FindWaveGuid(const std::array<std::uint8_t, 16>& guid) {
    // A GUID listed in its own right wins over the tag it may carry.
    if (const CodecEntry* entry = Find(Once<GuidIndex>().guids, guid)) return entry;
    // The tag has 16 bits, so bytes 2 and 3 must be zero as well as the tail matching. A GUID
    // stored as 55 00 00 00 and then the standard tail is looked up as tag 0x0055.
    if (std::equal(kStandardGuidTail.begin(), kStandardGuidTail.end(), guid.begin() + 4) &&
        guid[2] == 0 && guid[3] == 0)
        return FindWaveTag(static_cast<std::uint16_t>(guid[0] | guid[1] << 8));
    return nullptr;
}

const CodecEntry* FindMp4SampleEntry(std::string_view type) {
    const Mp4Index& index = Once<Mp4Index>();
    if (const CodecEntry* entry = Find(index.exact, type)) return entry;
    return Find(index.folded, FoldText(type));
}

const CodecEntry* FindMp4ObjectType(std::uint8_t objectType) {
    return Find(Once<Mp4Index>().objectTypes, objectType);
}

const CodecEntry* FindMatroskaCodec(std::string_view codecId) {
    const MatroskaIndex& index = Once<MatroskaIndex>();
    if (const CodecEntry* entry = Find(index.exact, codecId)) return entry;
    // The prefixes are sorted longest first, so the first hit is the most specific one.
    for (const auto& [prefix, entry] : index.prefixes)
        if (codecId.starts_with(prefix)) return &Unpacked().entries[entry];
    return nullptr;
}

const CodecEntry* FindContainerCode(CodeSpace space, std::string_view code) {
    return Find(Once<ContainerCodeIndex>().codes, std::pair(space, code));
}

// A linear scan over the entries, with no index behind it; an unknown id gives null.
const CodecEntry* FindById(std::string_view id) {
    for (const CodecEntry& entry : Unpacked().entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

CodeMatch IdentifyFormat(const StreamFormat& format) {
    if (format.kind == FormatKind::kVideo) return FindFourCc(format.video.compression);
    if (format.kind != FormatKind::kAudio) return {};
    const AudioFormat& audio = format.audio;
    // Without the extension, or with a GUID that finds no entry, the search falls through to the
    // tag 0xFFFE itself.
    if (audio.formatTag == kTagExtensible && audio.extensible) {
        if (const CodecEntry* entry = FindWaveGuid(audio.extensible->subFormat))
            return {entry, false, false, {}};
    }
    // Tag and GUID searches return an entry alone, so an audio match carries no label and no
    // flags; with a null entry it tests false.
    return {FindWaveTag(audio.formatTag), false, false, {}};
}

std::string DisplayName(const CodecEntry& entry, unsigned bitCount, std::string_view label) {
    std::string name(entry.name);
    const std::string_view placeholder = "{bits}";
    // Only the first placeholder is handled. With 24 bits, "Uncompressed {bits}-bit RGB" becomes
    // "Uncompressed 24-bit RGB".
    if (const std::size_t at = name.find(placeholder); at != std::string::npos) {
        if (bitCount != 0) {
            name.replace(at, placeholder.size(), std::to_string(bitCount));
        } else {
            // "Uncompressed {bits}-bit RGB" without a depth: "Uncompressed RGB".
            std::size_t end = name.find(' ', at);
            // The erased part runs through the blank after the word: here from 13 up to 24, which
            // removes "{bits}-bit " and leaves a single blank between the other words.
            end = end == std::string::npos ? name.size() : end + 1;
            name.erase(at, end - at);
            // If the placeholder's word was the last one, the blank before it is left over and is
            // removed here.
            if (!name.empty() && name.back() == ' ') name.pop_back();
        }
    }
    if (!label.empty()) name += " (" + std::string(label) + ")";
    return name;
}

std::string DisplayName(const CodeMatch& match, unsigned bitCount) {
    return match.entry != nullptr ? DisplayName(*match.entry, bitCount, match.label)
                                  : std::string();
}

// Compares whole words, so "dec" is not found in "decoder". An empty list holds nothing, and two
// blanks in a row make an empty word that only an empty name equals.
bool ListsName(std::string_view names, std::string_view name) {
    while (!names.empty()) {
        const std::size_t blank = names.find(' ');
        if (names.substr(0, blank) == name) return true;
        if (blank == std::string_view::npos) break;
        names.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace fennix::codecs
