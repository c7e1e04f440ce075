// The whole content of the file being rewritten, mapped where the system
// allows and read into memory otherwise.
//
// Mapping spares the fresh memory and its zeroing, which cost more than the
// whole rewrite. Should someone cut the file short meanwhile, touching the
// lost pages raises SIGBUS; the handler then removes the temporary file
// named by NoteTemporary and ends the run with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dirclip {

class FileContent {
public:
    FileContent() = default;
    ~FileContent();
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    // Takes the `size` bytes of the regular file open on `fd`. Empty on
    // success; otherwise what failed ("no memory...", "read failed: ...",
    // "the file shrank...").
    std::string Load(int fd, std::size_t size);
    // Makes the content a copy of its own, read again from `fd`, so that
    // writing the file does not change it. Same answers as Load.
    std::string Detach(int fd);

    std::span<const std::uint8_t> Bytes() const { return {m_data, m_size}; }

private:
    std::string Read(int fd, std::size_t size);
    void Release();

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mappedSize = 0;  // of the mapping at m_data, 0 when there is none
    bool m_fileMapped = false;
};

// The temporary file for the SIGBUS handler to remove: its name in the folder
// open on `folder`. Names longer than 255 bytes are not noted.
void NoteTemporary(int folder, const std::string& name);
void ForgetTemporary();

}  // namespace dirclip
