/*
 * Sends each request through one replaceable look-up function, falls back to English, and fills
 * numbered placeholders in the result. Tr, TrFormat and TrPlural share Find for the text, and the
 * last two pass it on to Fill. Results are returned as strings of their own, independent of the
 * catalog's memory.
 */
#include "translation/translate.h"

#include <atomic>

namespace fennix::translation {

namespace {

std::atomic<LookUp> g_lookUp{nullptr};

const char* Find(const char* english, const char* plural, std::uint64_t count) {
    const LookUp lookUp = g_lookUp.load(std::memory_order_acquire);
    const char* found = lookUp != nullptr ? lookUp(english, plural, count) : nullptr;
    // An empty translation counts as none, so an untranslated entry shows its English.
    if (found != nullptr && *found != '\0') return found;
    return plural == nullptr || count == 1 ? english : plural;
}

}  // namespace

void SetLookUp(LookUp lookUp) {
    // Release pairs with the acquire in Find: a thread that sees the new function also sees the
    // catalog filled before it was set.
    g_lookUp.store(lookUp, std::memory_order_release);
}

std::string Tr(const char* english) {
    return Find(english, nullptr, 1);
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t i = 0;
    // A single pass over the pattern: inserted arguments are not scanned again, so a "{2}" inside
    // one stays as text. "{2}: {1}" with "a" and "b" gives "b: a".
    while (i < pattern.size()) {
        // "{N}" with N a single digit from 1.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' && pattern[i + 2] == '}') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < arguments.size()) {
                out += *(arguments.begin() + n);
                i += 3;
                continue;
            }
        }
        out += pattern[i++];
    }
    return out;
}

std::string TrFormat(const char* english, std::initializer_list<std::string_view> arguments) {
    return Fill(Find(english, nullptr, 1), arguments);
}

std::string TrPlural(const char* one, const char* many, std::uint64_t count,
                     std::initializer_list<std::string_view> arguments) {
    // Kept in a local because Fill receives only a view of it.
    const std::string number = std::to_string(count);
    const char* pattern = Find(one, many, count);
    // {1} is the count; the caller's arguments follow from {2}.
    switch (arguments.size()) {
        case 0:
            return Fill(pattern, {number});
        case 1:
            return Fill(pattern, {number, *arguments.begin()});
        default:
            return Fill(pattern, {number, *arguments.begin(), *(arguments.begin() + 1)});
    }
}

}  // namespace fennix::translation
