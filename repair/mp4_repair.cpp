#include "repair/mp4_repair.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>

#include "repair/mp4_boxes.h"
#include "streams/riff_codes.h"

namespace fennix::repair {
namespace {

using namespace mp4;

constexpr std::uint64_t kMaxMovieBytes = std::uint64_t(256) << 20;
constexpr std::uint64_t kProgressStep = std::uint64_t(16) << 20;

// What one track keeps: its first `samples` samples, in its first `chunks`
// chunks, the last of which holds `lastChunkSamples`.
struct TrackTrim {
    std::uint64_t declared = 0, samples = 0, chunks = 0, lastChunkSamples = 0;
    std::uint64_t mediaDuration = 0, movieDuration = 0;
    std::uint64_t lostDuration = 0;  // of the samples dropped, in the media's time scale
    std::uint64_t mediaScale = 0;
    std::uint32_t handler = 0;
    std::uint64_t dataEnd = 0;  // the end of its last whole sample in the file
    std::uint64_t bytes = 0;
};

struct SampleTables {
    View stsz, stco, stsc, stts;
    bool co64 = false;
};

// Walks the samples of one track in file order and keeps those whose bytes
// the file holds whole; false when its tables do not hold together.
bool Trim(const SampleTables& t, std::uint64_t fileSize, TrackTrim& trim) {
    if (t.stsz.size() < 12 || t.stco.size() < 8 || t.stsc.size() < 8 || t.stts.size() < 8)
        return false;
    const std::uint32_t constant = Be32(t.stsz, 4);
    const std::uint64_t count = Be32(t.stsz, 8);
    if (constant == 0 && (t.stsz.size() - 12) / 4 < count) return false;
    const std::uint64_t chunkCount = Be32(t.stco, 4);
    const int entryBytes = t.co64 ? 8 : 4;
    if ((t.stco.size() - 8) / std::size_t(entryBytes) < chunkCount) return false;
    const std::uint64_t runs = Be32(t.stsc, 4);
    if ((t.stsc.size() - 8) / 12 < runs || runs == 0) return false;
    trim.declared = count;
    std::uint64_t sample = 0, run = 0;
    for (std::uint64_t chunk = 1; chunk <= chunkCount && sample < count; ++chunk) {
        while (run + 1 < runs && Be32(t.stsc, std::size_t(8 + 12 * (run + 1))) <= chunk) ++run;
        const std::uint64_t perChunk = Be32(t.stsc, std::size_t(8 + 12 * run + 4));
        std::uint64_t at =
            Be(t.stco, std::size_t(8 + (chunk - 1) * std::uint64_t(entryBytes)), entryBytes);
        std::uint64_t inChunk = 0;
        for (; inChunk < perChunk && sample < count; ++inChunk, ++sample) {
            const std::uint64_t size =
                constant != 0 ? constant : Be32(t.stsz, std::size_t(12 + 4 * sample));
            if (at > fileSize || size > fileSize - at) break;
            at += size;
            trim.bytes += size;
            trim.dataEnd = std::max(trim.dataEnd, at);
        }
        if (inChunk > 0) {
            trim.chunks = chunk;
            trim.lastChunkSamples = inChunk;
        }
        if (inChunk < perChunk && sample < count) break;
    }
    trim.samples = sample;
    return true;
}

// The first `n` samples' worth of (count, value) runs, as stts, ctts and sbgp hold them;
// `sum` gets the values' total over those samples.
Bytes TrimRuns(View data, std::size_t head, std::uint64_t n, std::uint64_t* sum = nullptr) {
    Bytes out(data.begin(), data.begin() + std::ptrdiff_t(head));
    const std::uint64_t runs = Be32(data, head - 4);
    std::uint64_t left = n, kept = 0, total = 0;
    Bytes entries;
    for (std::uint64_t i = 0; i < runs && left > 0 && head + 8 * (i + 1) <= data.size(); ++i) {
        const std::uint64_t c =
            std::min<std::uint64_t>(Be32(data, std::size_t(head + 8 * i)), left);
        const std::uint32_t v = Be32(data, std::size_t(head + 8 * i + 4));
        if (c == 0) continue;
        Put(entries, c, 4);
        Put(entries, v, 4);
        total += c * v;
        left -= c;
        ++kept;
    }
    Set(out, head - 4, kept, 4);
    out.insert(out.end(), entries.begin(), entries.end());
    if (sum != nullptr) *sum = total;
    return out;
}

class MovieRebuilder {
public:
    // `moved` gives each byte's offset in the copy.
    MovieRebuilder(const std::vector<TrackTrim>& trims, std::uint64_t movieScale,
                   std::function<std::uint64_t(std::uint64_t)> moved)
        : m_trims(trims), m_movieScale(movieScale), m_moved(std::move(moved)) {}

    // The new 'moov'; empty when a chunk offset cannot take the shift.
    std::optional<Bytes> Build(View moov);

private:
    Bytes Container(std::uint32_t type, View body);
    Bytes Leaf(const Child& c);
    void MoveChunkOffsets(View d, int w, std::uint64_t chunks, Bytes& body);

    const std::vector<TrackTrim>& m_trims;
    std::uint64_t m_movieScale;
    std::function<std::uint64_t(std::uint64_t)> m_moved;
    int m_track = -1;
    bool m_failed = false;
};

std::optional<Bytes> MovieRebuilder::Build(View moov) {
    const auto top = Children(moov);
    if (top.empty()) return std::nullopt;
    Bytes out = Container(top[0].type, top[0].data);
    if (m_failed) return std::nullopt;
    return out;
}

Bytes MovieRebuilder::Container(std::uint32_t type, View body) {
    static constexpr std::uint32_t kContainers[] = {Type("moov"), Type("trak"), Type("mdia"),
                                                    Type("minf"), Type("stbl"), Type("edts")};
    if (type == Type("trak")) ++m_track;
    Bytes inner;
    for (const Child& c : Children(body)) {
        const bool container = std::find(std::begin(kContainers), std::end(kContainers), c.type) !=
                               std::end(kContainers);
        const Bytes part = container ? Container(c.type, c.data) : Leaf(c);
        inner.insert(inner.end(), part.begin(), part.end());
    }
    return BoxOf(type, inner);
}

// A full box's body `d` with its duration set: 32 bits at `at` in version
// 0, 64 bits 8 bytes on in version 1 (whose times are 64 bits too). `d`
// holds the version 0 field.
Bytes WithDuration(View d, std::size_t at, std::uint64_t duration) {
    Bytes body(d.begin(), d.end());
    if (d[0] == 1 && d.size() >= at + 16)
        Set(body, at + 8, duration, 8);
    else
        Set(body, at, std::min<std::uint64_t>(duration, UINT32_MAX), 4);
    return body;
}

// The edits of an 'elst' body `d` show `lost` less, from the last one
// back, as the samples dropped last.
void ShortenEdits(View d, std::uint64_t lost, Bytes& body) {
    const bool wide = d[0] == 1;
    const std::size_t entry = wide ? 20 : 12;
    const int w = wide ? 8 : 4;
    // No more entries than the box holds, whatever its count says.
    const std::uint64_t count = std::min<std::uint64_t>(Be32(d, 4), (d.size() - 8) / entry);
    for (std::uint64_t i = count; i > 0 && lost > 0; --i) {
        const std::size_t at = std::size_t(8 + entry * (i - 1));
        if (at + entry > d.size()) continue;
        const std::uint64_t start = Be(d, at + std::size_t(w), w);
        if (wide ? start == UINT64_MAX : start == UINT32_MAX) continue;  // an empty edit
        const std::uint64_t duration = Be(d, at, w), cut = std::min(duration, lost);
        Set(body, at, duration - cut, w);
        lost -= cut;
    }
}

// The runs of an 'stsc' body `d` up to the track's last chunk kept.
void TrimSampleToChunk(View d, const TrackTrim& t, Bytes& body) {
    body.resize(8);
    std::uint64_t kept = 0;
    const std::uint64_t runs = Be32(d, 4);
    std::uint32_t lastPerChunk = 0, lastDescription = 1;
    for (std::uint64_t i = 0; i < runs && 8 + 12 * (i + 1) <= d.size(); ++i) {
        const std::uint32_t first = Be32(d, std::size_t(8 + 12 * i));
        if (first > t.chunks) break;
        const std::uint32_t perChunk = Be32(d, std::size_t(12 + 12 * i));
        const std::uint32_t description = Be32(d, std::size_t(16 + 12 * i));
        if (first == t.chunks && perChunk != t.lastChunkSamples) {
            lastDescription = description;
            lastPerChunk = 0;  // replaced below
            continue;
        }
        body.insert(body.end(), d.begin() + std::ptrdiff_t(8 + 12 * i),
                    d.begin() + std::ptrdiff_t(20 + 12 * i));
        ++kept;
        lastPerChunk = perChunk;
        lastDescription = description;
    }
    // The last chunk holds fewer samples than its run says: a run of its own.
    if (t.chunks > 0 && lastPerChunk != t.lastChunkSamples) {
        Put(body, t.chunks, 4);
        Put(body, t.lastChunkSamples, 4);
        Put(body, lastDescription, 4);
        ++kept;
    }
    Set(body, 4, kept, 4);
}

// The sync samples of an 'stss' body `d` among the first `n`.
void TrimSyncSamples(View d, std::uint64_t n, Bytes& body) {
    body.resize(8);
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < Be32(d, 4) && 12 + 4 * i <= d.size(); ++i) {
        const std::uint32_t s = Be32(d, std::size_t(8 + 4 * i));
        if (s > n) break;
        Put(body, s, 4);
        ++kept;
    }
    Set(body, 4, kept, 4);
}

// The first `chunks` offsets of an 'stco' or 'co64' body `d`, moved; an
// offset past 32 bits in an 'stco' fails the rebuild.
void MovieRebuilder::MoveChunkOffsets(View d, int w, std::uint64_t chunks, Bytes& body) {
    body.resize(8);
    Set(body, 4, chunks, 4);
    for (std::uint64_t i = 0; i < chunks; ++i) {
        const std::uint64_t offset = m_moved(Be(d, std::size_t(8 + i * std::uint64_t(w)), w));
        if (w == 4 && offset > UINT32_MAX) m_failed = true;
        Put(body, offset, w);
    }
}

Bytes MovieRebuilder::Leaf(const Child& c) {
    const Bytes same(c.whole.begin(), c.whole.end());
    const View d = c.data;
    if (c.type == Type("mvhd") && d.size() >= 20) {
        std::uint64_t longest = 0;
        for (const TrackTrim& t : m_trims) longest = std::max(longest, t.movieDuration);
        return BoxOf(c.type, WithDuration(d, 16, longest));
    }
    if (m_track < 0 || std::size_t(m_track) >= m_trims.size()) return same;
    const TrackTrim& t = m_trims[std::size_t(m_track)];
    Bytes body(d.begin(), d.end());
    const std::uint64_t n = t.samples;
    if (c.type == Type("tkhd") && d.size() >= 24) {
        body = WithDuration(d, 20, t.movieDuration);
    } else if (c.type == Type("mdhd") && d.size() >= 20) {
        body = WithDuration(d, 16, t.mediaDuration);
    } else if (c.type == Type("elst") && d.size() >= 8) {
        ShortenEdits(d, t.mediaScale == 0 ? 0 : t.lostDuration * m_movieScale / t.mediaScale, body);
    } else if (c.type == Type("stsz") && d.size() >= 12) {
        body.resize(12);
        Set(body, 8, n, 4);
        if (Be32(d, 4) == 0)
            body.insert(body.end(), d.begin() + 12, d.begin() + std::ptrdiff_t(12 + 4 * n));
    } else if ((c.type == Type("stco") || c.type == Type("co64")) && d.size() >= 8) {
        MoveChunkOffsets(d, c.type == Type("co64") ? 8 : 4, t.chunks, body);
    } else if (c.type == Type("stsc") && d.size() >= 8) {
        TrimSampleToChunk(d, t, body);
    } else if (c.type == Type("stts") && d.size() >= 8) {
        body = TrimRuns(d, 8, n);
    } else if (c.type == Type("ctts") && d.size() >= 8) {
        body = TrimRuns(d, 8, n);
    } else if (c.type == Type("sbgp") && d.size() >= 12) {
        body = TrimRuns(d, d[0] == 1 ? 16 : 12, n);
    } else if (c.type == Type("stss") && d.size() >= 8) {
        TrimSyncSamples(d, n, body);
    } else if (c.type == Type("sdtp") && d.size() >= 4) {
        body.resize(std::min<std::size_t>(d.size(), std::size_t(4 + n)));
    } else {
        return same;
    }
    return BoxOf(c.type, body);
}

std::uint32_t HandlerOf(const std::vector<Child>& mdia) {
    const Child* hdlr = Find(mdia, Type("hdlr"));
    return hdlr != nullptr && hdlr->data.size() >= 12 ? Be32(hdlr->data, 8) : 0;
}

// The trims of every track of the movie header `moov` (its whole box).
bool TrimTracks(View moov, std::uint64_t fileSize, std::vector<TrackTrim>& trims,
                std::uint64_t& movieScale) {
    const auto top = Children(moov);
    if (top.empty()) return false;
    const auto movie = Children(top[0].data);
    const Child* mvhd = Find(movie, Type("mvhd"));
    if (mvhd == nullptr || mvhd->data.size() < 20) return false;
    movieScale = Be32(mvhd->data, mvhd->data[0] == 1 ? 20 : 12);
    for (const Child& trak : movie) {
        if (trak.type != Type("trak")) continue;
        TrackTrim trim;
        const auto tk = Children(trak.data);
        const Child* mdia = Find(tk, Type("mdia"));
        if (mdia == nullptr) return false;
        const auto md = Children(mdia->data);
        const Child* mdhd = Find(md, Type("mdhd"));
        const Child* minf = Find(md, Type("minf"));
        if (mdhd == nullptr || minf == nullptr || mdhd->data.size() < 20) return false;
        trim.mediaScale = Be32(mdhd->data, mdhd->data[0] == 1 ? 20 : 12);
        trim.handler = HandlerOf(md);
        const auto mi = Children(minf->data);
        const Child* stbl = Find(mi, Type("stbl"));
        if (stbl == nullptr) return false;
        const auto st = Children(stbl->data);
        SampleTables tables;
        const Child* stsz = Find(st, Type("stsz"));
        const Child* stco = Find(st, Type("stco"));
        const Child* co64 = Find(st, Type("co64"));
        const Child* stsc = Find(st, Type("stsc"));
        const Child* stts = Find(st, Type("stts"));
        if (stsz == nullptr || (stco == nullptr && co64 == nullptr) || stsc == nullptr ||
            stts == nullptr)
            return false;
        tables = {stsz->data, stco != nullptr ? stco->data : co64->data, stsc->data, stts->data,
                  stco == nullptr};
        if (!Trim(tables, fileSize, trim)) return false;
        std::uint64_t full = 0;
        (void)TrimRuns(stts->data, 8, trim.samples, &trim.mediaDuration);
        (void)TrimRuns(stts->data, 8, trim.declared, &full);
        trim.lostDuration = full - std::min(full, trim.mediaDuration);
        trim.movieDuration =
            trim.mediaScale == 0 ? 0 : trim.mediaDuration * movieScale / trim.mediaScale;
        // With an edit list, what the track shows: its edits, less what was lost.
        if (const Child* edts = Find(tk, Type("edts"))) {
            const auto edits = Children(edts->data);
            if (const Child* elst = Find(edits, Type("elst"))) {
                const View e = elst->data;
                const bool wide = e.size() >= 8 && e[0] == 1;
                const std::size_t entry = wide ? 20 : 12;
                std::uint64_t total = 0;
                for (std::uint64_t i = 0;
                     e.size() >= 8 && i < Be32(e, 4) && 8 + entry * (i + 1) <= e.size(); ++i)
                    total += Be(e, std::size_t(8 + entry * i), wide ? 8 : 4);
                const std::uint64_t lost =
                    trim.mediaScale == 0 ? 0 : trim.lostDuration * movieScale / trim.mediaScale;
                trim.movieDuration = total - std::min(total, lost);
            }
        }
        trims.push_back(trim);
    }
    return !trims.empty();
}

// The file's top-level boxes, up to where the file stops holding boxes
// (`plan.cut` then); whether one is a 'moov' (the first is the plan's) and
// whether one is a 'moof'.
void ReadTopBoxes(Input& input, Mp4Plan& plan, bool& haveMoov, bool& fragmented) {
    const std::uint64_t size = input.Size();
    for (std::uint64_t at = 0; at < size;) {
        std::array<std::uint8_t, 16> h{};
        if (size - at < 8 || !input.ReadAt(at, std::span(h).first(8))) {
            plan.cut = true;
            break;
        }
        std::uint64_t boxSize = Be32(h, 0), header = 8;
        if (boxSize == 1) {
            if (size - at < 16 || !input.ReadAt(at + 8, std::span(h).subspan(8, 8))) {
                plan.cut = true;
                break;
            }
            boxSize = Be(h, 8, 8);
            header = 16;
            // A 64-bit size never written: to the end, as size 0 says.
            if (boxSize == 0) boxSize = size - at;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        if (boxSize < header) {
            plan.cut = true;  // not a box: a torn or foreign tail
            break;
        }
        const Mp4Box box{Be32(h, 4), at, header, boxSize};
        plan.boxes.push_back(box);
        if (boxSize > size - at) {
            plan.cut = true;
            break;
        }
        if (box.type == Type("moov") && !haveMoov) {
            haveMoov = true;
            plan.moov = plan.boxes.size() - 1;
        }
        fragmented = fragmented || box.type == Type("moof");
        at += boxSize;
    }
}

}  // namespace

RepairResult ExamineMp4(Input& input, Mp4Plan& plan, bool faststart) {
    plan = Mp4Plan{};
    const std::uint64_t size = input.Size();
    bool haveMoov = false, fragmented = false;
    ReadTopBoxes(input, plan, haveMoov, fragmented);
    const bool lastCut =
        plan.cut && !plan.boxes.empty() && plan.boxes.back().at + plan.boxes.back().bytes > size;
    if (!haveMoov) {
        plan.movieMissing = true;
        if (lastCut && plan.boxes.back().type == Type("moov"))
            return {Outcome::kCannotRepair,
                    "its movie header ('moov') is cut short, and it is the index of every sample: "
                    "a complete file from the same camera and settings is needed to rebuild it"};
        return {Outcome::kCannotRepair,
                "its movie header ('moov') is missing, and it is the index of every sample: a "
                "complete file from the same camera and settings is needed to rebuild it"};
    }
    const Mp4Box& moov = plan.boxes[plan.moov];
    if (moov.bytes > kMaxMovieBytes)
        return {Outcome::kCannotRepair, "its movie header is larger than 256 MiB"};
    plan.movie.resize(std::size_t(moov.bytes));
    if (!input.ReadAt(moov.at, plan.movie))
        return {Outcome::kCannotRead, "the file cannot be read"};
    const auto top = Children(plan.movie);
    if (top.empty()) return {Outcome::kCannotRepair, "its movie header does not hold together"};
    fragmented = fragmented || Has(Children(top[0].data), Type("mvex"));
    std::vector<TrackTrim> trims;
    std::uint64_t scale = 0;
    if (!fragmented && !TrimTracks(plan.movie, size, trims, scale))
        return {Outcome::kCannotRepair, "its sample tables do not hold together"};
    bool missing = false;
    for (const TrackTrim& t : trims) missing = missing || t.samples < t.declared;
    plan.needed = plan.cut || missing;
    plan.why = plan.cut ? "it is cut short" : "its media data lacks samples that its header lists";
    if (!plan.needed && faststart && !fragmented) {
        for (std::size_t i = 0; i < plan.moov; ++i)
            if (plan.boxes[i].type == Type("mdat")) {
                plan.needed = plan.moveMovie = true;
                plan.firstMedia = i;
                plan.why = "its movie header follows its media data, so it streams badly";
                break;
            }
    }
    return {};
}

namespace {

// The copy's movie header: its sample tables cut to the samples the file
// holds and its chunk offsets moved with whatever moves, or kept at its
// length with a 'free' box after it, so that no sample moves.
RepairResult RebuildMovie(const Mp4Plan& plan, std::uint64_t size, std::vector<TrackTrim>& trims,
                          Bytes& movie) {
    std::uint64_t scale = 0;
    const Mp4Box& moov = plan.boxes[plan.moov];
    if (!TrimTracks(plan.movie, size, trims, scale))
        return {Outcome::kCannotRepair, "its sample tables do not hold together"};
    const std::uint64_t moovEnd = moov.at + moov.bytes;
    const auto built =
        MovieRebuilder(trims, scale, [](std::uint64_t x) { return x; }).Build(plan.movie);
    if (!built) return {Outcome::kCannotRepair, "its sample tables do not hold together"};
    movie = *built;
    if (plan.moveMovie) {
        // Before the first 'mdat': what lay between it and the old place moves on by the new
        // header.
        const std::uint64_t from = plan.boxes[plan.firstMedia].at, grown = movie.size();
        const auto moved =
            MovieRebuilder(trims, scale, [&](std::uint64_t x) {
                return x < from ? x : x < moov.at ? x + grown : x + grown - moov.bytes;
            }).Build(plan.movie);
        if (!moved) return {Outcome::kCannotRepair, "its chunk offsets cannot move past 4 GiB"};
        movie = *moved;
    } else if (movie.size() + 8 <= moov.bytes) {
        // The same length with a 'free' box after it: no sample moves.
        Bytes pad;
        Put(pad, moov.bytes - movie.size(), 4);
        Put(pad, Type("free"), 4);
        pad.resize(std::size_t(moov.bytes - movie.size()), 0);
        movie.insert(movie.end(), pad.begin(), pad.end());
    } else if (movie.size() != moov.bytes) {
        const std::uint64_t grown = movie.size();
        const auto shifted = MovieRebuilder(trims, scale, [&](std::uint64_t x) {
                                 return x < moovEnd ? x : x + grown - moov.bytes;
                             }).Build(plan.movie);
        if (!shifted) return {Outcome::kCannotRepair, "its chunk offsets cannot move past 4 GiB"};
        movie = *shifted;
    }
    return {};
}

void TallyTracks(const std::vector<TrackTrim>& trims, Findings& findings) {
    for (const TrackTrim& t : trims) {
        StreamTally tally;
        tally.type = t.handler == Type("vide")   ? riff::kVideoType
                     : t.handler == Type("soun") ? riff::kAudioType
                                                 : riff::FourCc("txts");
        tally.declaredLength = std::uint32_t(std::min<std::uint64_t>(t.declared, UINT32_MAX));
        tally.chunks = t.samples;
        tally.bytes = t.bytes;
        findings.streams.push_back(tally);
    }
}

// The boxes kept: every whole one but an index of fragments, and of a cut
// 'mdat' its part up to the last sample kept; a fragment's 'moof' goes with its cut 'mdat'.
struct KeptBoxes {
    std::size_t count = 0;  // the first `count` of the plan's boxes
    bool lastCut = false;   // the file ends inside its last box
    bool trimLast = false;  // the last box kept is a cut 'mdat', kept up to keptEnd
    std::uint64_t keptEnd = 0;
};

KeptBoxes ChooseBoxes(const Mp4Plan& plan, std::uint64_t size, bool fragmented,
                      const std::vector<TrackTrim>& trims) {
    KeptBoxes kept;
    kept.count = plan.boxes.size();
    kept.lastCut =
        plan.cut && kept.count > 0 && plan.boxes.back().at + plan.boxes.back().bytes > size;
    for (const TrackTrim& t : trims) kept.keptEnd = std::max(kept.keptEnd, t.dataEnd);
    if (kept.lastCut) {
        const Mp4Box& last = plan.boxes.back();
        kept.trimLast = last.type == Type("mdat") && !fragmented;
        if (!kept.trimLast) {
            --kept.count;
            if (fragmented && last.type == Type("mdat") && kept.count > 0 &&
                plan.boxes[kept.count - 1].type == Type("moof"))
                --kept.count;
        }
    }
    return kept;
}

// A box header that says `bytes`, in the size field it has (none when it
// runs to the file's end).
void SetBoxSize(Bytes& header, std::uint64_t bytes) {
    if (header.size() == 16)
        Set(header, 8, bytes, 8);
    else if (Be32(header, 0) != 0)
        Set(header, 0, bytes, 4);
}

// Copies the file's bytes from `at` to `end` into `out`, telling `progress`
// now and then.
RepairResult CopyData(WindowReader& reader, OutputSink& out, std::uint64_t at, std::uint64_t end,
                      const Progress& progress, std::uint64_t& nextProgress) {
    while (at < end) {
        const auto view = reader.View(at, std::size_t(std::min<std::uint64_t>(end - at, SIZE_MAX)));
        if (view.empty()) return {Outcome::kCannotRead, "the file cannot be read"};
        if (!out.Append(view))
            return {Outcome::kCannotWrite, "the copy cannot be written: " + out.Failure()};
        at += view.size();
        if (progress && at >= nextProgress) {
            nextProgress = at + kProgressStep;
            if (!progress(at, reader.Size())) return {Outcome::kCancelled, "cancelled"};
        }
    }
    return {};
}

}  // namespace

RepairResult WriteMp4(Input& input, const Mp4Plan& plan, OutputSink& out, Findings& findings,
                      const Progress& progress) {
    findings = Findings{};
    findings.mp4 = true;
    findings.movedMovie = plan.moveMovie;
    const std::uint64_t size = input.Size();
    std::vector<TrackTrim> trims;
    const auto top = Children(plan.movie);
    const bool fragmented =
        plan.boxes.end() != std::find_if(plan.boxes.begin(), plan.boxes.end(),
                                         [](const Mp4Box& b) { return b.type == Type("moof"); }) ||
        Has(Children(top[0].data), Type("mvex"));
    Bytes movie(plan.movie);
    if (!fragmented) {
        if (RepairResult rebuilt = RebuildMovie(plan, size, trims, movie); !rebuilt) return rebuilt;
        TallyTracks(trims, findings);
    }
    const KeptBoxes kept = ChooseBoxes(plan, size, fragmented, trims);
    WindowReader reader(input);
    std::uint64_t nextProgress = kProgressStep;
    std::uint64_t keptTo = 0;
    for (std::size_t i = 0; i < kept.count; ++i) {
        const Mp4Box& b = plan.boxes[i];
        if (fragmented && kept.lastCut && (b.type == Type("mfra") || b.type == Type("sidx")))
            continue;
        const bool movieHere = plan.moveMovie ? i == plan.firstMedia : i == plan.moov;
        if (movieHere && !out.Append(movie))
            return {Outcome::kCannotWrite, "the copy cannot be written: " + out.Failure()};
        if (i == plan.moov) {
            keptTo = b.at + b.bytes;
            continue;
        }
        std::uint64_t bytes = b.bytes;
        Bytes header(std::size_t(b.header));
        if (!input.ReadAt(b.at, header)) return {Outcome::kCannotRead, "the file cannot be read"};
        if (i + 1 == kept.count && kept.trimLast) {
            bytes = std::max(kept.keptEnd, b.at + b.header) - b.at;
            SetBoxSize(header, bytes);
        }
        if (!out.Append(header))
            return {Outcome::kCannotWrite, "the copy cannot be written: " + out.Failure()};
        const RepairResult copied =
            CopyData(reader, out, b.at + b.header, b.at + bytes, progress, nextProgress);
        if (!copied) return copied;
        keptTo = b.at + bytes;
    }
    findings.tornBytes = size > keptTo ? size - keptTo : 0;
    findings.outputBytes = out.Size();
    return {};
}

}  // namespace fennix::repair
