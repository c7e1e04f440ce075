// A folder's names in their arena: bytewise order whatever the bytes, every
// name and kind back as given across the arena's chunks.
#include "lister/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fennix::lister {
namespace {

std::vector<std::string> Names(const FolderNames& names) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.Count(); ++i) out.emplace_back(names.Name(i));
    return out;
}

TEST(FolderNames, SortsBytewise) {
    // Bytes past 0x7F sort after ASCII (as unsigned bytes), upper case before
    // lower, a prefix before what extends it.
    FolderNames names;
    for (const char* name : {"\xc3\xa9t\xc3\xa9", "b", "a\x01", "B.AVI", "ab", "a", "\x7f", "\xff"})
        ASSERT_TRUE(names.Add(name, EntryKind::kRegular));
    names.Sort();
    EXPECT_EQ(Names(names), (std::vector<std::string>{"B.AVI", "a", "a\x01", "ab", "b", "\x7f",
                                                      "\xc3\xa9t\xc3\xa9", "\xff"}));
}

TEST(FolderNames, KeepsEveryNameAndKindAcrossChunks) {
    // Names of every length up to about the longest a file system allows,
    // many times the arena's largest chunk in all.
    const EntryKind kinds[] = {EntryKind::kFolder, EntryKind::kRegular, EntryKind::kLink,
                               EntryKind::kOther, EntryKind::kUnknown};
    FolderNames names;
    std::vector<std::pair<std::string, EntryKind>> given;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = std::to_string(i * 7919 % 20000) +
                                 std::string(std::size_t(i % 250), char('a' + i % 26));
        given.emplace_back(name, kinds[i % 5]);
        ASSERT_TRUE(names.Add(given.back().first, given.back().second));
    }
    names.Sort();
    std::sort(given.begin(), given.end());
    ASSERT_EQ(names.Count(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        ASSERT_EQ(std::string(names.Name(i)), given[i].first) << i;
        ASSERT_EQ(names.Kind(i), given[i].second) << i;
    }
    names.Clear();
    EXPECT_EQ(names.Count(), 0u);
    ASSERT_TRUE(names.Add("again", EntryKind::kFolder));
    EXPECT_EQ(std::string(names.Name(0)), "again");
}

}  // namespace
}  // namespace fennix::lister
