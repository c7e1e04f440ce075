#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "sample/avi_builder.h"

namespace fennix::fixtures {

// No mkdtemp: a random name, kept only when this call made the folder.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const std::filesystem::path name =
            std::filesystem::temp_directory_path() / ("fennix-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(name)) m_path = name;
    }
    if (m_path.empty()) throw std::runtime_error("no temporary folder");
}

}  // namespace fennix::fixtures
