// A compiled gettext catalog (.mo, as msgfmt writes it) read whole into
// memory: where the system's gettext is not at hand (Windows' console
// programs), the same catalogs the dialog loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fennix::translation {

class MoCatalog {
public:
    // The catalog in `bytes`; empty (every look-up null) when they are no
    // .mo file or any of its tables or strings lies outside them.
    static MoCatalog Parse(std::string_view bytes);

    // The translation of `english` (with `plural` and `count`, its form for
    // count), null when the catalog has none.
    const char* Find(const char* english, const char* plural, std::uint64_t count) const;

    bool Empty() const { return m_texts.empty(); }

private:
    // Keyed by the msgid as stored: a plural's is "one\0many".
    std::unordered_map<std::string, std::string> m_texts;
    // Plural-Forms' rule: French and its kin take 0 as singular ("n > 1");
    // every other catalog here is read with English's "n != 1".
    bool m_zeroIsSingular = false;
};

}  // namespace fennix::translation
