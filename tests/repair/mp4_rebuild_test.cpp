// The rebuild of a lost movie header from a reference, on images built here:
// NAL unit headers that real encoders rarely write (several slices a picture,
// delimiters, a slice naming an unknown parameter set), the ways a recording
// leaves its media data's box, references that cannot serve.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "repair/mp4_rebuild.h"
#include "repair/nal_units.h"
#include "streams/media_file.h"
#include "tests/streams/media_images.h"

namespace fennix::repair {
namespace {

using images::Be;
using images::Box;
using images::Bytes;
using images::Cat;
using images::FullBox;
using images::Text;

TEST(RebuildMp4, NalUnitsClassified) {
    // Both formats know only parameter set 0, so a slice that names another one must be turned
    // down.
    NalFormat h264;  // picture parameter set 0 only
    h264.pictureParameterSets = {0};
    NalFormat hevc = h264;
    hevc.codec = NalCodec::kHevc;
    const NalRole kStarts = NalRole::kStartsPicture, kGoesOn = NalRole::kContinues,
                  kNone = NalRole::kInvalid;
    // `head` is the start of a unit without its length. For H.264 0x65 0x88 0x80, the first byte
    // gives type 5, then the bits 1, 0001000 and 1 read as first macroblock 0, slice type 7 (I)
    // and parameter set 0. In 0x20 0x88 the first number is 00100, macroblock 3, so the slice
    // continues a picture.
    struct Case {
        const char* name;
        const NalFormat& format;
        Bytes head;
        NalRole role;
        bool picture, key;
    } cases[] = {
        {"IDR, first slice, I", h264, {0x65, 0x88, 0x80}, kStarts, true, true},
        {"IDR, a later slice", h264, {0x65, 0x20, 0x88}, kGoesOn, true, true},
        {"IDR holding a P slice", h264, {0x65, 0x9A}, kNone, false, false},
        {"IDR without nal_ref_idc", h264, {0x05, 0x88, 0x80}, kNone, false, false},
        {"P slice, first", h264, {0x41, 0x9A}, kStarts, true, false},
        {"a slice naming parameter set 1", h264, {0x41, 0x99, 0x00}, kNone, false, false},
        {"slice type past 9", h264, {0x41, 0x80, 0x20}, kNone, false, false},
        {"SEI", h264, {0x06, 0x05}, kStarts, false, false},
        {"SEI with nal_ref_idc", h264, {0x26, 0x05}, kNone, false, false},
        {"SPS", h264, {0x67, 0x64}, kStarts, false, false},
        {"SPS without nal_ref_idc", h264, {0x07, 0x64}, kNone, false, false},
        {"access unit delimiter", h264, {0x09, 0xF0}, kStarts, false, false},
        {"filler", h264, {0x0C, 0xFF}, kGoesOn, false, false},
        {"forbidden bit", h264, {0xE5, 0x88, 0x80}, kNone, false, false},
        {"type 0", h264, {0x00, 0x88}, kNone, false, false},
        {"HEVC's IDR under H.264", h264, {0x26, 0x01, 0xA0}, kNone, false, false},
        {"HEVC IDR_W_RADL, first", hevc, {0x26, 0x01, 0xA0}, kStarts, true, true},
        {"HEVC CRA", hevc, {0x2A, 0x01, 0xA0}, kStarts, true, true},
        {"HEVC TRAIL_R, first", hevc, {0x02, 0x01, 0xC0}, kStarts, true, false},
        {"HEVC TRAIL_R, a later segment", hevc, {0x02, 0x01, 0x40}, kGoesOn, true, false},
        {"HEVC IDR above sub-layer 0", hevc, {0x26, 0x02, 0xA0}, kNone, false, false},
        {"HEVC layer 1", hevc, {0x02, 0x09, 0xC0}, kNone, false, false},
        {"HEVC temporal id plus 1 of 0", hevc, {0x02, 0x00, 0xC0}, kNone, false, false},
        {"HEVC reserved IRAP 22", hevc, {0x2C, 0x01, 0xA0}, kNone, false, false},
        {"HEVC VPS", hevc, {0x40, 0x01}, kStarts, false, false},
        {"HEVC prefix SEI", hevc, {0x4E, 0x01}, kStarts, false, false},
        {"HEVC suffix SEI", hevc, {0x50, 0x01}, kGoesOn, false, false},
        {"HEVC unspecified 48", hevc, {0x60, 0x01}, kNone, false, false},
        {"H.264's IDR under HEVC", hevc, {0x65, 0x88, 0x80}, kNone, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NalKind kind = ClassifyNal(c.format, c.head);
        EXPECT_EQ(kind.role, c.role);
        // For an invalid unit the role is the whole answer; its other two fields are not checked.
        if (c.role == kNone) continue;
        EXPECT_EQ(kind.picture, c.picture);
        EXPECT_EQ(kind.key, c.key);
    }
}

// An avcC with one SPS and the PPS ids given (a PPS whose payload begins with ue(id)).
Bytes AvcC(int lengthBytes, std::initializer_list<Bytes> pictureSets = {{0x68, 0xCE}}) {
    // The list opens with a one-byte count, and each set follows behind a two-byte length. In the
    // default set the payload 0xCE starts with a 1 bit, which is id 0.
    Bytes sets = Be(pictureSets.size(), 1);
    for (const Bytes& pps : pictureSets) sets = Cat({sets, Be(pps.size(), 2), pps});
    // The low two bits of the fifth byte hold the length size minus one: 4 gives 0xFF and 2 gives
    // 0xFD. The low bits of 0xE1 announce one SPS, here 4 bytes long.
    return Cat({Be(0x0164001F, 4), Be(0xFCu | unsigned(lengthBytes - 1), 1), Be(0xE1, 1), Be(4, 2),
                Be(0x6764001F, 4), sets});
}

TEST(RebuildMp4, ConfigurationsRead) {
    NalFormat f;
    // The second set's payload 0x40 begins with the bits 010, which read as id 1.
    EXPECT_EQ(ReadNalFormat(NalCodec::kH264, AvcC(2, {{0x68, 0xCE}, {0x68, 0x40}}), f), "");
    EXPECT_EQ(f.lengthBytes, 2);
    EXPECT_EQ(f.pictureParameterSets, (std::vector<std::uint32_t>{0, 1}));
    // The field can express three-byte lengths, but the reader must refuse them and say so.
    EXPECT_NE(ReadNalFormat(NalCodec::kH264, AvcC(3), f).find("3-byte lengths"), std::string::npos);
    Bytes cut = AvcC(4);
    // One byte less leaves the last parameter set shorter than its stated length.
    cut.resize(cut.size() - 1);
    EXPECT_NE(ReadNalFormat(NalCodec::kH264, cut, f), "");
    // hvcC: 22 bytes of profile and sizes, then arrays of VPS, SPS, PPS (id 2: ue "011").
    const Bytes hvcC = Cat({Be(1, 1), Bytes(20, 0), Be(0x0F, 1), Be(3, 1), Be(0x20, 1), Be(1, 2),
                            Be(3, 2), Be(0x400101, 3), Be(0x21, 1), Be(1, 2), Be(3, 2),
                            Be(0x420101, 3), Be(0x22, 1), Be(1, 2), Be(3, 2), Be(0x440160, 3)});
    EXPECT_EQ(ReadNalFormat(NalCodec::kHevc, hvcC, f), "");
    // The low two bits of 0x0F are 3, so lengths take 4 bytes.
    EXPECT_EQ(f.lengthBytes, 4);
    // The same NalFormat served the H.264 reads above, so this also shows that the earlier ids 0
    // and 1 are replaced and not added to.
    EXPECT_EQ(f.pictureParameterSets, (std::vector<std::uint32_t>{2}));
}

// A reference's track, as a writer would lay out a complete file's.
struct RefTrack {
    std::string handler = "vide";
    Bytes entry = images::VisualEntry("avc1", 64, 48, Box("avcC", AvcC(4)));
    // One frame lasts 512 / 12800 s, which is 40 ms.
    std::uint32_t timescale = 12800, delta = 512, id = 1;
    std::uint32_t constantSize = 0;                      // stsz's one size, or
    std::vector<std::uint32_t> sizes = {900, 100, 100};  // each sample's
    std::vector<std::uint32_t> chunkSamples = {3};       // stsc's runs, one a chunk
    // Left empty, no stss box is written, which in MP4 means that every sample is a sync sample.
    std::vector<std::uint32_t> syncs;                    // stss, when given
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ctts;
};

Bytes RefTrak(const RefTrack& t) {
    // With a constant size the individual sizes go unused, so the number of samples is a fixed
    // 100.
    const std::uint32_t samples = t.constantSize != 0 ? 100 : std::uint32_t(t.sizes.size());
    Bytes sizes;
    for (const std::uint32_t s : t.sizes) sizes = Cat({sizes, Be(s, 4)});
    Bytes runs, offsets;
    // Each chunk gets a run of its own: {4, 8, 4} is written as (1, 4, 1), (2, 8, 1), (3, 4, 1),
    // meaning first chunk, samples per chunk and sample description. The offsets are placeholders,
    // as RefFile's media data is only 16 zero bytes; what the tests take from a reference is in
    // its tables.
    for (std::size_t i = 0; i < t.chunkSamples.size(); ++i) {
        runs = Cat({runs, Be(i + 1, 4), Be(t.chunkSamples[i], 4), Be(1, 4)});
        offsets = Cat({offsets, Be(48 + 1000 * i, 4)});
    }
    // A delta of 0 writes a time table without entries, which is how a test makes a reference that
    // shows no frame duration.
    Bytes table =
        Cat({FullBox("stsd", 0, Cat({Be(1, 4), t.entry})),
             t.delta != 0 ? FullBox("stts", 0, Cat({Be(1, 4), Be(samples, 4), Be(t.delta, 4)}))
                          : FullBox("stts", 0, Be(0, 4))});
    // ctts entries are runs of a sample count and an offset; without them the box is left out
    // altogether.
    if (!t.ctts.empty()) {
        Bytes entries;
        for (const auto& [n, v] : t.ctts) entries = Cat({entries, Be(n, 4), Be(v, 4)});
        table = Cat({table, FullBox("ctts", 0, Cat({Be(t.ctts.size(), 4), entries}))});
    }
    if (!t.syncs.empty()) {
        Bytes entries;
        for (const std::uint32_t s : t.syncs) entries = Cat({entries, Be(s, 4)});
        table = Cat({table, FullBox("stss", 0, Cat({Be(t.syncs.size(), 4), entries}))});
    }
    // The first number in stsz decides its form: a nonzero size applies to all samples and no list
    // follows, while 0 is followed by one size per sample.
    table = Cat({table, FullBox("stsc", 0, Cat({Be(t.chunkSamples.size(), 4), runs})),
                 FullBox("stsz", 0,
                         t.constantSize != 0 ? Cat({Be(t.constantSize, 4), Be(samples, 4)})
                                             : Cat({Be(0, 4), Be(samples, 4), sizes})),
                 FullBox("stco", 0, Cat({Be(t.chunkSamples.size(), 4), offsets}))});
    const Bytes tkhd =
        FullBox("tkhd", 0, Cat({Be(0, 8), Be(t.id, 4), Be(0, 4), Be(1, 4), Be(0, 60)}));
    // A single edit that starts at media time 0 at normal speed, so it shifts nothing.
    const Bytes edts =
        Box("edts", FullBox("elst", 0, Cat({Be(1, 4), Be(1, 4), Be(0, 4), Be(0x10000, 4)})));
    const Bytes mdhd =
        FullBox("mdhd", 0, Cat({Be(0, 8), Be(t.timescale, 4), Be(1, 4), Be(0x55C4, 2), Be(0, 2)}));
    const Bytes hdlr = FullBox("hdlr", 0, Cat({Be(0, 4), Text(t.handler), Be(0, 12), Text("H\0")}));
    const Bytes minf = Box("minf", Cat({FullBox("vmhd", 0, Be(0, 8)), Box("stbl", table)}));
    return Box("trak", Cat({tkhd, edts, Box("mdia", Cat({mdhd, hdlr, minf}))}));
}

Bytes RefFile(const std::vector<RefTrack>& tracks) {
    Bytes movie = FullBox("mvhd", 0, Cat({Be(0, 8), Be(1000, 4), Be(1, 4), Be(0, 80)}));
    for (const RefTrack& t : tracks) movie = Cat({movie, RefTrak(t)});
    return Cat({images::Ftyp(), Box("moov", movie), Box("mdat", Bytes(16, 0))});
}

// One sample here is one PCM frame: a mono 16-bit frame takes 2 bytes and lasts one tick of the
// 16000 Hz timescale. The id is 2 so that it can stand beside a default video track, which has 1.
RefTrack PcmTrack(std::vector<std::uint32_t> chunks = {4, 8, 4}) {
    RefTrack a;
    a.handler = "soun";
    a.entry = images::AudioEntry("sowt", 1, 16000);
    a.timescale = 16000;
    a.delta = 1;
    a.id = 2;
    a.constantSize = 2;
    a.chunkSamples = std::move(chunks);
    return a;
}

// The name is what the refusal messages quote, so the expected texts depend on it.
RepairResult Read(const Bytes& file, Reference& r) {
    MemoryInput input(file);
    return ReadReference(input, "good.mp4", r);
}

TEST(RebuildMp4, ReferencesThatCannotServeAreRefused) {
    // Each track differs from a usable one in a single property, so that the message can be traced
    // to that property.
    RefTrack mpeg4;
    mpeg4.entry = images::VisualEntry("mp4v", 64, 48);
    RefTrack threeByte;
    threeByte.entry = images::VisualEntry("avc1", 64, 48, Box("avcC", AvcC(3)));
    RefTrack noDuration;
    noDuration.delta = 0;
    RefTrack second;
    second.id = 2;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"no movie header", Cat({images::Ftyp(), Box("mdat", Bytes(64, 0))}),
         "the reference good.mp4 has no whole movie header ('moov')"},
        {"MPEG-4 Part 2 video", RefFile({mpeg4}), "the reference good.mp4's video is 'mp4v'"},
        {"audio only", RefFile({PcmTrack()}), "the reference good.mp4 has no video track"},
        {"two video tracks", RefFile({RefTrack{}, second}), "has 2 video tracks"},
        {"3-byte unit lengths", RefFile({threeByte}), "track 1: its avcC gives NAL units 3-byte"},
        {"no frame duration", RefFile({noDuration}), "'s video shows no frame duration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reference r;
        const RepairResult result = Read(c.file, r);
        EXPECT_EQ(result.Kind(), Outcome::kCannotRepair);
        // The expected texts are fragments, so a message may say more around them.
        EXPECT_NE(result.Message().find(c.message), std::string::npos) << result.Message();
    }
    Reference r;
    ASSERT_EQ(Read(RefFile({RefTrack{}, PcmTrack()}), r).Kind(), Outcome::kWritten);
    ASSERT_TRUE(r.audio.has_value());
    EXPECT_EQ(r.audio->frameBytes, 2u);
    // Chunks of 4, 8 and 4 frames have to come out as 4 and 8.
    EXPECT_EQ(r.audio->chunkFrames, (std::vector<std::uint32_t>{4, 8}));
    RefTrack aac = PcmTrack();
    aac.constantSize = 0;
    aac.sizes = {300, 301, 299};
    // Sound that cannot be described by one frame size does not make the reference useless:
    // reading succeeds, the audio stays empty and the reason goes to audioLeftOut. As `r` held PCM
    // audio from the read above, this also checks that it is cleared.
    ASSERT_EQ(Read(RefFile({RefTrack{}, aac}), r).Kind(), Outcome::kWritten);
    EXPECT_FALSE(r.audio.has_value());
    EXPECT_NE(r.audioLeftOut.find("vary in size"), std::string::npos);
}

// --- A recording ----------------------------------------------------------

Bytes Unit(const Bytes& head, std::size_t filler) {
    const Bytes unit = Cat({head, Bytes(filler, 0x11)});
    // The 4-byte length matches AvcC(4) in the default reference and does not count itself:
    // Unit(kP, 50) states 52 and takes 56 bytes.
    return Cat({Be(unit.size(), 4), unit});
}

// kIdrLater starts at macroblock 3, so it belongs to the picture kIdr began. The slices name
// parameter set 0, the one the default reference has.
const Bytes kSps = {0x67, 0x64, 0x00, 0x1F}, kPps = {0x68, 0xCE}, kSei = {0x06, 0x05, 0x80},
            kAud = {0x09, 0xF0}, kIdr = {0x65, 0x88, 0x80}, kIdrLater = {0x65, 0x20, 0x88},
            kP = {0x41, 0x9A};

struct Sample {
    bool video = true;
    Bytes bytes;
    bool key = false;
};

// Six whole video samples (key frames first and fourth), chunks of 8, 4 and 8
// PCM frames between them, and a seventh video sample cut after 10 bytes.
std::vector<Sample> Recording() {
    Bytes cut = Unit(kP, 50);
    // What remains is the 4-byte length, which still promises 52 bytes, and 6 bytes of the unit.
    cut.resize(10);
    // The first sample packs parameter sets, SEI and two slices into one picture, and the third
    // begins with a delimiter, so a rebuild has to group units by picture and not make a sample of
    // each.
    return {
        {true,
         Cat({Unit(kSps, 0), Unit(kPps, 0), Unit(kSei, 0), Unit(kIdr, 20), Unit(kIdrLater, 10)}),
         true},
        {true, Unit(kP, 30)},
        {true, Cat({Unit(kAud, 0), Unit(kP, 25)})},
        {false, Bytes(16, 0xFF)},
        {true, Unit(kIdr, 40), true},
        {true, Unit(kP, 15)},
        {false, Bytes(8, 0xFF)},
        {true, Unit(kP, 22)},
        {false, Bytes(16, 0xFF)},
        {true, cut},
    };
}

Bytes MediaOf(const std::vector<Sample>& samples) {
    Bytes media;
    // The pieces are joined without marks or padding, so the borders between video and sound have
    // to be found from the bytes themselves.
    for (const Sample& s : samples) media = Cat({media, s.bytes});
    return media;
}

// A box's children by type, the first of each.
std::map<std::string, Bytes> Kids(const Bytes& body, std::vector<Bytes>* traks = nullptr) {
    std::map<std::string, Bytes> out;
    for (std::size_t at = 0; at + 8 <= body.size();) {
        std::size_t size = std::size_t(body[at]) << 24 | std::size_t(body[at + 1]) << 16 |
                           std::size_t(body[at + 2]) << 8 | body[at + 3];
        const std::string type(body.begin() + std::ptrdiff_t(at + 4),
                               body.begin() + std::ptrdiff_t(at + 8));
        std::size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | body[at + 8 + std::size_t(i)];
            header = 16;
        }
        // Stops at a box that is smaller than its header or longer than what is left. This keeps
        // the copy below within `body` and makes every round move forward; a size of 0 ends the
        // walk here too.
        if (size < header || size > body.size() - at) break;
        const Bytes inner(body.begin() + std::ptrdiff_t(at + header),
                          body.begin() + std::ptrdiff_t(at + size));
        if (traks != nullptr && type == "trak") traks->push_back(inner);
        // emplace leaves an existing entry alone, so the first box of a type wins. That is why
        // tracks, which repeat, are also gathered in `traks`.
        out.emplace(type, inner);
        at += size;
    }
    return out;
}

std::uint64_t U32(const Bytes& b, std::size_t at) {
    return std::uint64_t(b[at]) << 24 | std::uint64_t(b[at + 1]) << 16 |
           std::uint64_t(b[at + 2]) << 8 | b[at + 3];
}

// One track of the copy, as its tables give it.
struct CopyTrack {
    std::string handler;
    std::vector<Bytes> samples;
    std::vector<std::uint64_t> keys, offsets;  // stss; ctts, one a sample
    bool hasKeys = false;
    std::uint64_t mediaDuration = 0;
};

std::vector<CopyTrack> TracksOf(const Bytes& copy) {
    std::vector<CopyTrack> out;
    std::vector<Bytes> traks;
    Kids(Kids(copy)["moov"], &traks);
    for (const Bytes& trak : traks) {
        CopyTrack t;
        auto mdia = Kids(Kids(trak)["mdia"]);
        // The handler type follows 4 bytes of version and flags and 4 reserved bytes.
        t.handler = std::string(mdia["hdlr"].begin() + 8, mdia["hdlr"].begin() + 12);
        // In a version 0 mdhd the duration comes after version and flags, two times and the
        // timescale, 4 bytes each.
        t.mediaDuration = U32(mdia["mdhd"], 16);
        auto stbl = Kids(Kids(mdia["minf"])["stbl"]);
        const Bytes &stsz = stbl["stsz"], &stsc = stbl["stsc"], &stco = stbl["stco"];
        // A nonzero `constant` is the size of every sample; otherwise the sizes are listed from
        // byte 12 on.
        const std::uint64_t constant = U32(stsz, 4), count = U32(stsz, 8);
        std::uint64_t sample = 0;
        // Walks the chunks in order, numbered from 1 as in stsc. An stsc run holds until the next
        // run's first chunk, so `run` moves on only when that chunk is reached.
        for (std::uint64_t c = 1, run = 0; c <= U32(stco, 4); ++c) {
            while (run + 1 < U32(stsc, 4) && U32(stsc, std::size_t(8 + 12 * (run + 1))) <= c) ++run;
            std::uint64_t at = U32(stco, std::size_t(8 + 4 * (c - 1)));
            // The test against `count` ends a chunk early when stsc promises more samples than
            // stsz has.
            for (std::uint64_t k = 0; k < U32(stsc, std::size_t(12 + 12 * run)) && sample < count;
                 ++k, ++sample) {
                const std::uint64_t size =
                    constant != 0 ? constant : U32(stsz, std::size_t(12 + 4 * sample));
                // A sample outside the file makes the result empty, so the caller's check of the
                // track count fails.
                if (at + size > copy.size()) return {};
                t.samples.emplace_back(copy.begin() + std::ptrdiff_t(at),
                                       copy.begin() + std::ptrdiff_t(at + size));
                at += size;
            }
        }
        // Catches the opposite mismatch, where the chunks run out before all the counted samples
        // are placed.
        EXPECT_EQ(sample, count) << "stsc holds fewer samples than stsz counts";
        if (stbl.count("stss") != 0) {
            t.hasKeys = true;
            for (std::uint64_t i = 0; i < U32(stbl["stss"], 4); ++i)
                t.keys.push_back(U32(stbl["stss"], std::size_t(8 + 4 * i)));
        }
        // Spreads the runs out to one value per sample: (1, 1024), (2, 512) becomes 1024, 512,
        // 512.
        if (stbl.count("ctts") != 0) {
            const Bytes& ctts = stbl["ctts"];
            for (std::uint64_t i = 0; i < U32(ctts, 4); ++i)
                t.offsets.insert(t.offsets.end(), U32(ctts, std::size_t(8 + 8 * i)),
                                 U32(ctts, std::size_t(12 + 8 * i)));
        }
        out.push_back(t);
    }
    return out;
}

// Rebuilds `file` with `reference` into memory: the outcome and the copy.
RepairResult Rebuild(const Bytes& file, const Bytes& reference, Bytes& copy, Findings& findings) {
    // The steps depend on each other: the examination fills the plan, the plan locates the media
    // data, and that span is checked against the reference before anything is written.
    MemoryInput input(file);
    Mp4Plan plan;
    (void)ExamineMp4(input, plan);
    EXPECT_TRUE(plan.movieMissing);
    Reference r;
    // A refusal, here or from the fit check below, is handed back as it is, and `copy` and
    // `findings` stay as the caller passed them.
    if (const RepairResult read = Read(reference, r); !read) return read;
    const MediaSpan span = FindMediaData(input, plan);
    if (const RepairResult fits = CheckFitsReference(input, span, r, "good.mp4"); !fits)
        return fits;
    MemoryOutput out;
    const RepairResult written = WriteRebuilt(input, span, r, out, findings);
    copy = out.Bytes();
    return written;
}

TEST(RebuildMp4, SamplesFoundWhereverTheRecordingLeftItsData) {
    const std::vector<Sample> recording = Recording();
    const Bytes media = MediaOf(recording);
    // The media bytes are the same throughout and only the box before them differs. A size of 0
    // means that the box reaches to the end of the file, and an empty mdat states 8 bytes although
    // the data follows it.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"mdat whole, the movie header cut off", Cat({images::Ftyp(), Box("mdat", media)})},
        {"mdat of size 0", Cat({images::Ftyp(), Be(0, 4), Text("mdat"), media})},
        {"mdat of 64-bit size 0", Cat({images::Ftyp(), Be(1, 4), Text("mdat"), Be(0, 8), media})},
        {"mdat's size never past its header", Cat({images::Ftyp(), Box("mdat", {}), media})},
        {"no mdat: the data after the leading boxes",
         Cat({images::Ftyp(), Box("free", {}), media})},
    };
    const Bytes reference = RefFile({RefTrack{}, PcmTrack()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy;
        Findings findings;
        ASSERT_EQ(Rebuild(c.file, reference, copy, findings).Kind(), Outcome::kWritten);
        const auto tracks = TracksOf(copy);
        ASSERT_EQ(tracks.size(), 2u);
        std::vector<Bytes> video, audio;
        for (const Sample& s : recording) {
            // The last sample is the cut one. It is recognised by its address, because the rebuild
            // must drop it.
            if (s.video && &s != &recording.back()) video.push_back(s.bytes);
            // Sound is compared frame by frame, so each chunk is split into 2-byte samples.
            for (std::size_t i = 0; !s.video && i < s.bytes.size(); i += 2)
                audio.emplace_back(s.bytes.begin() + std::ptrdiff_t(i),
                                   s.bytes.begin() + std::ptrdiff_t(i + 2));
        }
        EXPECT_EQ(tracks[0].handler, "vide");
        EXPECT_EQ(tracks[0].samples, video);
        // Sync samples are numbered from 1 and count video alone, so the sound chunk before the
        // second key frame does not shift its number.
        EXPECT_EQ(tracks[0].keys, (std::vector<std::uint64_t>{1, 4}));
        // Six whole pictures, each given the reference's 512 ticks.
        EXPECT_EQ(tracks[0].mediaDuration, 6u * 512);
        // The reference has no ctts, so the copy must not gain one.
        EXPECT_TRUE(tracks[0].offsets.empty());
        EXPECT_EQ(tracks[1].handler, "soun");
        EXPECT_EQ(tracks[1].samples, audio);
        // The chunks of 16, 8 and 16 bytes hold 40 bytes, which is 20 frames of one tick each.
        EXPECT_EQ(tracks[1].mediaDuration, 20u);
        // Exactly the cut sample; the sound right before it is whole and is kept.
        EXPECT_EQ(findings.tornBytes, 10u);
        EXPECT_FALSE(findings.timingApproximated);
        EXPECT_EQ(findings.audioLeftOut, "");
        MediaFile mp4;
        ASSERT_EQ(mp4.OpenBytes(copy), ReadStatus::kOk);
        EXPECT_FALSE(mp4.Health().cutShort);
    }
}

TEST(RebuildMp4, AudioOfVaryingFramesPassedOver) {
    RefTrack aac = PcmTrack();
    aac.constantSize = 0;
    aac.sizes = {300, 301, 299};
    // The reference's B-frames: two samples from its key frame on.
    RefTrack video;
    video.sizes = {900, 100, 100, 900};
    video.chunkSamples = {4};
    // Samples 1 and 3 are key frames, so the pattern is the offsets of samples 1 and 2, 1024 and
    // 512. The zeros of samples 3 and 4 do not turn up in the result.
    video.syncs = {1, 3};
    video.ctts = {{1, 1024}, {1, 512}, {2, 0}};
    const std::vector<Sample> recording = Recording();
    Bytes copy;
    Findings findings;
    ASSERT_EQ(Rebuild(Cat({images::Ftyp(), Box("mdat", MediaOf(recording))}), RefFile({video, aac}),
                      copy, findings)
                  .Kind(),
              Outcome::kWritten);
    const auto tracks = TracksOf(copy);
    // The sound cannot be rebuilt, so the copy holds the video track alone.
    ASSERT_EQ(tracks.size(), 1u);
    std::vector<Bytes> samples;
    for (const Sample& s : recording)
        if (s.video && &s != &recording.back()) samples.push_back(s.bytes);
    EXPECT_EQ(tracks[0].samples, samples);
    // By the distance from the last key frame; past the pattern, its part after the key frame.
    EXPECT_EQ(tracks[0].offsets, (std::vector<std::uint64_t>{1024, 512, 512, 1024, 512, 512}));
    EXPECT_TRUE(findings.timingApproximated);
    EXPECT_NE(findings.audioLeftOut.find("vary in size"), std::string::npos);
    // The sound between video samples, 16 + 8 bytes, is skipped to reach the next picture.
    EXPECT_EQ(findings.bytesPassedOver, 24u);
    // No whole picture follows the last 16 bytes of sound, so they count as torn together with the
    // 10 bytes of the cut sample.
    EXPECT_EQ(findings.tornBytes, 26u);  // the last audio and the cut sample
}

TEST(RebuildMp4, DataThatDoesNotFitTheReferenceIsRefused) {
    const Bytes hevcIdr = {0x26, 0x01, 0xA0};
    // Why each one fails: the HEVC unit's first byte, 0x40, is type 0 in H.264. The slice 0x88
    // 0x40 names parameter set 1, which the reference lacks. The two-byte length 0x0014 runs into
    // the unit when read as four bytes, giving 0x00146588, far more than the data holds. The last
    // case has valid units and fails only for its opening P picture.
    struct Case {
        const char* name;
        Bytes media;
        const char* message;
    } cases[] = {
        {"HEVC units", Cat({Unit({0x40, 0x01}, 4), Unit(hevcIdr, 30), Unit({0x02, 0x01, 0xC0}, 9)}),
         "does not begin with H.264 video as the reference good.mp4 describes it"},
        {"slices naming an unknown parameter set", Cat({Unit({0x65, 0x88, 0x40}, 30)}),
         "does not begin with H.264 video"},
        {"two-byte lengths", Cat({Bytes{0x00, 0x14}, kIdr, Bytes(17, 0x11)}),
         "does not begin with H.264 video"},
        {"a P picture first", Cat({Unit(kP, 30), Unit(kIdr, 10)}),
         "(its first picture is no key frame)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy;
        Findings findings;
        const RepairResult r = Rebuild(Cat({images::Ftyp(), Box("mdat", c.media)}),
                                       RefFile({RefTrack{}}), copy, findings);
        // The refusal must come from comparing data and reference, as the default RefTrack alone
        // is a usable reference.
        EXPECT_EQ(r.Kind(), Outcome::kCannotRepair);
        EXPECT_NE(r.Message().find(c.message), std::string::npos) << r.Message();
    }
}

}  // namespace
}  // namespace fennix::repair
