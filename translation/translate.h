// The texts Fennix adds, in the user's language. English is the source and
// the key; a program picks its catalogs once at start-up (UseConsoleCatalogs,
// or the dialog's wxTranslations), and until then every text is its English.
// Texts that scripts read never come through here.
//
// scripts/update-catalog finds the texts by these names: Tr, TrFormat,
// TrPlural and TrNoop; each takes its English as a string literal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fennix::translation {

// The translation of `english`, or `english` itself.
std::string Tr(const char* english);

// Tr(english) with {1}, {2}... replaced by the arguments, so that a
// translation may put them in its own order.
std::string TrFormat(const char* english, std::initializer_list<std::string_view> arguments);

// The form of `one` / `many` for `count` in the user's language, with {1}
// replaced by the count and {2}... by the arguments.
std::string TrPlural(const char* one, const char* many, std::uint64_t count,
                     std::initializer_list<std::string_view> arguments = {});

// Marks a text kept in a table for the catalog; Tr translates it where it is
// shown.
constexpr const char* TrNoop(const char* english) {
    return english;
}

// {1}, {2}... of `pattern` replaced by the arguments; a number with no
// argument stays as written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// A catalog's answer for a singular (`plural` null) or a plural text, as
// UTF-8; null when it has none.
using LookUp = const char* (*)(const char* english, const char* plural, std::uint64_t count);

// Sets where translations come from (null: nowhere, English). Called at
// start-up, before any thread asks.
void SetLookUp(LookUp lookUp);

}  // namespace fennix::translation
