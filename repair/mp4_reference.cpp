/*
 * Takes from a complete MP4 what a rebuild of a headerless recording needs. Control starts in
 * `ReadReference`, which has the top-level boxes loaded into the `Reference`, then passes each
 * track of the movie header through `ReadTrack` and sorts the results by handler and codec. The
 * boxes are parsed as views into the loaded bytes, so `r.moov` must be filled first and stay
 * unchanged while the tracks are read. Exactly one video track, in H.264 or HEVC, is required;
 * audio is optional, and a reason is recorded where it cannot be followed.
 */
#include "repair/mp4_reference.h"

#include <algorithm>
#include <array>
#include <map>

#include "repair/mp4_boxes.h"

namespace fennix::repair {
namespace {

using namespace mp4;

// Checked before a box is read into memory, so a damaged size field cannot demand a huge buffer.
// It bounds the 'ftyp' as well as the 'moov'.
constexpr std::uint64_t kMaxMovieBytes = std::uint64_t(256) << 20;
// The longest run of composition offsets kept as the B-frames' pattern.
constexpr std::size_t kMaxPattern = 4096;
// Limits the distinct frame counts kept per audio track, which also keeps the linear search for
// duplicates short.
constexpr std::size_t kMaxChunkCounts = 32;

// Spells a box type for a message, high byte first: 0x61766331 becomes 'avc1'. Bytes outside
// printable ASCII turn into '?', so a damaged code still gives readable text.
std::string CodeText(std::uint32_t code) {
    std::string s;
    for (int i = 3; i >= 0; --i) {
        const char c = char(code >> (8 * i));
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "'" + s + "'";
}

// The top-level 'ftyp' and 'moov' of the reference, whole.
RepairResult ReadTopBoxes(Input& input, const std::string& name, Reference& r) {
    const std::uint64_t size = input.Size();
    // Every `break` here, like running out of file, ends in the "no whole movie header" message
    // below; only failed reads of a box's first 8 bytes or of a wanted box count as unreadable.
    for (std::uint64_t at = 0; at + 8 <= size;) {
        std::array<std::uint8_t, 16> h{};
        if (!input.ReadAt(at, std::span(h).first(8)))
            return {Outcome::kCannotRead, "the reference " + name + " cannot be read"};
        std::uint64_t boxSize = Be32(h, 0), header = 8;
        // Size 1 means that the real size is in the 8 bytes after the type, which makes the header
        // 16 bytes long; size 0 means that the box runs to the end of the file.
        if (boxSize == 1) {
            if (size - at < 16 || !input.ReadAt(at + 8, std::span(h).subspan(8, 8))) break;
            boxSize = Be(h, 8, 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A size below the header's would stop the walk from moving on properly. Comparing with
        // `size - at` rather than adding to `at` avoids overflow with a huge 64-bit size.
        if (boxSize < header || boxSize > size - at) break;
        const std::uint32_t type = Be32(h, 4);
        if ((type == Type("ftyp") && r.ftyp.empty()) || type == Type("moov")) {
            if (boxSize > kMaxMovieBytes)
                return {Outcome::kCannotRepair,
                        "the reference " + name + " has a movie header larger than 256 MiB"};
            auto& box = type == Type("ftyp") ? r.ftyp : r.moov;
            box.resize(std::size_t(boxSize));
            if (!input.ReadAt(at, box))
                return {Outcome::kCannotRead, "the reference " + name + " cannot be read"};
            // The walk ends at the first 'moov', so an 'ftyp' placed after it is not seen and
            // `r.ftyp` stays empty.
            if (type == Type("moov")) return {};
        }
        at += boxSize;
    }
    return {Outcome::kCannotRepair, "the reference " + name +
                                        " has no whole movie header ('moov') to take the "
                                        "tracks from: it must be a complete file"};
}

// The (count, value) runs of stts or ctts, expanded lazily.
struct Runs {
    View d;
    // The declared count, but no more than the entries the body holds: 28 bytes have room for (28
    // - 8) / 8 = 2, whatever the count says.
    std::uint64_t Count() const {
        return d.size() >= 8 ? std::min<std::uint64_t>(Be32(d, 4), (d.size() - 8) / 8) : 0;
    }
    std::uint32_t SampleCount(std::uint64_t i) const { return Be32(d, std::size_t(8 + 8 * i)); }
    std::uint32_t Value(std::uint64_t i) const { return Be32(d, std::size_t(12 + 8 * i)); }
};

// Weighs each value by its samples, not by its runs: (10, 1000), (2, 1001), (5, 1000) gives 15
// samples to 1000 and 2 to 1001, so 1000 wins. A tie goes to the smaller value, as the map is in
// ascending order, and an empty table gives 0.
std::uint32_t MostCommon(const Runs& runs) {
    std::map<std::uint32_t, std::uint64_t> counts;
    for (std::uint64_t i = 0; i < runs.Count(); ++i) counts[runs.Value(i)] += runs.SampleCount(i);
    std::uint32_t best = 0;
    std::uint64_t most = 0;
    for (const auto& [value, n] : counts)
        if (n > most) best = value, most = n;
    return best;
}

// The offsets of samples [from, from + n) of a ctts.
std::vector<std::uint32_t> OffsetsOf(const Runs& ctts, std::uint64_t from, std::uint64_t n) {
    std::vector<std::uint32_t> out;
    std::uint64_t sample = 0;
    for (std::uint64_t i = 0; i < ctts.Count() && out.size() < n; ++i) {
        const std::uint64_t count = ctts.SampleCount(i);
        // Samples before `from` are counted but not stored. Runs (1, 0), (2, 512) with `from` 1
        // and `n` 2 give 512, 512; a table that ends early gives fewer than `n`.
        for (std::uint64_t k = 0; k < count && out.size() < n; ++k, ++sample)
            if (sample >= from) out.push_back(ctts.Value(i));
    }
    return out;
}

struct TrackBoxes {
    const Child* stsd = nullptr;
    const Child* stts = nullptr;
    const Child* ctts = nullptr;
    const Child* stss = nullptr;
    const Child* stsc = nullptr;
    const Child* stsz = nullptr;
};

constexpr const char* kTorn = "its boxes do not hold together";

// The track's facts: empty, or why they cannot be read.
std::string ReadTrack(View trak, ReferenceTrack& t) {
    t.trak.assign(trak.begin(), trak.end());
    const auto top = Children(trak);
    if (top.empty()) return kTorn;
    // The whole 'trak' parses as a list of one box, so its contents are those of `top[0]`.
    const auto tk = Children(top[0].data);
    const Child* mdia = Find(tk, Type("mdia"));
    if (mdia == nullptr) return kTorn;
    const auto md = Children(mdia->data);
    const Child* mdhd = Find(md, Type("mdhd"));
    const Child* hdlr = Find(md, Type("hdlr"));
    const Child* minf = Find(md, Type("minf"));
    if (mdhd == nullptr || minf == nullptr || mdhd->data.size() < 20) return kTorn;
    // Version 1 has 64-bit creation and modification times, which puts the time scale at 4 + 8 + 8
    // = 20 instead of 4 + 4 + 4 = 12.
    t.timeScale = Be32(mdhd->data, mdhd->data[0] == 1 ? 20 : 12);
    // A track without a usable 'hdlr' gets handler 0 and is counted among the other tracks, not
    // refused.
    t.handler = hdlr != nullptr && hdlr->data.size() >= 12 ? Be32(hdlr->data, 8) : 0;
    const auto mi = Children(minf->data);
    const Child* stbl = Find(mi, Type("stbl"));
    if (stbl == nullptr) return kTorn;
    const auto st = Children(stbl->data);
    const Child* stsd = Find(st, Type("stsd"));
    if (stsd == nullptr || stsd->data.size() < 16) return kTorn;
    // The entries follow 4 bytes of version and flags and a 4-byte count. Only the first entry
    // decides the codec.
    const auto entries = Children(stsd->data.subspan(8));
    if (entries.empty()) return kTorn;
    t.codec = entries[0].type;
    if (const Child* stts = Find(st, Type("stts"))) t.sampleDuration = MostCommon({stts->data});
    if (t.handler == Type("vide")) {
        const bool h264 = t.codec == Type("avc1") || t.codec == Type("avc3");
        const bool hevc = t.codec == Type("hvc1") || t.codec == Type("hev1");
        // Not an error here: the caller needs `t.codec` to name the unsupported codec in its own
        // message.
        if (!h264 && !hevc) return {};
        // A visual sample entry's 78 bytes of fields, then its boxes.
        const View entry = entries[0].data;
        if (entry.size() < 78) return kTorn;
        const auto boxes = Children(entry.subspan(78));
        const Child* config = Find(boxes, h264 ? Type("avcC") : Type("hvcC"));
        if (config == nullptr) return kTorn;
        if (std::string why =
                ReadNalFormat(h264 ? NalCodec::kH264 : NalCodec::kHevc, config->data, t.units);
            !why.empty())
            return why;
        // No unit is longer than the largest sample, give or take a richer scene.
        if (const Child* stsz = Find(st, Type("stsz"));
            stsz != nullptr && stsz->data.size() >= 12) {
            // A nonzero value is the size shared by all samples, and no table follows; otherwise
            // it is 0 and the loop finds the largest entry.
            std::uint64_t largest = Be32(stsz->data, 4);
            const std::uint64_t n =
                std::min<std::uint64_t>(Be32(stsz->data, 8), (stsz->data.size() - 12) / 4);
            for (std::uint64_t i = 0; i < n; ++i)
                largest =
                    std::max<std::uint64_t>(largest, Be32(stsz->data, std::size_t(12 + 4 * i)));
            // The margin is eightfold: a largest sample of 200,000 bytes allows units of
            // 1,600,000. The limit that is already set is only ever raised.
            t.units.largestUnit = std::max<std::uint64_t>(t.units.largestUnit, 8 * largest);
        }
        if (const Child* ctts = Find(st, Type("ctts")); ctts != nullptr && ctts->data.size() >= 8) {
            // Kept with the offsets because they are stored as raw 32-bit values, and the version
            // says whether they are signed.
            t.compositionVersion = Be32(ctts->data, 0);
            std::uint64_t from = 0, until = kMaxPattern;
            const Child* stss = Find(st, Type("stss"));
            if (stss != nullptr && stss->data.size() >= 12 && Be32(stss->data, 4) >= 1) {
                // Sync samples are numbered from 1 and `from` counts from 0. With key frames at 1
                // and 31, `from` is 0 and `until` is 30, one whole group of pictures. With a
                // single key frame or no 'stss', up to `kMaxPattern` offsets are taken. The `min`
                // keeps a stored 0 from wrapping.
                from = Be32(stss->data, 8) - std::min<std::uint32_t>(1, Be32(stss->data, 8));
                if (Be32(stss->data, 4) >= 2 && stss->data.size() >= 16)
                    until = std::min<std::uint64_t>(kMaxPattern, Be32(stss->data, 12) - 1 - from);
            }
            t.compositionOffsets = OffsetsOf({ctts->data}, from, until);
        }
    } else if (t.handler == Type("soun")) {
        if (const Child* stsz = Find(st, Type("stsz"));
            stsz != nullptr && stsz->data.size() >= 12) {
            std::uint32_t size = Be32(stsz->data, 4);
            const std::uint64_t n =
                std::min<std::uint64_t>(Be32(stsz->data, 8), (stsz->data.size() - 12) / 4);
            // A table of separate sizes may still list equal ones: 4, 4, 4 gives 4, while 371, 402
            // gives 0, which also ends the loop and marks the frames as varying.
            if (size == 0 && n > 0) {
                size = Be32(stsz->data, 12);
                for (std::uint64_t i = 1; i < n && size != 0; ++i)
                    if (Be32(stsz->data, std::size_t(12 + 4 * i)) != size) size = 0;
            }
            t.frameBytes = size;
        }
        if (const Child* stsc = Find(st, Type("stsc")); stsc != nullptr && stsc->data.size() >= 8) {
            const std::uint64_t runs =
                std::min<std::uint64_t>(Be32(stsc->data, 4), (stsc->data.size() - 8) / 12);
            for (std::uint64_t i = 0; i < runs && t.chunkFrames.size() < kMaxChunkCounts; ++i) {
                // The second field of a 12-byte run, after its first chunk. Runs of 1024, 512 and
                // 1024 frames leave 512 and 1024 once sorted.
                const std::uint32_t n = Be32(stsc->data, std::size_t(12 + 12 * i));
                if (n != 0 &&
                    std::find(t.chunkFrames.begin(), t.chunkFrames.end(), n) == t.chunkFrames.end())
                    t.chunkFrames.push_back(n);
            }
            std::sort(t.chunkFrames.begin(), t.chunkFrames.end());
        }
    }
    return {};
}

// Must list the same codecs for which `ReadTrack` fills `units`; one added only here would be
// accepted as video without its unit format being read.
bool SplitsIntoUnits(std::uint32_t codec) {
    return codec == Type("avc1") || codec == Type("avc3") || codec == Type("hvc1") ||
           codec == Type("hev1");
}

}  // namespace

// Starts from an empty `r`, which may be left partly filled when a failure is returned.
RepairResult ReadReference(Input& input, const std::string& name, Reference& r) {
    r = Reference{};
    if (const RepairResult top = ReadTopBoxes(input, name, r); !top) return top;
    const std::string of = "the reference " + name;
    const auto outer = Children(r.moov);
    if (outer.empty())
        return {Outcome::kCannotRepair, of + "'s movie header does not hold together"};
    const auto movie = Children(outer[0].data);
    const Child* mvhd = Find(movie, Type("mvhd"));
    if (mvhd == nullptr || mvhd->data.size() < 20)
        return {Outcome::kCannotRepair, of + "'s movie header does not hold together"};
    r.movieScale = Be32(mvhd->data, mvhd->data[0] == 1 ? 20 : 12);
    std::vector<ReferenceTrack> videos, audios, otherVideo;
    for (const Child& c : movie) {
        if (c.type != Type("trak")) continue;
        ReferenceTrack t;
        // The track's place among all 'trak' boxes, from 1, so it must be taken before this track
        // is added: after one video and one audio track it is 3.
        const std::uint64_t number =
            videos.size() + audios.size() + otherVideo.size() + r.otherTracks + 1;
        // One torn track refuses the whole reference, even if it is of a kind that would be left
        // out.
        if (const std::string why = ReadTrack(c.whole, t); !why.empty())
            return {Outcome::kCannotRepair, of + "'s track " + std::to_string(number) + ": " + why};
        if (t.handler == Type("vide"))
            (SplitsIntoUnits(t.codec) ? videos : otherVideo).push_back(std::move(t));
        else if (t.handler == Type("soun"))
            audios.push_back(std::move(t));
        else
            ++r.otherTracks;
    }
    if (videos.empty() && !otherVideo.empty())
        return {Outcome::kCannotRepair,
                of + "'s video is " + CodeText(otherVideo[0].codec) +
                    ": only H.264 and HEVC video can be found in media data without its index"};
    if (videos.empty()) return {Outcome::kCannotRepair, of + " has no video track"};
    // Video of other codecs counts too, so an H.264 track beside a video track in another codec is
    // refused.
    if (videos.size() + otherVideo.size() > 1)
        return {Outcome::kCannotRepair,
                of + " has " + std::to_string(videos.size() + otherVideo.size()) +
                    " video tracks, whose samples cannot be told apart without their index"};
    r.video = std::move(videos[0]);
    // `sampleDuration` is 0 when the 'stts' is absent or empty.
    if (r.video.timeScale == 0 || r.video.sampleDuration == 0 || r.movieScale == 0)
        return {Outcome::kCannotRepair, of + "'s video shows no frame duration"};
    // Trouble with audio does not fail the reference: `r.audio` stays empty and `audioLeftOut`
    // says why. With no audio track at all, both stay empty.
    if (audios.size() > 1) {
        r.audioLeftOut = "the reference has " + std::to_string(audios.size()) +
                         " audio tracks, whose frames cannot be told apart without their index";
    } else if (audios.size() == 1) {
        const ReferenceTrack& a = audios[0];
        if (a.frameBytes == 0)
            r.audioLeftOut = "its frames (" + CodeText(a.codec) +
                             ") vary in size, so they cannot be told apart without their index";
        else if (a.chunkFrames.empty() || a.timeScale == 0 || a.sampleDuration == 0)
            r.audioLeftOut = "the reference shows no audio chunks to follow";
        else
            r.audio = audios[0];
    }
    return {};
}

}  // namespace fennix::repair
