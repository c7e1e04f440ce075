#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "sample/avi_builder.h"

namespace fennix::fixtures {

TempDir::TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "fennix-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = name;
    // Tests that drop privileges must be able to reach what is inside.
    std::filesystem::permissions(m_path, std::filesystem::perms(0755));
}

}  // namespace fennix::fixtures
