// Who may do what with the file must not change: the new file carries the
// access ACL and extended attributes of the old one and no ACL it did not
// have; where the owner or group cannot be carried over, the file is
// rewritten in place instead. Setting these up needs root (and setfacl).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/dirclip/run.h"
#include "tests/support/ci_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace dirclip::testing;

// One path, so that dirclip reports a single "Found".
const Bytes kOnePath = U16(u"x\"C:\\a\\b\\one.txt\"y");
const Bytes kOnePathOut = U16(u"x\"one.txt\"y");

// The attribute's value; nullopt when the file has none.
std::optional<std::string> Attribute(const fs::path& p, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, std::size_t(n));
}

void SetAcl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"setfacl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = fennix::testing::RunProcess(argv);
    ASSERT_EQ(r.status, 0) << r.err;
}

class Attributes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dirclip::testing::IsRoot()) GTEST_SKIP() << "needs root, to set ACLs and owners";
        if (!dirclip::testing::HaveProgram("setfacl"))
            FENNIX_SKIP_OUTSIDE_CI("setfacl (Debian acl) is missing");
        WriteBytes(m_file, kOnePath);
        if (::setxattr(m_file.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system has no extended attributes";
        ::removexattr(m_file.c_str(), "user.probe");
    }
    struct stat Stat() const {
        struct stat st {};
        EXPECT_EQ(::stat(m_file.c_str(), &st), 0);
        return st;
    }

    ScratchDir m_dir;
    fs::path m_file = m_dir / "f";
};

// With an ACL, the mode's group bits are the mask: the new file must not get
// that mode without the ACL, which would give the owning group the mask.
TEST_F(Attributes, TheAccessAclAndOtherAttributesAreCarriedOver) {
    ASSERT_EQ(::chmod(m_file.c_str(), 0640), 0);
    SetAcl({"-m", "u:nobody:rw-,g::---,m::rw-", m_file.string()});
    ASSERT_EQ(::setxattr(m_file.c_str(), "user.origin", "camera 2", 8, 0), 0);
    const std::optional<std::string> acl = Attribute(m_file, "system.posix_acl_access");
    ASSERT_TRUE(acl.has_value());
    const struct stat before = Stat();

    const RunResult r = RunDirclip({m_file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(m_file), kOnePathOut);
    const struct stat after = Stat();
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(m_file, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(m_file, "user.origin"), "camera 2");
}

// The folder's default ACL would give a file made in it entries that the
// original never had.
TEST_F(Attributes, NoAclIsInheritedFromTheFolder) {
    ASSERT_EQ(::chmod(m_file.c_str(), 0644), 0);
    SetAcl({"-d", "-m", "u:nobody:rw-", m_dir.path().string()});
    const RunResult r = RunDirclip({m_file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(m_file), kOnePathOut);
    EXPECT_EQ(Attribute(m_file, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(Stat().st_mode & 07777, 0644u);
}

// A user who may write another's file, in a folder open to all, cannot make
// a new file of that owner and group: in place, said on standard error.
TEST_F(Attributes, AnOwnerThatCannotBeCarriedOverMeansInPlace) {
    if (!dirclip::testing::HaveProgram("setpriv")) FENNIX_SKIP_OUTSIDE_CI("setpriv is missing");
    fs::create_directory(m_dir / "open");
    const fs::path f = m_dir / "open" / "f";
    WriteBytes(f, kOnePath);
    ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((m_dir / "open").c_str(), 0777), 0);
    struct stat before {};
    ASSERT_EQ(::stat(f.c_str(), &before), 0);

    const RunResult r = RunDirclip({f.string()}, AsUser());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "Found\n");
    EXPECT_NE(r.err.find("in place"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(f), kOnePathOut);
    struct stat after {};
    ASSERT_EQ(::stat(f.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_TRUE(TempFiles(m_dir / "open").empty());
}

}  // namespace
