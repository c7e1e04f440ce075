// The census of a collection: how many files were listed, refused and cut
// short, and which stream formats they hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "lister/health_check.h"
#include "rows/file_listing.h"
#include "streams/stream_format.h"

namespace fennix::lister {

// One row of the census: a format as the format chunk gives it.
struct FormatKey {
    FormatKind kind = FormatKind::kUnknown;
    std::uint32_t code = 0;  // the video compression or the audio tag; 0 otherwise
    std::string name;        // the codec's name, with --long (one tag may carry several)
    // An MP4 or Matroska track's codec as its container stores it ("mp4a",
    // "V_VP9"), in place of `code`; "" for AVI streams.
    std::string containerCode;
    // An MP4 or Matroska subtitle track: kind kOther, named "subtitle".
    bool subtitle = false;

    // Video, audio, other, then unknown; within a kind, video codes in the
    // order of their texts (first byte first), tags by number; then by name.
    friend bool operator<(const FormatKey& a, const FormatKey& b) {
        return std::tuple(Rank(a.kind), a.containerCode, SortCode(a), a.name) <
               std::tuple(Rank(b.kind), b.containerCode, SortCode(b), b.name);
    }
    static int Rank(FormatKind kind) {
        return kind == FormatKind::kUnknown ? 4 : static_cast<int>(kind);
    }
    static std::uint32_t SortCode(const FormatKey& key) {
        if (key.kind != FormatKind::kVideo) return key.code;
        const std::uint32_t c = key.code;
        return (c << 24) | ((c << 8) & 0xFF0000u) | ((c >> 8) & 0xFF00u) | (c >> 24);
    }
};

struct FormatCount {
    std::uint64_t streams = 0;
    std::uint64_t files = 0;                 // files holding at least one such stream
    std::optional<codecs::CodecInfo> codec;  // with --long: the first such stream's answer
};

class CollectionSummary {
public:
    // `codecs`: with --long, the answers for listing.streams (empty when no
    // registry loaded); the census then also names each format and its decoder.
    void Add(const FileListing& listing, const std::vector<codecs::CodecInfo>* codecs = nullptr);
    // With --check: one file's findings; the census then counts them by code.
    void AddFindings(const std::vector<Finding>& findings);

    // Ends in '\n':
    //   Summary: N files listed, N refused, N cut short
    //   Containers: N avi, N mp4, N matroska   (once a file is not AVI)
    //   Findings: N files, N cut-short, N no-index...   (with --check)
    //   kind<TAB>code<TAB>streams<TAB>files, with --long <TAB>name<TAB>decoder
    //   one line per format, ordered by kind and code
    // The decoder as --long lines give it: "missing PACKAGE" where none is installed.
    std::string Text() const;

    // {"summary": {"files_listed", "files_refused", "files_cut_short",
    //  ["containers": {"avi": N, ...}, once a file is not AVI,]
    //  "formats": [{"kind", "compression" or "tag" or "container_code", "streams", "files"}]}},
    // with --long each format also with its "codec" object.
    std::string Json() const;

private:
    // Whether a listed file is not AVI: only then are the containers counted aloud,
    // so that a census of AVI files reads as it always has.
    bool HasOtherContainers() const {
        return m_containers.size() > 1 ||
               (m_containers.size() == 1 && m_containers.begin()->first != Container::kAvi);
    }

    std::uint64_t m_listed = 0;
    std::uint64_t m_refused = 0;
    std::uint64_t m_cutShort = 0;
    std::map<Container, std::uint64_t> m_containers;  // files listed, by container
    bool m_long = false;
    bool m_checked = false;
    std::uint64_t m_filesWithFindings = 0;
    std::map<std::string_view, std::uint64_t> m_findings;  // by code
    std::map<FormatKey, FormatCount> m_formats;
};

// The format's code as a line shows it: the compression as an escaped code
// text, the tag as 0x and four upper-case hex digits, "" for other kinds.
std::string FormatCodeText(const FormatKey& key);

}  // namespace fennix::lister
