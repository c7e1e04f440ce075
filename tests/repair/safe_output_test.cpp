// The copy's file on this platform: named only once complete, never over an
// existing file unless asked, and gone without a trace when abandoned.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "repair/repair_file.h"
#include "repair/safe_output.h"
#include "sample/avi_builder.h"
#include "tests/support/file_contents.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#endif  // defined(_WIN32)

namespace fennix::repair {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using testing::ReadWhole;
using testing::WriteWhole;

// These tests drive SafeOutputFile through its order of calls: Create, then Append and PatchAt,
// then Commit, with the object's destruction as the way to abandon a copy. Each test works in its
// own temporary folder and judges the result by the folder's names and the files' bytes, so a
// leftover under another name fails as surely as wrong content. RepairFile is checked on top of
// that for refusing to write onto its own input. The Windows tests add access rights, attributes
// and the scratch file. Text only views its string, so a temporary passed to it lasts just until
// the end of that call.
std::span<const std::uint8_t> Text(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Doesn't descend into subfolders. The set makes comparisons independent of the order in which the
// directory is listed.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(SafeOutput, TheCopyHasItsNameOnlyOnceComplete) {
    fixtures::TempDir dir;
    const fs::path out = dir / "copy.avi";
    {
        // The inner block destroys the object before the folder is listed, so the checks below see
        // what remains after its cleanup too.
        SafeOutputFile file;
        ASSERT_EQ(file.Create(out, false), "");
        ASSERT_TRUE(file.Append(Text("RIFF....AVI ")));
        ASSERT_TRUE(file.Append(Text(std::string(3 << 20, 'x'))));  // past the write buffer
        ASSERT_TRUE(file.Append(Text("tail")));
        // Overwrites bytes 4 to 7, the four dots of "RIFF....AVI ", long after they were appended;
        // the length stays as it was.
        ASSERT_TRUE(file.PatchAt(4, Text("size")));
        // The size is 12 + 3145728 + 4 = 3145744, so four bytes at 3145742 would end two past the
        // end. A patch may not extend the file, and the content check below shows that the refused
        // one wrote nothing.
        EXPECT_FALSE(file.PatchAt(file.Size() - 2, Text("past")));
        EXPECT_FALSE(fs::exists(out));
        ASSERT_EQ(file.Commit(), "");
    }
    EXPECT_EQ(ReadWhole(out), "RIFFsizeAVI " + std::string(3 << 20, 'x') + "tail");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"copy.avi"});
}

TEST(SafeOutput, AnAbandonedCopyLeavesNothing) {
    fixtures::TempDir dir;
    {
        // Commit is left out on purpose: leaving the block is what abandons the 2 MiB already
        // appended.
        SafeOutputFile file;
        ASSERT_EQ(file.Create(dir / "copy.avi", false), "");
        ASSERT_TRUE(file.Append(Text(std::string(2 << 20, 'x'))));
    }
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(SafeOutput, AnExistingFileIsReplacedOnlyWhenAsked) {
    fixtures::TempDir dir;
    const fs::path out = dir / "copy.avi";
    WriteWhole(out, "mine");
    const std::string exists = out.string() + " exists already; -f replaces it";
    {
        SafeOutputFile file;
        EXPECT_EQ(file.Create(out, false), exists);
    }
    {
        // Made meanwhile, between the start and the end of the copy.
        WriteWhole(dir / "late.avi", "theirs");
        SafeOutputFile file;
        // Create must find the name free here, or it would refuse at once and Commit's own check
        // would never be reached.
        fs::remove(dir / "late.avi");
        ASSERT_EQ(file.Create(dir / "late.avi", false), "");
        ASSERT_TRUE(file.Append(Text("new")));
        // The name is taken again after Create has succeeded, so only a check made at Commit can
        // notice it.
        WriteWhole(dir / "late.avi", "theirs");
        EXPECT_EQ(file.Commit(), (dir / "late.avi").string() + " exists already; -f replaces it");
        EXPECT_EQ(ReadWhole(dir / "late.avi"), "theirs");
    }
    {
        SafeOutputFile file;
        ASSERT_EQ(file.Create(out, true), "");
        ASSERT_TRUE(file.Append(Text("new")));
        ASSERT_EQ(file.Commit(), "");
    }
    EXPECT_EQ(ReadWhole(out), "new");
    // late.avi is the file that blocked the second copy; no temporary name from the refused
    // attempts may stand beside it.
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"copy.avi", "late.avi"}));
}

TEST(SafeOutput, TheOriginalIsNeverTheCopy) {
    fixtures::TempDir dir;
    const fixtures::AviImage image = fixtures::SampleAvi();
    // Ten bytes off the end give the last call something to repair.
    Bytes cut(image.bytes.begin(), image.bytes.end() - 10);
    const fs::path file = dir / "clip.avi";
    ASSERT_TRUE(fixtures::WriteFile(file, cut));
    EXPECT_EQ(DefaultCopyName(file), dir / "clip.repaired.avi");
    // The second path has an extra "." component, so it compares unequal to the first although
    // both lead to the same file. Comparing the paths as written would miss it.
    for (const fs::path& copy : {file, dir.path() / "." / "clip.avi"}) {
        const FileRepair r = RepairFile(file, copy, true);
        EXPECT_EQ(r.outcome, Outcome::kCannotWrite) << copy;
    }
    EXPECT_EQ(ReadWhole(file), std::string(cut.begin(), cut.end()));
    const FileRepair r = RepairFile(file, DefaultCopyName(file), false);
    EXPECT_EQ(r.outcome, Outcome::kWritten) << r.message;
    EXPECT_EQ(r.message, "it is cut short");
}

#if defined(_WIN32)
// The DACL of `path` in SDDL, "P" leading where it is protected; empty when none can be read.
std::wstring Dacl(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    // Stays null if the conversion fails; LocalFree accepts null, so both outcomes share the same
    // cleanup.
    wchar_t* text = nullptr;
    std::wstring out;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        out = text;
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return out;
}

// The PROTECTED flag keeps the parent folder's inheritable entries out of the file's list. `dacl`
// points into `descriptor`, which therefore has to be freed after the rights are set, not before.
bool SetDacl(const fs::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // The call takes a non-const name, hence a writable copy.
    std::wstring name = path.wstring();
    const DWORD error =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return error == ERROR_SUCCESS;
}

// The user's SID as SDDL writes it.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // Holds the TOKEN_USER and the SID that its pointer refers to, within this same buffer, so the
    // SID must be turned into text while the buffer lives. A SID takes at most 68 bytes, so 256 is
    // ample.
    std::vector<std::uint8_t> buffer(256);
    DWORD n = 0;
    std::wstring out;
    wchar_t* text = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), DWORD(buffer.size()), &n) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        out = text;
    ::LocalFree(text);
    ::CloseHandle(token);
    return out;
}

// The Windows form of keeping the mode: attributes and access rights. Wine
// keeps a file's rights as its Unix mode, so only rights that a mode can say
// come back there: the user's and the system's, and not everyone's.
TEST(SafeOutput, TheCopyKeepsTheOriginalsAttributesAndAccessRights) {
    fixtures::TempDir dir;
    const fs::path original = dir / "clip.avi", copy = dir / "copy.avi";
    WriteWhole(original, "data");
    const std::wstring user = UserSid();
    ASSERT_FALSE(user.empty());
    // A protected list with two entries, full file access for the system (SY) and for this user.
    const std::wstring rights = L"D:P(A;;FA;;;SY)(A;;FA;;;" + user + L")";
    const bool set = SetDacl(original, rights.c_str());
    // The copy is compared with what the system reads back, not with `rights`, since the text may
    // come back in another form.
    const std::wstring kept = Dacl(original);
    // This Wine keeps neither the rights nor a mode made from them: the
    // attributes are still checked.
    const bool rightsKept =
        set && kept.find(L";WD)") == std::wstring::npos && kept.find(user) != std::wstring::npos;
    if (!rightsKept)
        std::printf("access rights not checked: this system keeps none on files (read back: %s)\n",
                    fs::path(kept).string().c_str());
    ASSERT_TRUE(
        ::SetFileAttributesW(original.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    {
        SafeOutputFile file;
        ASSERT_EQ(file.Create(copy, false), "");
        // Called before the data is written: taking over the read-only attribute must hinder
        // neither Append nor Commit.
        ASSERT_EQ(file.KeepAttributesOf(original), "");
        ASSERT_TRUE(file.Append(Text("copy")));
        ASSERT_EQ(file.Commit(), "");
    }
    const DWORD attributes = ::GetFileAttributesW(copy.c_str());
    // Masked because the file system may set other attributes of its own, such as archive.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    if (rightsKept) {
        EXPECT_EQ(Dacl(copy), kept);
    }
    EXPECT_EQ(ReadWhole(copy), "copy");
    // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
    // folder is removed.
    for (const fs::path& p : {original, copy})
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// msvcrt's tmpfile() writes in the drive's root; the scratch file lives in
// the user's temporary folder and goes when closed.
TEST(SafeOutput, TheScratchFileIsTheUsersAndGoesWhenClosed) {
    fixtures::TempDir dir;
    SafeOutputFile file;
    ASSERT_EQ(file.Create(dir / "copy.avi", false), "");
    wchar_t folder[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, folder), 0u);
    // Counts only names that begin with the prefix, as other programs use the same folder.
    const auto scratchFiles = [&] {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("fennix-repair-", 0) == 0)
                names.insert(e.path().filename().string());
        return names;
    };
    // Scratch files left by other runs may be there already, so the test compares with this list
    // instead of expecting none.
    const std::set<std::string> before = scratchFiles();
    std::FILE* scratch = file.OpenScratch();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratchFiles().size(), before.size() + 1);
    const std::string data(300000, 'x');
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), scratch), data.size());
    // C requires a reposition or flush between writing and reading on one stream.
    ASSERT_EQ(std::fseek(scratch, 0, SEEK_SET), 0);
    std::string back(data.size(), '\0');
    ASSERT_EQ(std::fread(back.data(), 1, back.size(), scratch), back.size());
    EXPECT_EQ(back, data);
    // `file` is still alive here, so the scratch file's disappearance is owed to fclose alone, not
    // to the destructor.
    std::fclose(scratch);
    EXPECT_EQ(scratchFiles(), before);
}
#endif  // defined(_WIN32)

}  // namespace
}  // namespace fennix::repair
