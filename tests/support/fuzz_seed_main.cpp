// Runs a fuzz target once on every file of the folders (or files) given, as
// libFuzzer does with its seed corpus. Builds without libFuzzer link it, so
// that each change compiles the fuzz targets and replays their seeds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "tests/support/file_contents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::set<fs::path> inputs;  // sorted, so that a failure names the same input each run
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
                if (entry.is_regular_file()) inputs.insert(entry.path());
        } else if (fs::is_regular_file(argv[i], error)) {
            inputs.insert(argv[i]);
        }
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    // An empty or missing seed folder would make the run pass without testing anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to run\n");
        return 1;
    }
    for (const fs::path& input : inputs) {
        const fennix::testing::Bytes bytes = fennix::testing::ReadBytes(input);
        std::fprintf(stderr, "%s\n", input.string().c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "ran %zu inputs\n", inputs.size());
    return 0;
}
