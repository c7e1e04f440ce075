/*
 * Writes a new MP4 around a file's media data, with a movie header modelled on a reference file's.
 * FindMediaData() gives the span to work on and CheckFitsReference() tries its beginning against
 * the reference, writing nothing. WriteRebuilt() then lets MediaWalker cut the span into pieces,
 * copies the bytes along and records the samples in one TrackTables per track. The header comes
 * last, because its tables are complete only after the walk: the reference's boxes are gone
 * through again, with sample tables, durations and edit lists replaced.
 */
#include "repair/mp4_rebuild.h"

#include <algorithm>
#include <array>

#include "repair/mp4_boxes.h"
#include "repair/record_spool.h"
#include "streams/riff_codes.h"

namespace fennix::repair {
namespace {

using namespace mp4;

// Progress is reported, and a wish to cancel noticed, at steps of at least 16 MiB of input.
constexpr std::uint64_t kProgressStep = std::uint64_t(16) << 20;
// Each table holds this much in memory before it spills to a scratch file.
constexpr std::size_t kTableMemory = std::size_t(256) << 10;
// How far into the media data the first video sample must show.
constexpr std::uint64_t kFitWindow = std::uint64_t(8) << 20;

// A stretch of media data. Pieces follow one another without gaps, since the walker moves on by
// exactly `bytes`.
struct Piece {
    enum class Kind { kVideo, kAudio, kOther };
    Kind kind = Kind::kOther;
    std::uint64_t at = 0, bytes = 0;
    std::uint64_t frames = 0;  // of audio
    bool key = false;
};

// Splits media data into the reference's video samples and audio chunks, in
// file order. What is neither (audio whose frames vary in size) is passed
// over up to the next video sample.
class MediaWalker {
public:
    // m_units and m_audio point into `r`, so the reference must outlive the walker. A null m_audio
    // means that the reference has no audio to look for.
    MediaWalker(Input& input, std::uint64_t start, std::uint64_t end, const Reference& r)
        : m_reader(input),
          m_at(start),
          m_end(end),
          m_units(r.video.units),
          m_audio(r.audio ? &*r.audio : nullptr) {}

    // The next piece; false where no whole sample follows (the end, a torn tail).
    bool Next(Piece& piece);
    // Next() returns false for a read error as well as at the end, so ask this once the walk is
    // over.
    bool Failed() const { return m_reader.Failed(); }

private:
    // kNone: no sample begins here. kTorn: one may begin here, but the data ends before it is
    // complete.
    enum class Sample { kWhole, kNone, kTorn };
    Sample VideoAt(std::uint64_t at, std::uint64_t& bytes, bool& key);
    // Parses the sample to its end, so a plausible length field alone does not count as video.
    bool StartsVideo(std::uint64_t at) {
        std::uint64_t bytes = 0;
        bool key = false;
        return VideoAt(at, bytes, key) == Sample::kWhole;
    }
    std::uint64_t AudioFrames(std::uint64_t at);
    std::uint64_t NextVideo(std::uint64_t at);

    WindowReader m_reader;
    std::uint64_t m_at, m_end;
    const NalFormat& m_units;
    const ReferenceTrack* m_audio;
};

// A sample is a run of units: what may begin one, then what may continue it,
// holding at least one slice; it ends where a unit begins a new picture or
// where the bytes are no unit at all.
MediaWalker::Sample MediaWalker::VideoAt(std::uint64_t at, std::uint64_t& bytes, bool& key) {
    const std::size_t lengthBytes = std::size_t(m_units.lengthBytes);
    // Room for the longest length field, four bytes, and the bytes of the unit that tell its kind.
    std::array<std::uint8_t, 4 + kNalProbeBytes> head{};
    bool picture = false, first = true;
    key = false;
    std::uint64_t q = at;
    while (q < m_end) {
        // Too few bytes for another length field: a sample that already has its slice is complete
        // without them.
        if (m_end - q < lengthBytes) {
            if (picture) break;
            return Sample::kTorn;
        }
        const std::size_t n =
            std::size_t(std::min<std::uint64_t>(lengthBytes + kNalProbeBytes, m_end - q));
        if (!m_reader.Read(q, std::span(head).first(n))) return Sample::kNone;
        const std::uint64_t length = Be(head, 0, int(lengthBytes));
        NalKind kind;
        // Zero or more than the largest unit is no believable length, so such bytes are not
        // classified. The probe is cut to the unit's own length, or a short unit would be judged
        // by bytes of the next one.
        if (length != 0 && length <= m_units.largestUnit)
            kind = ClassifyNal(
                m_units, std::span(head).subspan(lengthBytes, std::size_t(std::min<std::uint64_t>(
                                                                  length, n - lengthBytes))));
        // After a slice, bytes that are no unit simply end the sample: this is where interleaved
        // audio usually starts.
        if (kind.role == NalRole::kInvalid) {
            if (picture) break;
            return Sample::kNone;
        }
        if (kind.role == NalRole::kStartsPicture && picture) break;
        // A sample has to open with a unit that can start a picture; a walk that lands on a later
        // unit finds no sample there.
        if (first && kind.role != NalRole::kStartsPicture) return Sample::kNone;
        // A unit that overruns the data drops the whole sample, even if an earlier slice was
        // complete. With a 4-byte length field, a unit of 1000 bytes with 600 left after the field
        // is torn.
        if (length > m_end - q - lengthBytes) return Sample::kTorn;
        q += lengthBytes + length;
        picture = picture || kind.picture;
        key = key || kind.key;
        first = false;
    }
    // Units without a slice are no sample: torn if the data ran out, otherwise not video at all.
    if (!picture) return q >= m_end ? Sample::kTorn : Sample::kNone;
    bytes = q - at;
    return Sample::kWhole;
}

// The frames of the audio chunk at `at`: as many as a chunk of the reference
// holds where a video sample follows them, else the first count after which
// one does, else the most a chunk holds. 0 when not one frame is whole.
std::uint64_t MediaWalker::AudioFrames(std::uint64_t at) {
    // The caller makes sure that m_audio is set; frameBytes must not be zero, since it divides
    // here.
    const std::uint64_t size = m_audio->frameBytes;
    const std::uint64_t whole = (m_end - at) / size;
    if (whole == 0) return 0;
    // The end of the data counts like a video sample, so a last audio chunk can match as well.
    const auto videoAfter = [&](std::uint64_t frames) {
        const std::uint64_t q = at + frames * size;
        return q == m_end || StartsVideo(q);
    };
    // The reference's own chunk lengths come first, as they are the likeliest and save trying each
    // count.
    for (const std::uint32_t frames : m_audio->chunkFrames)
        if (frames <= whole && videoAfter(frames)) return frames;
    // The last entry is taken as the largest, so chunkFrames must be in rising order and not
    // empty. If it holds only 1024 and video follows after 600 frames, the loop below finds 600.
    const std::uint64_t most = std::min<std::uint64_t>(m_audio->chunkFrames.back(), whole);
    for (std::uint64_t frames = 1; frames < most; ++frames)
        if (videoAfter(frames)) return frames;
    // No video in reach: a full chunk is taken, and the next call goes on in the audio behind it.
    return most;
}

// Where the next video sample from `at` on begins, or the end. Most bytes
// fail at their length already, read straight from the window.
std::uint64_t MediaWalker::NextVideo(std::uint64_t at) {
    const std::size_t lengthBytes = std::size_t(m_units.lengthBytes);
    for (std::uint64_t q = at; q < m_end;) {
        // The view may be shorter than asked for, so the outer loop goes on from where it ends.
        const auto view =
            m_reader.View(q, std::size_t(std::min<std::uint64_t>(m_end - q, SIZE_MAX)));
        if (view.empty()) return m_end;
        // A view shorter than a length field cannot be scanned, so this one position gets the full
        // test.
        if (view.size() < lengthBytes) {
            if (StartsVideo(q)) return q;
            ++q;
            continue;
        }
        std::size_t i = 0;
        bool candidate = false;
        for (; i + lengthBytes <= view.size(); ++i) {
            std::uint64_t length = 0;
            for (std::size_t k = 0; k < lengthBytes; ++k) length = length << 8 | view[i + k];
            if (length != 0 && length <= m_units.largestUnit) {
                candidate = true;
                break;
            }
        }
        if (!candidate) {
            // The last lengthBytes - 1 bytes are looked at again in the next view, or a length
            // field across the border would be missed. With 4-byte lengths, a view of 100 bytes
            // moves q on by 97.
            q += i;
            continue;
        }
        // The length was merely plausible; if the full parse disagrees, the scan resumes one byte
        // further.
        if (StartsVideo(q + i)) return q + i;
        q += i + 1;
    }
    return m_end;
}

bool MediaWalker::Next(Piece& p) {
    if (m_at >= m_end) return false;
    std::uint64_t bytes = 0;
    bool key = false;
    const Sample video = VideoAt(m_at, bytes, key);
    // A torn sample ends the walk; m_at stays at its start, so none of it is handed out.
    if (video == Sample::kTorn) return false;
    if (video == Sample::kWhole) {
        p = {Piece::Kind::kVideo, m_at, bytes, 0, key};
    } else if (m_audio != nullptr) {
        // With audio in the reference, whatever is not video is taken for audio, so kOther comes
        // up only without it.
        const std::uint64_t frames = AudioFrames(m_at);
        if (frames == 0) return false;
        p = {Piece::Kind::kAudio, m_at, frames * m_audio->frameBytes, frames, false};
    } else {
        // VideoAt() has already refused m_at itself, and starting one byte on keeps the piece from
        // being empty.
        const std::uint64_t next = NextVideo(m_at + 1);
        // Unknown bytes with no video after them are not a piece: they are left to the tail.
        if (next >= m_end) return false;
        p = {Piece::Kind::kOther, m_at, next - m_at, 0, false};
    }
    m_at += p.bytes;
    return true;
}

Bytes BeBytes(std::uint64_t value, int bytes) {
    Bytes out;
    Put(out, value, bytes);
    return out;
}

// One track's new sample tables, spilled as they grow.
class TrackTables {
public:
    // The first argument is the record size in bytes. Chunk offsets take 8 until the walk is over,
    // because only then is it known whether 32 bits will do.
    explicit TrackTables(const ScratchOpener& opener)
        : sizes(4, kTableMemory, opener),
          offsets(8, kTableMemory, opener),
          runs(12, kTableMemory, opener),
          keys(4, kTableMemory, opener),
          composition(8, kTableMemory, opener) {}

    // Must come before the samples of the chunk. Offsets have to be given in rising order for
    // lastOffset to be the largest, which decides their width in the file.
    bool StartChunk(std::uint64_t offset) {
        if (!CloseChunk()) return false;
        ++chunks;
        lastOffset = offset;
        return offsets.Add(BeBytes(offset, 8));
    }
    bool AddSample(std::uint64_t bytes_, bool key) {
        // Counted before the key frame is noted, because sample numbers in the key frame table
        // start at 1.
        ++samples;
        ++m_inChunk;
        bytes += bytes_;
        if (!sizes.Add(BeBytes(bytes_, 4))) return false;
        if (key) {
            ++keyFrames;
            if (!keys.Add(BeBytes(samples, 4))) return false;
        }
        return true;
    }
    // Adds no sizes: frames of one common size need a single number in the header instead of a
    // table.
    void AddFrames(std::uint64_t frames, std::uint64_t frameBytes) {
        samples += frames;
        m_inChunk += frames;
        bytes += frames * frameBytes;
    }
    // The composition offsets, one a sample, kept as runs of one value.
    bool AddComposition(std::uint32_t offset) {
        // A change of value writes out the run before it: offsets 2, 2, 5 become the runs (2
        // samples, 2) and (1 sample, 5).
        if (m_runLength > 0 && offset != m_runValue && !FlushComposition()) return false;
        m_runValue = offset;
        ++m_runLength;
        return true;
    }
    // Call this after the last sample and before the tables are counted, or the last chunk and the
    // last run are missing.
    bool Finish() { return CloseChunk() && FlushComposition(); }

    RecordSpool sizes, offsets, runs, keys, composition;
    std::uint64_t samples = 0, chunks = 0, bytes = 0, keyFrames = 0, lastOffset = 0;

private:
    bool CloseChunk() {
        // Nothing to close: no chunk has been started, or the current one has no samples.
        if (m_inChunk == 0) return true;
        const std::uint64_t inChunk = m_inChunk;
        m_inChunk = 0;
        // An entry holds until the next one, so a chunk as long as the one before adds none.
        // Chunks of 3, 3 and 5 samples give (1, 3, 1) and (3, 5, 1): first chunk, samples in a
        // chunk, description.
        if (inChunk == m_lastRun) return true;
        m_lastRun = inChunk;
        return runs.Add(Cat(BeBytes(chunks, 4), BeBytes(inChunk, 4), BeBytes(1, 4)));
    }
    bool FlushComposition() {
        if (m_runLength == 0) return true;
        const bool ok = composition.Add(Cat(BeBytes(m_runLength, 4), BeBytes(m_runValue, 4)));
        m_runLength = 0;
        return ok;
    }
    static Bytes Cat(Bytes a, const Bytes& b, const Bytes& c = {}) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    }

    std::uint64_t m_inChunk = 0, m_lastRun = 0;
    std::uint32_t m_runValue = 0;
    std::uint64_t m_runLength = 0;
};

// The new movie header as a list of pieces, some of them waiting in scratch
// files: their sizes are known before they are read back.
struct Parts {
    // Holds either bytes or a borrowed spool, whose owner must live until Emit() has run.
    struct Part {
        Bytes bytes;
        RecordSpool* spool = nullptr;
        bool narrow = false;  // 8-byte records written as their last 4 bytes
    };
    std::vector<Part> list;
    std::uint64_t size = 0;

    void Add(Bytes b) {
        size += b.size();
        list.push_back({std::move(b)});
    }
    void Add(View v) { Add(Bytes(v.begin(), v.end())); }
    void Add(RecordSpool& spool, std::uint64_t recordBytes, bool narrow = false) {
        // The count is taken now, so a spool must not grow after it has been added.
        size += spool.Count() * (narrow ? 4 : recordBytes);
        list.push_back({{}, &spool, narrow});
    }
    void Add(Parts&& p) {
        size += p.size;
        for (Part& part : p.list) list.push_back(std::move(part));
    }
};

Parts BoxParts(std::uint32_t type, Parts&& body) {
    Parts out;
    Bytes head;
    // The header comes before a body that is still partly in scratch files, so its size is taken
    // from the sum of the parts. As in BoxOf(), one too large for 32 bits gets a 16-byte header.
    if (body.size + 8 > UINT32_MAX) {
        Put(head, 1, 4);
        Put(head, type, 4);
        Put(head, body.size + 16, 8);
    } else {
        Put(head, body.size + 8, 4);
        Put(head, type, 4);
    }
    out.Add(std::move(head));
    out.Add(std::move(body));
    return out;
}

// A full box's version and flags, then `fields`.
Parts FullBoxParts(std::uint32_t type, std::uint32_t versionAndFlags, Bytes fields,
                   RecordSpool* spool = nullptr, std::uint64_t recordBytes = 0,
                   bool narrow = false) {
    Parts body;
    Bytes head;
    Put(head, versionAndFlags, 4);
    head.insert(head.end(), fields.begin(), fields.end());
    // Entry counts are part of `fields`, so they land directly before the spooled records.
    body.Add(std::move(head));
    if (spool != nullptr) body.Add(*spool, recordBytes, narrow);
    return BoxParts(type, std::move(body));
}

bool Emit(OutputSink& out, Parts& parts) {
    for (Parts::Part& p : parts.list) {
        if (p.spool == nullptr) {
            if (!out.Append(p.bytes)) return false;
            continue;
        }
        Bytes narrow;
        const bool ok = p.spool->ForEach([&](View block) {
            if (!p.narrow) return out.Append(block);
            narrow.clear();
            // Keeps the low half of each big-endian offset: 00 00 00 00 12 34 56 78 becomes 12 34
            // 56 78. This is right only if no offset needs more than 32 bits, and if a block holds
            // whole records.
            for (std::size_t i = 0; i + 8 <= block.size(); i += 8)
                narrow.insert(narrow.end(), block.begin() + std::ptrdiff_t(i + 4),
                              block.begin() + std::ptrdiff_t(i + 8));
            return out.Append(narrow);
        });
        if (!ok) return false;
    }
    return true;
}

// A header box (mvhd, tkhd, mdhd) with its duration set: at `at0` in version
// 0, `at1` in version 1.
Bytes WithDuration(const Child& c, std::uint64_t duration, std::size_t at0, std::size_t at1) {
    // The positions count from the version byte. In 'mvhd' and 'mdhd', version 0 has 4 bytes of
    // version and flags, two 4-byte times and a 4-byte scale before the duration, hence 16;
    // version 1 has 8-byte times, hence 24. 'tkhd' has a track number and a reserved field instead
    // of the scale, hence 20 and 28. The version is kept, so a duration too long for version 0 is
    // capped.
    Bytes body(c.data.begin(), c.data.end());
    if (!body.empty() && body[0] == 1 && body.size() >= at1 + 8)
        Set(body, at1, duration, 8);
    else if (body.size() >= at0 + 4)
        Set(body, at0, std::min<std::uint64_t>(duration, UINT32_MAX), 4);
    return BoxOf(c.type, body);
}

struct TrackTimes {
    std::uint64_t media = 0;     // in the track's time scale
    std::uint64_t shown = 0;     // in the movie's: what tkhd says
    std::optional<Bytes> edits;  // the new edts, or none
};

// The edit list kept where it has one edit of media (after empty ones): that
// edit runs to the end of what is there now. Any other list is left out.
TrackTimes TimesOf(const ReferenceTrack& ref, const std::vector<Child>& trak, std::uint64_t media,
                   std::uint32_t movieScale) {
    TrackTimes t;
    t.media = media;
    // Rounds down; the track's time scale must not be zero. 450000 units at 90000 a second become
    // 5000 in a movie scale of 1000.
    const auto toMovie = [&](std::uint64_t x) { return x * movieScale / ref.timeScale; };
    t.shown = toMovie(media);
    const Child* edts = Find(trak, Type("edts"));
    // From here on, an early return means no edit list and a shown time that covers the whole
    // media.
    if (edts == nullptr) return t;
    const auto list = Children(edts->data);
    const Child* elst = Find(list, Type("elst"));
    if (elst == nullptr || elst->data.size() < 8 || list.size() != 1) return t;
    const View d = elst->data;
    const bool wide = d[0] == 1;
    // An entry is a duration and a media time, 8 bytes each in version 1 and 4 in version 0, then
    // a 4-byte rate.
    const std::size_t entry = wide ? 20 : 12;
    const int w = wide ? 8 : 4;
    const std::uint64_t count = Be32(d, 4);
    // Dividing the room by the entry size keeps a huge count from overflowing a product.
    if (count == 0 || (d.size() - 8) / entry < count) return t;
    Bytes body(d.begin(), d.begin() + std::ptrdiff_t(8 + entry * count));
    std::uint64_t total = 0;
    int media_edits = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = std::size_t(8 + entry * i);
        const std::uint64_t start = Be(d, at + std::size_t(w), w);
        // A media time of all ones (-1) marks an empty edit, a pause before the track starts. Its
        // duration is kept and counts towards the shown time.
        if (wide ? start == UINT64_MAX : start == UINT32_MAX) {
            total += Be(d, at, w);
            continue;
        }
        if (++media_edits > 1) return t;
        // A start beyond the media gives a duration of 0 instead of wrapping below zero.
        const std::uint64_t duration = toMovie(media - std::min(media, start));
        Set(body, at, duration, w);
        total += duration;
    }
    if (media_edits != 1) return t;
    // Set only now, so that the returns above keep the plain duration. An empty edit of 500 before
    // media of 5000 shows 5500.
    t.shown = total;
    t.edits = BoxOf(Type("edts"), BoxOf(Type("elst"), body));
    return t;
}

// The new sample table: the reference's descriptions, the walk's tables.
Parts TableParts(const std::vector<Child>& stbl, const ReferenceTrack& ref, TrackTables& t,
                 bool video, bool wideOffsets) {
    Parts body;
    // Copied unchanged, since it holds the decoder settings, which the media data need not repeat.
    if (const Child* stsd = Find(stbl, Type("stsd"))) body.Add(stsd->whole);
    Bytes stts;
    // One entry covers the track, as each sample gets the same duration: 300 samples of 3000 are
    // stored as (300, 3000). Without samples the table is empty.
    Put(stts, t.samples > 0 ? 1 : 0, 4);
    if (t.samples > 0) {
        Put(stts, t.samples, 4);
        Put(stts, ref.sampleDuration, 4);
    }
    body.Add(FullBoxParts(Type("stts"), 0, stts));
    if (video && !ref.compositionOffsets.empty())
        body.Add(FullBoxParts(Type("ctts"), ref.compositionVersion,
                              BeBytes(t.composition.Count(), 4), &t.composition, 8));
    // A track without this table counts as all key frames, so it is written only when some sample
    // is not one.
    if (video && t.keyFrames < t.samples)
        body.Add(FullBoxParts(Type("stss"), 0, BeBytes(t.keyFrames, 4), &t.keys, 4));
    body.Add(FullBoxParts(Type("stsc"), 0, BeBytes(t.runs.Count(), 4), &t.runs, 12));
    if (video) {
        // A common size of 0 announces a table with one size per sample; the audio branch gives
        // its real frame size and needs no table.
        Bytes head = BeBytes(0, 4);
        Put(head, t.samples, 4);
        body.Add(FullBoxParts(Type("stsz"), 0, head, &t.sizes, 4));
    } else {
        Bytes head = BeBytes(ref.frameBytes, 4);
        Put(head, t.samples, 4);
        body.Add(FullBoxParts(Type("stsz"), 0, head));
    }
    // The spool holds 8-byte offsets either way; for 'stco' they are narrowed when written.
    body.Add(FullBoxParts(wideOffsets ? Type("co64") : Type("stco"), 0, BeBytes(t.chunks, 4),
                          &t.offsets, 8, !wideOffsets));
    return BoxParts(Type("stbl"), std::move(body));
}

// The reference's track with the new tables and durations; its references to
// other tracks (tref) left out, since those may be gone.
Parts TrackParts(const ReferenceTrack& ref, TrackTables& t, const TrackTimes& times, bool video,
                 bool wideOffsets) {
    // ref.trak is the box with its header, so the first child here is the track itself and its
    // contents lie one level down. It must hold a whole box, as top[0] is used unchecked.
    const auto top = Children(ref.trak);
    Parts trak;
    for (const Child& c : Children(top[0].data)) {
        if (c.type == Type("tkhd")) {
            trak.Add(WithDuration(c, times.shown, 20, 28));
        } else if (c.type == Type("edts")) {
            // Without a new edit list the old one goes too, since its durations belong to the
            // reference's recording.
            if (times.edits) trak.Add(*times.edits);
        } else if (c.type == Type("mdia")) {
            Parts mdia;
            for (const Child& m : Children(c.data)) {
                if (m.type == Type("mdhd")) {
                    mdia.Add(WithDuration(m, times.media, 16, 24));
                } else if (m.type == Type("minf")) {
                    // Boxes beside the sample table, such as the media header and data references,
                    // are passed on as they are.
                    Parts minf;
                    for (const Child& i : Children(m.data)) {
                        if (i.type == Type("stbl"))
                            minf.Add(TableParts(Children(i.data), ref, t, video, wideOffsets));
                        else
                            minf.Add(i.whole);
                    }
                    mdia.Add(BoxParts(Type("minf"), std::move(minf)));
                } else {
                    mdia.Add(m.whole);
                }
            }
            trak.Add(BoxParts(Type("mdia"), std::move(mdia)));
        } else if (c.type != Type("tref")) {
            trak.Add(c.whole);
        }
    }
    return BoxParts(Type("trak"), std::move(trak));
}

// Used to recognise a track in the reference's header by its bytes, since the tracks were stored
// as copies.
bool Same(View a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

StreamTally TallyOf(std::uint32_t type, const TrackTables& t) {
    StreamTally s;
    s.type = type;
    // Counts samples, not the track's chunks, which can hold many samples.
    s.chunks = t.samples;
    s.bytes = t.bytes;
    s.keyFrames = t.keyFrames;
    return s;
}

}  // namespace

MediaSpan FindMediaData(Input& input, const Mp4Plan& plan) {
    MediaSpan span;
    const std::uint64_t size = input.Size();
    // Taken only as the first box and below 1 MiB, so a damaged size cannot ask for a huge buffer.
    // If the read fails it stays empty, and the reference's is used instead.
    if (!plan.boxes.empty() && plan.boxes[0].type == Type("ftyp") && plan.boxes[0].bytes <= size &&
        plan.boxes[0].bytes < (std::uint64_t(1) << 20)) {
        span.ftyp.resize(std::size_t(plan.boxes[0].bytes));
        if (!input.ReadAt(0, span.ftyp)) span.ftyp.clear();
    }
    std::uint64_t leading = 0;
    for (const Mp4Box& b : plan.boxes) {
        if (b.type == Type("mdat")) {
            span.start = b.at + b.header;
            // An 'mdat' whose size was never written past its header: the data runs on.
            const bool open = b.bytes <= b.header || b.at + b.bytes > size;
            span.end = open ? size : b.at + b.bytes;
            return span;
        }
        static constexpr std::uint32_t kLeading[] = {Type("ftyp"), Type("free"), Type("skip"),
                                                     Type("wide"), Type("uuid")};
        // Another type, or a box that overruns the file, ends the search, and the media data is
        // taken to begin right after the last box accepted. With a 32-byte 'ftyp' and then
        // something unknown, the span runs from 32 to the file's end.
        if (std::find(std::begin(kLeading), std::end(kLeading), b.type) == std::end(kLeading) ||
            b.at + b.bytes > size)
            break;
        leading = b.at + b.bytes;
    }
    span.start = leading;
    span.end = size;
    return span;
}

RepairResult CheckFitsReference(Input& input, const MediaSpan& span, const Reference& reference,
                                const std::string& referenceName) {
    const char* codec = reference.video.units.codec == NalCodec::kH264 ? "H.264" : "HEVC";
    const std::string unfit = std::string("its media data does not begin with ") + codec +
                              " video as the reference " + referenceName +
                              " describes it: the reference must come from the same camera "
                              "and settings";
    // The window is the walker's end, so the first video sample has to be complete within it; one
    // that reaches past it counts as torn.
    MediaWalker walker(input, span.start, std::min(span.end, span.start + kFitWindow), reference);
    Piece piece;
    while (walker.Next(piece)) {
        // Audio or unknown bytes may come before the first picture; the first video sample
        // decides.
        if (piece.kind != Piece::Kind::kVideo) continue;
        if (!piece.key)
            return {Outcome::kCannotRepair, unfit + " (its first picture is no key frame)"};
        return {};
    }
    // Asked first, so that a read error is not blamed on the reference.
    if (walker.Failed()) return {Outcome::kCannotRead, "the file cannot be read"};
    return {Outcome::kCannotRepair, unfit};
}

RepairResult WriteRebuilt(Input& input, const MediaSpan& span, const Reference& ref,
                          OutputSink& out, Findings& findings, const Progress& progress) {
    findings = Findings{};
    findings.mp4 = true;
    findings.rebuiltMovie = true;
    findings.audioLeftOut = ref.audioLeftOut;
    findings.otherTracksLeftOut = ref.otherTracks;
    const auto cannotWrite = [&] {
        return RepairResult{Outcome::kCannotWrite, "the copy cannot be written: " + out.Failure()};
    };
    const std::vector<std::uint8_t>& ftyp = span.ftyp.empty() ? ref.ftyp : span.ftyp;
    if (!out.Append(ftyp)) return cannotWrite();
    const std::uint64_t mdatAt = out.Size();
    // Space for the header of the media data, whose size is not known until the walk ends. Sixteen
    // bytes suit both forms patched in later.
    if (!out.Append(Bytes(16, 0))) return cannotWrite();
    // Maps an input offset to its place in the copy. With the span at 40 and mdatAt at 32, offset
    // 1040 becomes 1048. One shift is enough because the copy has no gaps.
    const auto moved = [&](std::uint64_t x) { return x - span.start + mdatAt + 16; };

    const ScratchOpener opener = [&out] { return out.OpenScratch(); };
    TrackTables video(opener), audio(opener);
    MediaWalker walker(input, span.start, span.end, ref);
    // A second reader, so that the copy keeps its own place while the walker probes ahead.
    WindowReader copier(input);
    // `copied` is how far the input has been written out, `kept` where the last video or audio
    // piece ends.
    std::uint64_t copied = span.start, kept = span.start, nextProgress = span.start + kProgressStep;
    std::uint64_t sinceKey = 0;
    bool keySeen = false;
    Piece::Kind last = Piece::Kind::kOther;
    const auto& pattern = ref.video.compositionOffsets;
    Piece p;
    while (walker.Next(p)) {
        bool ok = true;
        if (p.kind == Piece::Kind::kVideo) {
            // Video samples that touch share a chunk; after audio or unknown bytes a new one is
            // needed, because samples in a chunk must lie back to back.
            if (last != Piece::Kind::kVideo) ok = video.StartChunk(moved(p.at));
            ok = ok && video.AddSample(p.bytes, p.key);
            // Held at 0 until the first key frame, so samples before it get the pattern's first
            // offset.
            if (p.key || !keySeen) sinceKey = 0;
            keySeen = keySeen || p.key;
            // The reference's offsets by the distance from the last key frame;
            // past its group of pictures, its pattern after the key frame again.
            if (!pattern.empty()) {
                // With 4 offsets, distances 0 to 6 use entries 0, 1, 2, 3, 1, 2, 3. A pattern of
                // one entry is handled apart, as the remainder would divide by zero.
                const std::size_t k =
                    sinceKey < pattern.size() || pattern.size() == 1
                        ? std::size_t(std::min<std::uint64_t>(sinceKey, pattern.size() - 1))
                        : std::size_t(1 + (sinceKey - 1) % (pattern.size() - 1));
                ok = ok && video.AddComposition(pattern[k]);
            }
            ++sinceKey;
        } else if (p.kind == Piece::Kind::kAudio) {
            ok = audio.StartChunk(moved(p.at));
            // ref.audio is set here, since the walker hands out audio only when the reference has
            // some.
            audio.AddFrames(p.frames, ref.audio->frameBytes);
        } else {
            // In no table, yet still copied along with the video sample after them, which keeps
            // the shift of offsets constant.
            findings.bytesPassedOver += p.bytes;
        }
        if (!ok) return cannotWrite();
        last = p.kind;
        // Unknown bytes do not move `kept`, so the copy ends with a sample.
        if (p.kind != Piece::Kind::kOther) kept = p.at + p.bytes;
        // The copy follows the walk.
        for (; copied < kept;) {
            const auto view =
                copier.View(copied, std::size_t(std::min<std::uint64_t>(kept - copied, SIZE_MAX)));
            if (view.empty()) return {Outcome::kCannotRead, "the file cannot be read"};
            if (!out.Append(view)) return cannotWrite();
            copied += view.size();
        }
        if (progress && p.at >= nextProgress) {
            nextProgress = p.at + kProgressStep;
            if (!progress(p.at - span.start, span.end - span.start))
                return {Outcome::kCancelled, "cancelled"};
        }
    }
    if (walker.Failed()) return {Outcome::kCannotRead, "the file cannot be read"};
    // Comes before the tables are counted or emitted, as it adds their last entries.
    if (!video.Finish() || !audio.Finish()) return cannotWrite();
    if (video.samples == 0)
        return {Outcome::kCannotRepair, "its media data holds no whole video sample"};
    // Looks for two neighbouring offsets that differ. If they are all equal, repeating the pattern
    // cannot give a sample a wrong one.
    findings.timingApproximated =
        std::adjacent_find(pattern.begin(), pattern.end(), std::not_equal_to<>()) != pattern.end();

    // The media data's box, now that its size is known.
    const std::uint64_t dataBytes = kept - span.start;
    Bytes mdat;
    // Both forms fill the 16 bytes exactly: an empty 'free' box and an 8-byte header, or one
    // header with a 64-bit size. Otherwise the chunk offsets already recorded would be off.
    if (dataBytes + 8 <= UINT32_MAX) {
        Put(mdat, 8, 4);
        Put(mdat, Type("free"), 4);
        Put(mdat, dataBytes + 8, 4);
        Put(mdat, Type("mdat"), 4);
    } else {
        Put(mdat, 1, 4);
        Put(mdat, Type("mdat"), 4);
        Put(mdat, dataBytes + 16, 8);
    }
    if (!out.PatchAt(mdatAt, mdat)) return cannotWrite();

    // One choice for both tracks: if either one's last offset needs 64 bits, both get 'co64'.
    const bool wideOffsets = std::max(video.lastOffset, audio.lastOffset) > UINT32_MAX;
    // ref.moov includes its own header, so outer[0] is the movie box and must be there.
    const auto outer = Children(ref.moov);
    const auto movie = Children(outer[0].data);
    const auto times = [&](const ReferenceTrack& r, std::uint64_t media) {
        return TimesOf(r, Children(Children(r.trak)[0].data), media, ref.movieScale);
    };
    const TrackTimes videoTimes = times(ref.video, video.samples * ref.video.sampleDuration);
    // An audio track without frames is not written; its empty times then leave the movie's
    // duration to the video.
    const bool withAudio = ref.audio && audio.samples > 0;
    const TrackTimes audioTimes =
        withAudio ? times(*ref.audio, audio.samples * ref.audio->sampleDuration) : TrackTimes{};
    Parts moov;
    for (const Child& c : movie) {
        if (c.type == Type("mvhd")) {
            moov.Add(WithDuration(c, std::max(videoTimes.shown, audioTimes.shown), 16, 24));
        } else if (c.type == Type("trak")) {
            // Tracks other than the reference's video and audio match neither comparison and are
            // dropped.
            if (Same(c.whole, ref.video.trak))
                moov.Add(TrackParts(ref.video, video, videoTimes, true, wideOffsets));
            else if (withAudio && Same(c.whole, ref.audio->trak))
                moov.Add(TrackParts(*ref.audio, audio, audioTimes, false, wideOffsets));
        } else if (c.type != Type("mvex")) {
            // 'mvex' is left out because it announces movie fragments, while here the tables
            // describe every sample.
            moov.Add(c.whole);
        }
    }
    Parts whole = BoxParts(Type("moov"), std::move(moov));
    // Reads the spools back, so `video` and `audio` must still be alive here.
    if (!Emit(out, whole)) return cannotWrite();

    findings.streams.push_back(TallyOf(riff::kVideoType, video));
    findings.streams.back().rule =
        ref.video.units.codec == NalCodec::kH264 ? KeyFrameRule::kH264 : KeyFrameRule::kHevc;
    if (withAudio) findings.streams.push_back(TallyOf(riff::kAudioType, audio));
    // A reason already taken from the reference is kept.
    if (ref.audio && !withAudio && findings.audioLeftOut.empty())
        findings.audioLeftOut = "no audio frames were found between the video samples";
    // Counts to the end of the input file, so whatever lies behind the last kept piece is
    // included.
    findings.tornBytes = input.Size() - kept;
    findings.outputBytes = out.Size();
    return {};
}

}  // namespace fennix::repair
