// fennix-list: prints the stream table of each AVI file named, for people
// who check many files or script the check.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/codec_registry.h"
#include "lister/codec_fields.h"
#include "lister/list_format.h"
#include "streams/avi_file.h"
#include "streams/stream_table.h"

namespace {

constexpr char kUsage[] = "usage: fennix-list [--json] [--long] [--help] FILE...\n";

enum ExitStatus { kListed = 0, kNotListed = 1, kUsageError = 2 };

bool Write(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// The system's codec registry, loaded on the first --long look-up only, so
// that a plain listing never loads a codec library.
class LazyCodecs {
public:
    fennix::codecs::CodecRegistry* Get() {
        if (!m_tried) {
            m_tried = true;
            std::string error;
            m_registry = fennix::codecs::CreateSystemCodecRegistry(error);
            if (!m_registry)
                std::fprintf(stderr, "fennix-list: codec names are not available: %s\n",
                             error.c_str());
        }
        return m_registry.get();
    }

private:
    bool m_tried = false;
    std::unique_ptr<fennix::codecs::CodecRegistry> m_registry;
};

// Lists every file on standard output; returns false when a write failed.
bool ListFiles(const std::vector<std::string>& files, bool json, bool longFields, bool& anyFailed) {
    const fennix::AviService service;
    LazyCodecs codecs;
    bool written = !json || Write(stdout, "[\n");
    for (size_t i = 0; i < files.size() && written; ++i) {
        const std::string& file = files[i];
        fennix::AviFile avi;
        avi.Open(service, file);
        const fennix::StreamTable table = fennix::BuildStreamTable(avi);
        anyFailed = anyFailed || !table.opened;
        std::vector<fennix::codecs::CodecInfo> infos;
        if (longFields && table.opened)
            infos = fennix::lister::DescribeStreams(avi, table, codecs.Get());
        if (json) {
            const std::vector<std::string> members =
                longFields ? fennix::lister::LongJsonMembers(table, infos)
                           : std::vector<std::string>();
            written = Write(stdout, "  ") &&
                      Write(stdout, fennix::lister::FormatJsonObject(file, table, members)) &&
                      Write(stdout, i + 1 < files.size() ? ",\n" : "\n");
        } else if (table.opened) {
            const std::vector<std::string> fields =
                longFields ? fennix::lister::LongRowFields(avi, table, infos)
                           : std::vector<std::string>();
            written = Write(stdout, fennix::lister::FormatLines(file, table, fields));
        } else {
            // Flushed first so that, on one terminal, the message sits
            // between the lines of the files before and after it.
            written = std::fflush(stdout) == 0;
            (void)Write(stderr, fennix::lister::FailureLine(file));
        }
    }
    if (json && written) written = Write(stdout, "]\n");
    return written && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool longFields = false;
    bool help = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--long" || arg == "-l") {
            longFields = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else {
            std::fprintf(stderr, "fennix-list: unknown option '%s'\n%s", argv[i], kUsage);
            return kUsageError;
        }
    }
    if (help) {
        return Write(stdout, kUsage) && std::fflush(stdout) == 0 ? kListed : kNotListed;
    }
    if (files.empty()) {
        (void)Write(stderr, kUsage);
        return kUsageError;
    }

    bool anyFailed = false;
    if (!ListFiles(files, json, longFields, anyFailed)) {
        std::fprintf(stderr, "fennix-list: cannot write the listing: %s\n", std::strerror(errno));
        return kNotListed;
    }
    return anyFailed ? kNotListed : kListed;
}
