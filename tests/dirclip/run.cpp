#include "tests/dirclip/run.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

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

namespace {

std::string Slurp(const fs::path& path) {
    if (!fs::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string s(std::size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), std::streamsize(s.size()));
    s.resize(std::size_t(in.gcount()));
    return s;
}

}  // namespace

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

Bytes ReadBytes(const fs::path& path) {
    const std::string s = Slurp(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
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
