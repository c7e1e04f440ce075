#include "tests/dirclip/run.h"

namespace dirclip::testing {

namespace fs = std::filesystem;

Bytes U16(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::string DirclipPath() {
    return DIRCLIP_PATH;
}

RunResult RunDirclip(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                     const std::string& stdoutPath) {
    ScratchDir logs;
    std::vector<std::string> argv = prefix;
    argv.push_back(DirclipPath());
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = stdoutPath.empty() ? logs / "out" : fs::path(stdoutPath);
    return fennix::testing::WaitProcess(fennix::testing::StartProcess(argv, out, logs / "err"), out,
                                        logs / "err");
}

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".dirclip-") != std::string::npos) names.push_back(name);
    }
    return names;
}

}  // namespace dirclip::testing
