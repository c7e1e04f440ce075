// The translation layer without a catalog, with a fake one, and the .mo
// reader against what msgfmt writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"

#include "translation/catalog_folder.h"
#include "translation/mo_catalog.h"
#include "translation/translate.h"

namespace fennix::translation {
namespace {

namespace fs = std::filesystem;

TEST(Fill, PutsEachArgumentWhereThePatternSays) {
    struct Case {
        const char* pattern;
        std::vector<std::string> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"{1} and {2}", {"a", "b"}, "a and b"},
        {"{2} avant {1}", {"a", "b"}, "b avant a"},  // a translation's own order
        {"{1}{1}", {"x"}, "xx"},
        {"{1} of {3}", {"a", "b"}, "a of {3}"},  // no third argument: as written
        {"{0} {10}", {"a"}, "{0} {10}"},         // one digit from 1
        {"ends in {1", {"a"}, "ends in {1"},
        {"{1}", {"{2}"}, "{2}"},  // an argument is never expanded again
        {"100%", {}, "100%"},
    };
    for (const Case& c : cases) {
        // The views point into the case's own strings, which stay in place until the comparison is
        // done.
        std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
        std::string out;
        // A braced list has its length fixed in the source, so each number of arguments needs its
        // own call. The default passes exactly two: a case with three would lose its third
        // unnoticed.
        switch (views.size()) {
            case 0:
                out = Fill(c.pattern, {});
                break;
            case 1:
                out = Fill(c.pattern, {views[0]});
                break;
            default:
                out = Fill(c.pattern, {views[0], views[1]});
                break;
        }
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
}

// Plays the catalog behind the look-up hook. It answers nullptr for a text it does not hold and ""
// for one that is listed but untranslated, so both ways back to English can be tested. The stream
// text is found only when a plural is passed along. The pattern comes back unfilled: for a count
// of 2 it is "{2} : {1} flux", which TrPlural turns into "x : 2 flux".
const char* FakeFrench(const char* english, const char* plural, std::uint64_t count) {
    if (std::strcmp(english, "Close") == 0) return "Fermer";
    if (std::strcmp(english, "Empty") == 0) return "";
    if (plural != nullptr && std::strcmp(english, "{1} stream, {2}") == 0)
        return count > 1 ? "{2} : {1} flux" : "{2} : {1} flux (un)";
    return nullptr;
}

// The look-up set by one test would still be there for the next. TearDown runs even after a failed
// assertion, so no later test gets French by accident.
class Translate : public ::testing::Test {
protected:
    void TearDown() override { SetLookUp(nullptr); }
};

// In TrPlural the count itself is {1} and the caller's arguments start at {2}, so 3 with {"x"}
// gives "3 streams, x". English takes the singular for 1 alone, hence "0 bytes".
TEST_F(Translate, EnglishWithoutACatalog) {
    EXPECT_EQ(Tr("Close"), "Close");
    EXPECT_EQ(TrFormat("{1} of {2}", {"a", "b"}), "a of b");
    EXPECT_EQ(TrPlural("{1} byte", "{1} bytes", 0), "0 bytes");
    EXPECT_EQ(TrPlural("{1} byte", "{1} bytes", 1), "1 byte");
    EXPECT_EQ(TrPlural("{1} byte", "{1} bytes", 2), "2 bytes");
    EXPECT_EQ(TrPlural("{1} stream, {2}", "{1} streams, {2}", 3, {"x"}), "3 streams, x");
}

TEST_F(Translate, TheCatalogsAnswerOrEnglish) {
    SetLookUp(&FakeFrench);
    EXPECT_EQ(Tr("Close"), "Fermer");
    EXPECT_EQ(Tr("Open"), "Open");    // not in the catalog
    EXPECT_EQ(Tr("Empty"), "Empty");  // an empty translation is none
    EXPECT_EQ(TrPlural("{1} stream, {2}", "{1} streams, {2}", 2, {"x"}), "x : 2 flux");
    EXPECT_EQ(TrPlural("{1} stream, {2}", "{1} streams, {2}", 1, {"x"}), "x : 1 flux (un)");
    // English must be back at once, so Tr may not hold on to the answer it gave for "Close" above.
    SetLookUp(nullptr);
    EXPECT_EQ(Tr("Close"), "Close");
}

// French and German disagree about 0: "{1} octet" is the singular, "{1} Bytes" the plural. A
// single rule for both languages would fail one of them, so the form has to follow from the
// catalog that is asked.
TEST(MoCatalog, ReadsWhatMsgfmtWrites) {
    const std::string french = fennix::testing::ReadWhole(FENNIX_FIXTURE_FR_MO);
    const std::string german = fennix::testing::ReadWhole(FENNIX_FIXTURE_DE_MO);
    // ReadWhole gives an empty string for a missing file, so this tells a missing French fixture
    // from a fault in the reader.
    ASSERT_FALSE(french.empty());
    const MoCatalog fr = MoCatalog::Parse(french);
    const MoCatalog de = MoCatalog::Parse(german);
    struct Case {
        const MoCatalog* catalog;
        const char* english;
        const char* plural;
        std::uint64_t count;
        const char* expected;  // null: not found
    };
    const Case cases[] = {
        {&fr, "Close", nullptr, 1, "Fermer"},
        {&fr, "Stream details", nullptr, 1, "D\xC3\xA9tails du flux"},
        {&fr, "Open", nullptr, 1, nullptr},
        {&fr, "Not translated", nullptr, 1, nullptr},    // msgfmt leaves it out
        {&fr, "{1} byte", "{1} bytes", 0, "{1} octet"},  // French: 0 is singular
        {&fr, "{1} byte", "{1} bytes", 1, "{1} octet"},
        {&fr, "{1} byte", "{1} bytes", 2, "{1} octets"},
        {&fr, "{1} byte", "{1} bytes", 5000000000, "{1} octets"},
        {&fr, "{1} byte", "{1} other", 2, nullptr},  // another plural is another text
        {&fr, "{1} byte", nullptr, 1, nullptr},      // the singular alone is not the plural's key
        {&de, "{1} byte", "{1} bytes", 0, "{1} Bytes"},
        {&de, "{1} byte", "{1} bytes", 1, "{1} Byte"},
        {&de, "{1} byte", "{1} bytes", 2, "{1} Bytes"},
    };
    // Find returns the pattern with its {1} still in place; putting the count in is left to the
    // translation functions.
    for (const Case& c : cases) {
        const char* found = c.catalog->Find(c.english, c.plural, c.count);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.english << " " << c.count;
        } else {
            // A text that should be there but is not ends the whole test here, so the cases after
            // it are not run.
            ASSERT_NE(found, nullptr) << c.english << " " << c.count;
            EXPECT_STREQ(found, c.expected) << c.english << " " << c.count;
        }
    }
}

// Damage comes in two kinds: the file cut short at each length, then a whole file with one field
// overwritten, so that a failure points to the check for that field.
TEST(MoCatalog, DamagedFilesGiveNoCatalog) {
    const std::string good = fennix::testing::ReadWhole(FENNIX_FIXTURE_FR_MO);
    // The header is seven 32-bit fields, 28 bytes in all, so the fields read and overwritten at
    // offsets 0 to 16 are sure to lie inside the file.
    ASSERT_GT(good.size(), 28u);
    // Cut anywhere before the last string's closing NUL, a table or a string
    // lies past the end.
    for (std::size_t size = 0; size + 1 < good.size(); ++size)
        EXPECT_TRUE(MoCatalog::Parse(std::string_view(good).substr(0, size)).Empty()) << size;
    // Each call damages a fresh copy, so the faults do not add up. The copy lives until the end of
    // the full expression, long enough for both Parse and Empty.
    const auto with = [&good](std::size_t at, std::uint32_t value) {
        std::string bad = good;
        std::memcpy(bad.data() + at, &value, 4);
        return bad;
    };
    EXPECT_TRUE(MoCatalog::Parse(with(0, 0x12345678)).Empty());   // not a catalog
    EXPECT_TRUE(MoCatalog::Parse(with(8, 0xFFFFFFFF)).Empty());   // count past the file
    EXPECT_TRUE(MoCatalog::Parse(with(12, 0xFFFFFFF0)).Empty());  // originals' table outside
    EXPECT_TRUE(MoCatalog::Parse(with(16, 0xFFFFFFF0)).Empty());  // translations' table outside
    // The first original's length and offset: past the end.
    std::uint32_t originals = 0;
    // The header's field at 12 says where the originals' table starts. An entry there is a length
    // followed by an offset, four bytes each: with a table at 28, the first length is at 28 and
    // the first offset at 32.
    std::memcpy(&originals, good.data() + 12, 4);
    EXPECT_TRUE(MoCatalog::Parse(with(originals, 0xFFFFFFFF)).Empty());
    EXPECT_TRUE(MoCatalog::Parse(with(originals + 4, 0xFFFFFFFF)).Empty());
    // The undamaged file must still be accepted, or a reader that refuses everything would pass
    // this test.
    EXPECT_FALSE(MoCatalog::Parse(good).Empty());
}

TEST(CatalogFolder, FoundFromTheProgramsFolder) {
    const fs::path root = fs::path(::testing::TempDir()) / "catalog-folder-test";
    // Folders left by a run that was stopped halfway could otherwise be found in place of those a
    // case makes.
    fs::remove_all(root);
    struct Case {
        const char* name;
        std::vector<const char*> folders;  // made under the case's root
        const char* program;               // the program's folder
        const char* expected;              // "" for none
    };
    const Case cases[] = {
        {"installed", {"usr/bin", "usr/share/locale"}, "usr/bin", "usr/share/locale"},
        {"windows", {"Fennix/locale"}, "Fennix", "Fennix/locale"},
        {"build tree", {"build/lister", "build/locale"}, "build/lister", "build/locale"},
        // An install beside a build tree's folder takes its own.
        {"installed first", {"p/bin", "p/share/locale", "p/locale"}, "p/bin", "p/share/locale"},
        {"none", {"opt/bin"}, "opt/bin", ""},
    };
    for (const Case& c : cases) {
        const fs::path base = root / c.name;
        // Parent folders are made too, so "Fennix/locale" also makes the program's folder
        // "Fennix". Each case has its own base and cannot see another's folders.
        for (const char* folder : c.folders) fs::create_directories(base / folder);
        const fs::path found = CatalogFolderFor(base / c.program);
        if (*c.expected == '\0') {
            EXPECT_TRUE(found.empty()) << c.name << ": " << found;
        } else {
            // Compares the folders on disk, not their spelling, so a result such as
            // usr/bin/../share/locale counts as usr/share/locale.
            EXPECT_TRUE(fs::equivalent(found, base / c.expected)) << c.name << ": " << found;
        }
    }
    // With no program folder to start from, the answer must be none, not a folder looked up from
    // the current one.
    EXPECT_TRUE(CatalogFolderFor({}).empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace fennix::translation
