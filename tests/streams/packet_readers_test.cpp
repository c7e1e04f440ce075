// The MPEG-TS, MPEG-PS, ASF, FLV and Ogg readers over images built by hand:
// the decisions real writers never take (descriptors, registrations, M2TS's
// prefix, sub-stream kinds, header forms, granule encodings) and what each
// refuses, with the check and its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/asf_header.h"
#include "streams/byte_source.h"
#include "streams/container_header.h"
#include "streams/flv_header.h"
#include "streams/ogg_header.h"
#include "streams/ps_header.h"
#include "streams/stream_table.h"
#include "streams/ts_header.h"
#include "tests/support/bytes.h"

namespace fennix {
namespace {

using testing::Bytes;
using testing::Cat;

// Copies the characters with no terminator and no length, so a caller whose format needs either
// adds it.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Writes the low `n` bytes of `v`, highest first, and drops the bits above them: Be(0x1234, 3)
// gives 00 12 34. With `n` of 0 the result is empty.
Bytes Be(std::uint64_t v, int n) {
    Bytes b;
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}
// The mirror of Be for ASF and Ogg fields, lowest byte first: Le(0x0161, 2) gives 61 01.
Bytes Le(std::uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}

// The outcome of one reader run on its own: what it returned and the header it filled, kept
// together so that a refusal's text can be printed by any failing check.
struct Opened {
    ReadStatus status;
    MediaHeader header;
    std::string Reason() const { return header.refusal.Text(); }
    // The stream index is checked by at(), but the track is dereferenced as it is, so this serves
    // only streams for which the reader has set one.
    const TrackInfo& Track(std::size_t i) const { return *header.streams.at(i).track; }
};

// Calls the given reader directly, with no recognition step before it, so a test sees that
// reader's own refusal. The source ends with this call, while the header is examined afterwards.
template <typename Parse>
Opened Read(const Bytes& bytes, Parse parse) {
    MemorySource source(bytes);
    // Value-initialised, so that the status holds a definite value before the reader's result
    // replaces it.
    Opened o{};
    o.status = parse(source, o.header);
    return o;
}

// ---- MPEG-TS

// One 188-byte packet of `pid` whose payload starts a section or unit; `cc` its counter.
Bytes TsPacket(unsigned pid, const Bytes& payload, unsigned cc = 0, bool start = true) {
    // The 0xFF fill pads whatever the payload leaves of the packet; after a section, 0xFF bytes
    // are stuffing.
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    // 0x40 marks the start of a section or unit, and the low five bits take the top of the 13-bit
    // PID: PID 0x1000 with a start gives 0x50 0x00. A PID above 0x1FFF would spill into the flags.
    p[1] = std::uint8_t((start ? 0x40 : 0) | (pid >> 8));
    p[2] = std::uint8_t(pid);
    // 0x10 says payload only, with no adaptation field; the counter has four bits and so wraps
    // after 15.
    p[3] = std::uint8_t(0x10 | (cc & 15));
    // At most 184 bytes fit after the 4-byte header. A longer payload is cut without notice, so a
    // table built for these tests has to fit one packet.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 184), p.begin() + 4);
    return p;
}

// A section: table id, 12-bit length, then `body` and a CRC's 4 bytes.
Bytes Section(std::uint8_t table, const Bytes& body) {
    // The length counts what follows the length field, the CRC included. Pat's body of 9 bytes
    // gives 13, written as B0 0D. The CRC itself is four zero bytes, not a computed value.
    const std::size_t length = body.size() + 4;
    // The leading 0x00 is the pointer field that precedes a section in a packet's payload: the
    // section starts at the very next byte.
    return Cat({{0x00, table, std::uint8_t(0xB0 | (length >> 8)), std::uint8_t(length)},
                body,
                Bytes(4, 0)});
}

// One program, number 1, whose map is on `pmtPid`. The 0xE000 sets the three reserved bits above
// the 13-bit PID, and 0xC1 marks version 0 as the current one.
Bytes Pat(unsigned pmtPid) {
    return Section(0x00, Cat({Be(1, 2), {0xC1, 0, 0}, Be(1, 2), Be(0xE000 | pmtPid, 2)}));
}

// One entry of the PMT's stream loop. The descriptors are raw bytes, tag and length included, so a
// case can also hold a malformed one.
struct Es {
    std::uint8_t type;
    unsigned pid;
    Bytes descriptors;
};

// Builds the map with PID 0x100 as its PCR PID, which PcrPacket's callers rely on.
// `infoLengthExtra` is added to the declared descriptor length of each stream but adds no bytes,
// which makes the loop claim more than the section holds.
Bytes Pmt(const std::vector<Es>& streams, const Bytes& programInfo = {},
          std::size_t infoLengthExtra = 0) {
    Bytes body = Cat({Be(1, 2),
                      {0xC1, 0, 0},
                      Be(0xE000 | 0x100, 2),
                      Be(0xF000 | programInfo.size(), 2),
                      programInfo});
    // Each entry is the type, the PID and a 12-bit length, 5 bytes in all, followed by the
    // descriptors that this length counts.
    for (const Es& e : streams)
        body = Cat({body,
                    {e.type},
                    Be(0xE000 | e.pid, 2),
                    Be(0xF000 | (e.descriptors.size() + infoLengthExtra), 2),
                    e.descriptors});
    return Section(0x02, body);
}

// Two packets are the whole file: the PAT on PID 0, then the PMT on PID 0x1000, which therefore
// starts at byte 188. With `m2ts` each packet gets a 4-byte prefix, so the sync bytes lie 192
// apart, at 4 and 196.
Bytes Ts(const Bytes& pmt, bool m2ts = false) {
    Bytes out;
    for (const Bytes& p : {TsPacket(0, Pat(0x1000)), TsPacket(0x1000, pmt)}) {
        if (m2ts) out = Cat({out, Bytes(4, 0x12)});
        out = Cat({out, p});
    }
    return out;
}

// Tag 5 with a fixed length of 4, so `id` must have exactly four characters or the descriptor loop
// would no longer add up.
Bytes Registration(const std::string& id) {
    return Cat({{0x05, 4}, Text(id)});
}

// Each case is a map with a single stream. A private type such as 0x06 says nothing by itself: its
// descriptors decide the kind and become the sub-code. Types 0x80 and 0x90 are read as Blu-ray's
// only under an HDMV registration in the program's own descriptors, and otherwise stay "data".
TEST(MpegTsReader, StreamTypesAndDescriptorsNameTheCodec) {
    const struct {
        std::string name;
        Es es;
        Bytes programInfo;
        bool m2ts;
        std::string type, handler, subCode, language;
    } cases[] = {
        {"h264", {0x1B, 0x101, {}}, {}, false, "vids", "0x1B", "", ""},
        {"ac-3 by its descriptor",
         {0x06, 0x102, {0x6A, 1, 0}},
         {},
         false,
         "auds",
         "0x06",
         "0x6A",
         ""},
        {"opus by its registration",
         {0x06, 0x102, Registration("Opus")},
         {},
         false,
         "auds",
         "0x06",
         "Opus",
         ""},
        {"dvb subtitles with their language",
         {0x06, 0x103, Cat({{0x59, 8}, Text("fra"), {0x10, 0, 1, 0, 1}})},
         {},
         false,
         "txts",
         "0x06",
         "0x59",
         "fra"},
        {"a private type without descriptors",
         {0x06, 0x104, {}},
         {},
         false,
         "data",
         "0x06",
         "",
         ""},
        {"iso 639 language",
         {0x0F, 0x105, Cat({{0x0A, 4}, Text("deu"), {0}})},
         {},
         false,
         "auds",
         "0x0F",
         "",
         "deu"},
        {"blu-ray lpcm in m2ts",
         {0x80, 0x1100, {}},
         Registration("HDMV"),
         true,
         "auds",
         "0x80",
         "HDMV",
         ""},
        {"blu-ray pgs", {0x90, 0x1200, {}}, Registration("HDMV"), true, "txts", "0x90", "HDMV", ""},
        {"0x80 outside blu-ray", {0x80, 0x1100, {}}, {}, false, "data", "0x80", "", ""},
        {"0x90 outside blu-ray", {0x90, 0x1200, {}}, {}, false, "data", "0x90", "", ""},
        {"teletext with its language",
         {0x06, 0x106, Cat({{0x56, 5}, Text("ita"), {0x09, 0x88}})},
         {},
         false,
         "txts",
         "0x06",
         "0x56",
         "ita"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o = Read(Ts(Pmt({c.es}, c.programInfo), c.m2ts), ParseMpegTsHeader);
        ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
        ASSERT_EQ(o.header.streams.size(), 1u);
        const StreamInfo& s = o.header.streams[0];
        // The kind may be held as text in the track or as a code in the stream; the text wins when
        // it is set, and CodeText makes the other form comparable.
        EXPECT_EQ(c.type, s.track->typeCode.empty() ? CodeText(s.fccType) : s.track->typeCode);
        EXPECT_EQ(o.Track(0).codec, c.handler);
        EXPECT_EQ(o.Track(0).subCode, c.subCode);
        EXPECT_EQ(o.Track(0).language, c.language);
        EXPECT_EQ(o.Track(0).trackId, c.es.pid);
        // A file that ends right after its tables, on a packet boundary, is not counted as cut,
        // for 188-byte and 192-byte packets alike.
        EXPECT_FALSE(o.header.health.cutShort);
    }
}

TEST(MpegTsReader, RefusalsNameTheCheckAndItsOffset) {
    Bytes longAdaptation = TsPacket(0, Pat(0x1000));
    longAdaptation[3] = 0x30;  // adaptation field and payload
    // The 4-byte header, the length byte and 183 more fill all 188 bytes and leave none for the
    // payload that 0x30 promises; 182 is the most such a field can take.
    longAdaptation[4] = 183;
    // Offsets are those of the packet that holds the fault, so errors inside the PMT give 188 and
    // not the place of the entry. In the last case the length bytes B3 FF give 0x3FF, or 1023,
    // just over the limit of 1021. Cases with one bad packet append a second one so that the sync
    // byte repeats.
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"no sync", Bytes(600, 0), "no packet sync in the first 1024 bytes at byte 0"},
        {"adaptation field", Cat({longAdaptation, TsPacket(0x1000, {})}),
         "adaptation field longer than its packet at byte 0"},
        {"stream info past the map", Ts(Pmt({{0x1B, 0x101, {}}}, {}, 40)),
         "stream info overruns the PMT at byte 188"},
        {"descriptor past its loop", Ts(Pmt({{0x06, 0x101, {0x6A, 9}}})),
         "descriptor overruns its loop in the PMT at byte 188"},
        {"section length", Cat({TsPacket(0, {0x00, 0x00, 0xB3, 0xFF}), TsPacket(0x1000, {})}),
         "table section longer than 1021 bytes at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o = Read(c.bytes, ParseMpegTsHeader);
        EXPECT_EQ(o.status, ReadStatus::kRefused);
        EXPECT_EQ(o.Reason(), c.reason);
        // A refusal leaves no streams behind, even where the fault lies in the stream loop itself.
        EXPECT_TRUE(o.header.streams.empty());
    }
}

// A PES packet of `pid` with a PCR in its adaptation field, counter `cc`.
Bytes PcrPacket(unsigned pid, std::uint64_t pcr, unsigned cc) {
    // 0x30 announces both adaptation field and payload; the field is 7 bytes long, a flags byte
    // with the PCR bit (0x10) and the 6 bytes of the PCR. `cc` is not masked here, so it must stay
    // below 16.
    Bytes p = {0x47, std::uint8_t(pid >> 8), std::uint8_t(pid), std::uint8_t(0x30 | cc), 7, 0x10};
    // The 33-bit base is split: its upper 32 bits fill four bytes and its lowest bit tops the
    // fifth. 0x7E sets the six reserved bits, and the 9-bit extension stays zero.
    p = Cat({p, Be(pcr >> 1, 4), {std::uint8_t((pcr & 1) << 7 | 0x7E), 0}});
    p.resize(188, 0xFF);
    return p;
}

// Covers what the reader learns from packets after the tables: the duration from the first and
// last PCR, lost packets from the counters, and a cut end from the packet size.
TEST(MpegTsReader, DurationFromThePcrsAndLostPacketsCounted) {
    // The PMT names PID 0x100 as the PCR PID; the last PCR wraps past 2^33.
    const Bytes head = Ts(Pmt({{0x1B, 0x100, {}}}));
    // Half a second before the 33-bit counter wraps. The span is then 45000 ticks up to the wrap
    // and 135000 after it, 180000 in all; a plain subtraction of last and first would not give
    // that without the wrap.
    const std::uint64_t first = (std::uint64_t{1} << 33) - 45000;
    const Bytes whole = Cat(
        {head, PcrPacket(0x100, first, 0), PcrPacket(0x100, 0, 1), PcrPacket(0x100, 135000, 2)});
    const Opened o = Read(whole, ParseMpegTsHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    EXPECT_EQ(o.header.streams[0].length, 180000u);  // 2 s of 90 kHz ticks
    EXPECT_EQ(o.header.health.continuityErrors, 0u);
    // The counter goes from 0 to 2, so the packet numbered 1 is missing.
    const Bytes skipped = Cat({head, PcrPacket(0x100, 0, 0), PcrPacket(0x100, 90000, 2)});
    EXPECT_EQ(Read(skipped, ParseMpegTsHeader).header.health.continuityErrors, 1u);
    // A counter repeated once is a duplicate packet, which the standard allows.
    const Bytes twice = Cat({head, PcrPacket(0x100, 0, 0), PcrPacket(0x100, 0, 0)});
    EXPECT_EQ(Read(twice, ParseMpegTsHeader).header.health.continuityErrors, 0u);
    // Cut inside the last packet: the packet grid of the start says how much is missing.
    Bytes cut = whole;
    // Leaves 100 of the last packet's 188 bytes. The file has 852 bytes, four packets and a part;
    // rounded up to five packets that is 940, the size of `whole`.
    cut.resize(cut.size() - 88);
    const Opened c = Read(cut, ParseMpegTsHeader);
    EXPECT_TRUE(c.header.health.cutShort);
    EXPECT_EQ(c.header.health.declaredSize, whole.size());
}

// ---- MPEG-PS

Bytes Pack(std::uint64_t scr) {
    // MPEG-2: '01', SCR in 3+15+15 bits between marker bits, 9 bits of extension, mux rate,
    // stuffing 0.
    return Cat(
        {{0, 0, 1, 0xBA},
         {std::uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)), std::uint8_t(scr >> 20),
          std::uint8_t(((scr >> 12) & 0xF8) | 4 | ((scr >> 13) & 3)), std::uint8_t(scr >> 5),
          std::uint8_t(((scr << 3) & 0xF8) | 4), 1, 0x01, 0x89, 0xC3, 0xF8}});
}

// One packet with the given stream id. The 16-bit length counts the three header bytes and the
// data but not the six bytes before them, so 4 bytes of audio give 7.
Bytes Pes(std::uint8_t id, const Bytes& data) {
    const Bytes header = {0x80, 0x00, 0x00};  // MPEG-2 form, no timestamps
    return Cat({{0, 0, 1, id}, Be(header.size() + data.size(), 2), header, data});
}

// Two streams are typed by the stream map, and two share the id 0xBD and are told apart by the
// first byte of their data. The map does not list the latter, so they can be found only from their
// packets.
TEST(MpegPsReader, SubStreamsOfPrivateStream1AndTheStreamMap) {
    // LPCM: sub-stream, frames, 2 pointer, emphasis, then 24 bits, 96 kHz, 2 channels.
    const Bytes lpcm = Pes(0xBD, {0xA1, 1, 0, 4, 0, 0x91, 0x80});
    const Bytes subpicture = Pes(0xBD, {0x21, 0, 0});
    // The map's length of 18 is 2 bytes of version and marker, two length fields of 2 bytes each,
    // 8 bytes of entries and 4 of CRC. Each entry is a stream type, a stream id and an empty
    // descriptor length.
    const Bytes map = Cat({{0, 0, 1, 0xBC},
                           Be(18, 2),
                           {0x80, 0x01},
                           Be(0, 2),
                           Be(8, 2),
                           {0x1B, 0xE0},
                           Be(0, 2),
                           {0x0F, 0xC0},
                           Be(0, 2),
                           Bytes(4, 0)});
    // The first and last packs frame the streams: their clock values, 0 and 270000, are what the
    // duration is taken from, so the closing pack is needed though no data follows it.
    const Bytes file =
        Cat({Pack(0), map, Pes(0xE0, {0, 0, 1, 9}), Pes(0xC0, {0xFF, 0xF1, 0x50, 0x80}), lpcm,
             subpicture, Pack(90000 * 3)});
    const Opened o = Read(file, ParseMpegPsHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    ASSERT_EQ(o.header.streams.size(), 4u);
    EXPECT_EQ(o.Track(0).codec, "0x1B");  // the map's stream type, over the stream id
    EXPECT_EQ(o.Track(1).codec, "0x0F");
    // The id alone would not name this stream, since the subpicture has the same 0xBD; the
    // sub-stream number is therefore part of the code.
    EXPECT_EQ(o.Track(2).codec, "0xBD/0xA1");
    EXPECT_EQ(o.Track(2).subCode, "LPCM");
    // The format byte 0x91 is 10 01 0 001 in bits: 10 for 24 bits, 01 for 96 kHz, a reserved bit,
    // and 001 for one channel more than the first.
    const AudioFormat& a = o.header.streams[2].format.audio;
    EXPECT_EQ(a.bitsPerSample, 24);
    EXPECT_EQ(a.samplesPerSec, 96000u);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(o.Track(3).subCode, "SUBP");
    EXPECT_EQ(o.header.streams[3].fccType, 0x73747874u);  // "txts"
    EXPECT_EQ(o.header.streams[0].length, 270000u);       // SCR 0 to 3 s
}

// MPEG audio named by its version, whatever its rate: MPEG-1's lowest is
// 32 kHz, MPEG-2's highest 24 kHz.
TEST(MpegPsReader, MpegAudioVersionsAndAPacksStuffing) {
    // Both headers carry the same rate index, 2 (the byte 0x98), which means 32 kHz in MPEG-1 and
    // 16 kHz in MPEG-2. Only the version bits in the second byte differ, 0xFD against 0xF5.
    const Bytes mpeg1 = {0xFF, 0xFD, 0x98, 0x00};  // layer II, 32 kHz
    const Bytes mpeg2 = {0xFF, 0xF5, 0x98, 0x00};  // layer II, 16 kHz
    const struct {
        std::string name;
        Bytes audio;
        std::string code;
        std::uint32_t rate;
    } cases[] = {
        {"mpeg-1 at 32 khz", mpeg1, "0x03", 32000},
        {"mpeg-2 at 16 khz", mpeg2, "0x04", 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no stream map here, so the type code has to come from the audio frame's own
        // header.
        const Opened o = Read(Cat({Pack(0), Pes(0xC0, c.audio)}), ParseMpegPsHeader);
        ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
        ASSERT_EQ(o.header.streams.size(), 1u);
        EXPECT_EQ(o.Track(0).codec, c.code);
        EXPECT_EQ(o.Track(0).subCode, "L2");
        EXPECT_EQ(o.header.streams[0].format.audio.samplesPerSec, c.rate);
    }
    // A file that stops inside a pack's stuffing lacks the rest of it.
    Bytes stuffed = Pack(0);
    // The low three bits of a pack's last byte count its stuffing, 0 in what Pack builds.
    stuffed[13] = 0xFA;  // 2 bytes of stuffing follow
    // One of the two promised stuffing bytes is present. The file has 14 + 13 + 14 + 1 = 42 bytes,
    // and one more would complete the pack, which is the declared size checked below.
    Bytes cut = Cat({Pack(0), Pes(0xC0, mpeg1), stuffed, {0xFF}});
    const Opened o = Read(cut, ParseMpegPsHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    EXPECT_TRUE(o.header.health.cutShort);
    EXPECT_EQ(o.header.health.declaredSize, cut.size() + 1);
}

TEST(MpegPsReader, RefusalsNameTheCheckAndItsOffset) {
    Bytes badPack = Pack(0);
    // MPEG-2 packs have 01 in the top two bits of this byte and MPEG-1 packs 0010 in the top four;
    // zero fits neither.
    badPack[4] = 0x00;
    // The entry loop is 4 bytes, used up by the entry's fixed part, yet the entry claims 9 bytes
    // of descriptors. The map's own length, 14, is right, so only the entry is at fault.
    const Bytes badMap = Cat({{0, 0, 1, 0xBC},
                              Be(14, 2),
                              {0x80, 0x01},
                              Be(0, 2),
                              Be(4, 2),
                              {0x1B, 0xE0},
                              Be(9, 2),
                              Bytes(4, 0)});
    // A pack without stuffing takes 14 bytes, so the second structure of a file starts at byte 14.
    // The first case has no pack at all and is refused at its start.
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"no pack", Pes(0xE0, Bytes(20, 0)), "no pack header at byte 0"},
        {"pack of no form", Cat({Pack(0), badPack}),
         "pack header of neither MPEG-1 nor MPEG-2 form at byte 14"},
        {"map entry past the map", Cat({Pack(0), badMap}),
         "stream map entry overruns the map at byte 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o = Read(c.bytes, ParseMpegPsHeader);
        EXPECT_EQ(o.status, ReadStatus::kRefused);
        EXPECT_EQ(o.Reason(), c.reason);
    }
}

// ---- ASF

const Bytes kAsfHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Bytes kAsfStream = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kAsfAudio = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                         0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

const Bytes kAsfHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kAsfExtendedStream = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                  0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
const Bytes kAsfLanguageList = {0xA9, 0x46, 0x43, 0x7C, 0xE0, 0xEF, 0xFC, 0x4B,
                                0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85};

// The 64-bit size counts the object's own 24 bytes, GUID and size, as well as its data.
// `sizeExtra` makes it claim bytes that are not there.
Bytes AsfObject(const Bytes& guid, const Bytes& data, std::uint64_t sizeExtra = 0) {
    return Cat({guid, Le(24 + data.size() + sizeExtra, 8), data});
}

// The children follow 6 more bytes, a count and two reserved ones, so the first child is at byte
// 30. The count stays 1 even when a caller passes an extension after the stream, so these files
// load only if the walk goes by sizes.
Bytes AsfFile(const Bytes& children, std::uint64_t sizeExtra = 0) {
    return AsfObject(kAsfHeader, Cat({Le(1, 4), {1, 2}, children}), sizeExtra);
}

// `flags`: the stream number, and bit 15 for an encrypted stream.
Bytes AudioStream(std::uint32_t specificExtra = 0, std::uint16_t flags = 2) {
    // An 18-byte WAVEFORMATEX: format tag, channels, sample rate, bytes per second, block size,
    // bits per sample, and a zero count of extra bytes.
    const Bytes wave = Cat(
        {Le(0x0161, 2), Le(2, 2), Le(44100, 4), Le(16000, 4), Le(2048, 2), Le(16, 2), Le(0, 2)});
    // `specificExtra` inflates only the declared length of the format data; the object's size
    // stays true, so the overrun shows when the two are compared.
    return AsfObject(kAsfStream,
                     Cat({kAsfAudio, Bytes(16, 0), Le(0, 8), Le(wave.size() + specificExtra, 4),
                          Le(0, 4), Le(flags, 2), Le(0, 4), wave}));
}

// Follows a stream from its basic properties to its language in the extension, then checks the
// refusals. A header longer than the file is kCutShort, apart from the malformed ones, which are
// kRefused.
TEST(AsfReader, StreamsKeepTheirFormatAndRefusalsNameTheCheck) {
    const Opened o = Read(AsfFile(AudioStream()), ParseAsfHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    ASSERT_EQ(o.header.streams.size(), 1u);
    EXPECT_EQ(o.Track(0).codec, "0x0161");
    EXPECT_TRUE(o.Track(0).wrapsAviFormat);
    EXPECT_EQ(o.Track(0).trackId, 2u);
    EXPECT_EQ(o.header.streams[0].format.audio.samplesPerSec, 44100u);

    // The language comes from the Header Extension, by the stream's number:
    // the Extended Stream Properties name its index in the Language List. An
    // encrypted stream's flag is no part of its number.
    const Bytes languages =
        AsfObject(kAsfLanguageList, Cat({Le(2, 2),
                                         {10},
                                         Bytes{'e', 0, 'n', 0, '-', 0, 'u', 0, 's', 0},
                                         {4},
                                         Bytes{'f', 0, 'r', 0}}));
    // After 48 bytes come the stream number, 2, and the language index, 1. Indices start at 0, so
    // this one selects the second entry, "fr".
    const Bytes extended =
        AsfObject(kAsfExtendedStream, Cat({Bytes(48, 0), Le(2, 2), Le(1, 2), Bytes(12, 0)}));
    // The index comes before the list it points into, so it cannot be resolved at the moment it is
    // read.
    const Bytes inner = Cat({extended, languages});
    const Bytes extension =
        AsfObject(kAsfHeaderExtension, Cat({Bytes(16, 0), Le(6, 2), Le(inner.size(), 4), inner}));
    // Flags of 0x8002 must still give stream number 2; with bit 15 left in, the number would match
    // no extended properties and the language would be lost.
    const Opened l = Read(AsfFile(Cat({AudioStream(0, 0x8002), extension})), ParseAsfHeader);
    ASSERT_EQ(l.status, ReadStatus::kOk) << l.Reason();
    ASSERT_EQ(l.header.streams.size(), 1u);
    EXPECT_EQ(l.Track(0).trackId, 2u);
    EXPECT_EQ(l.Track(0).language, "fr");

    const struct {
        std::string name;
        Bytes bytes;
        ReadStatus status;
        std::string reason;
    } cases[] = {
        {"not asf", Bytes(64, 1), ReadStatus::kRefused, "no Header Object at byte 0"},
        {"cut in the header", Cat({AsfFile(AudioStream(), 100)}), ReadStatus::kCutShort,
         "the file ends inside the Header Object at byte 0"},
        {"child below 24 bytes", AsfFile(Cat({kAsfStream, Le(8, 8)})), ReadStatus::kRefused,
         "object size below 24 at byte 30"},
        {"type-specific data past its object", AsfFile(AudioStream(50)), ReadStatus::kRefused,
         "type-specific data overruns its Stream Properties at byte 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened r = Read(c.bytes, ParseAsfHeader);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.Reason(), c.reason);
    }
}

const Bytes kAsfMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
const Bytes kAsfMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// Writes each 16-bit unit low byte first, with no byte order mark and no terminator; callers that
// need a terminator append u'\0' to the string.
Bytes Utf16(const std::u16string& s) {
    Bytes b;
    for (const char16_t c : s) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

// The 22 bytes before the children are a 16-byte reserved field, a 2-byte one and the 4-byte size
// of the children.
Bytes AsfExtension(const Bytes& children) {
    return AsfObject(kAsfHeaderExtension,
                     Cat({Bytes(16, 0), Le(6, 2), Le(children.size(), 4), children}));
}

// Extended Stream Properties of stream `number`: its language index and one name.
Bytes ExtendedStream(unsigned number, unsigned language, const std::u16string& name = u"") {
    // A name is a language index, its length in bytes and its text without a terminator. With an
    // empty name nothing is written, and the name count below is 0 to match.
    const Bytes names =
        name.empty() ? Bytes{} : Cat({Le(0, 2), Le(2 * name.size(), 2), Utf16(name)});
    return AsfObject(kAsfExtendedStream,
                     Cat({Bytes(48, 0), Le(number, 2), Le(language, 2), Le(0, 8),
                          Le(name.empty() ? 0 : 1, 2), Le(0, 2), names}));
}

Bytes LanguageList(const std::vector<std::u16string>& languages) {
    Bytes b = Le(languages.size(), 2);
    for (const std::u16string& l : languages) {
        // The length is a single byte and counts the terminator: "en-us" gives 12. A language of
        // more than 126 units would overflow it.
        const Bytes text = Utf16(l + u'\0');
        b = Cat({b, {std::uint8_t(text.size())}, text});
    }
    return AsfObject(kAsfLanguageList, b);
}

// A Metadata (Library) record; `extra` bytes are claimed past its data.
Bytes Record(unsigned stream, const std::u16string& name, const std::u16string& value,
             unsigned type = 0, std::uint32_t extra = 0) {
    // Both texts carry a terminator and both lengths are in bytes, so "de" counts as 6. `extra`
    // raises only the value's declared length.
    const Bytes n = Utf16(name + u'\0'), v = Utf16(value + u'\0');
    return Cat(
        {Le(0, 2), Le(stream, 2), Le(n.size(), 2), Le(type, 2), Le(v.size() + extra, 4), n, v});
}

// The Metadata and Metadata Library objects share this layout, so the GUID alone tells them apart.
Bytes Metadata(const Bytes& guid, const std::vector<Bytes>& records) {
    Bytes b = Le(records.size(), 2);
    for (const Bytes& r : records) b = Cat({b, r});
    return AsfObject(guid, b);
}

// Sets the order of precedence: an index that resolves in the language list wins, wherever the
// objects stand; otherwise a WM/Language record for the same stream is used. Records for other
// streams, under other names or of another data type are passed over.
TEST(AsfReader, HeaderExtensionGivesEachStreamItsLanguageAndName) {
    const struct {
        std::string name;
        Bytes extension;  // the Header Extension's objects
        std::string language;
        std::string streamName;
    } cases[] = {
        {"the extended properties' index into the language list",
         Cat({ExtendedStream(2, 1, u"Commentaire du réalisateur"),
              LanguageList({u"en-us", u"fr-fr"})}),
         "fr-fr", "Commentaire du réalisateur"},
        {"the library's WM/Language where the index names none",
         Cat({ExtendedStream(2, 5),
              Metadata(kAsfMetadataLibrary,
                       {Record(0, u"WM/Language", u"xx"), Record(3, u"WM/Language", u"it"),
                        Record(2, u"WM/Title", u"x"), Record(2, u"WM/Language", u"de-de")})}),
         "de-de", ""},
        {"the Metadata Object's alike",
         Metadata(kAsfMetadata, {Record(2, u"WM/Language", u"pt-br")}), "pt-br", ""},
        {"the index before the metadata",
         Cat({Metadata(kAsfMetadataLibrary, {Record(2, u"WM/Language", u"de-de")}),
              ExtendedStream(2, 0), LanguageList({u"en-us"})}),
         "en-us", ""},
        {"a record of another data type",
         Metadata(kAsfMetadata, {Record(2, u"WM/Language", u"de", 1)}), "", ""},
        {"a record past its object, not read",
         Metadata(kAsfMetadata, {Record(2, u"WM/Language", u"de", 0, 100)}), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o =
            Read(AsfFile(Cat({AudioStream(), AsfExtension(c.extension)})), ParseAsfHeader);
        // Language and name are extras: even the record that overruns its object leaves the file
        // readable, only without a language.
        ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
        ASSERT_EQ(o.header.streams.size(), 1u);
        EXPECT_EQ(o.Track(0).language, c.language);
        EXPECT_EQ(o.header.streams[0].name, c.streamName);
    }
    // The walk's bound on objects holds in the Header Extension as in the Header Object.
    Bytes many;
    // Each object is an empty one of 24 bytes with a GUID of zeros; 1025 is one more than the
    // bound allows.
    for (int i = 0; i < 1025; ++i) many = Cat({many, AsfObject(Bytes(16, 0), {})});
    const Opened r = Read(AsfFile(Cat({AudioStream(), AsfExtension(many)})), ParseAsfHeader);
    EXPECT_EQ(r.status, ReadStatus::kRefused);
    // The offset is that of the object after the 1024th: 30 to the first child, 96 for the audio
    // stream, 24 + 22 to the extension's first object, then 1024 * 24, which makes 24748.
    EXPECT_EQ(r.Reason(), "more than 1024 objects in the Header Extension at byte " +
                              std::to_string(30 + AudioStream().size() + 24 + 22 + 1024 * 24));
}

// ---- FLV

Bytes FlvTag(std::uint8_t type, const Bytes& data, std::uint32_t ms = 0) {
    // The time is split: its low 24 bits come first and its top 8 in a byte of their own, so 2^24
    // + 2500 is written as 00 09 C4 01. The closing field repeats the tag's size, 11 header bytes
    // and the data.
    return Cat({{type},
                Be(data.size(), 3),
                Be(ms & 0xFFFFFF, 3),
                {std::uint8_t(ms >> 24)},
                Be(0, 3),
                data,
                Be(11 + data.size(), 4)});
}

Bytes Flv(const Bytes& tags, std::uint8_t flags = 5) {
    // Flags of 5 announce audio (4) and video (1). The header takes 9 bytes and the zero size of a
    // previous tag 4, so the first tag is at byte 13.
    return Cat({Text("FLV"), {1, flags}, Be(9, 4), Be(0, 4), tags});
}

TEST(FlvReader, CodecIdsEnhancedFourCcsAndTheLastTagsTime) {
    // AAC with an AudioSpecificConfig of 48 kHz (index 3), 2 channels; enhanced FLV's HEVC.
    const Bytes file =
        Flv(Cat({FlvTag(9, Cat({{0x90}, Text("hvc1"), Bytes(8, 0)})),
                 FlvTag(8, {0xAF, 0x00, 0x11, 0x90}), FlvTag(8, {0xAF, 1, 0}, 2500)}));
    const Opened o = Read(file, ParseFlvHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    ASSERT_EQ(o.header.streams.size(), 2u);
    EXPECT_EQ(o.Track(0).codec, "hvc1");
    EXPECT_EQ(o.Track(1).codec, "10");
    // The tag's own flags, 0xAF, say 44.1 kHz; the configuration 11 90 overrides them. In bits it
    // is 00010 0011 0010 000: object type 2, rate index 3, two channels.
    EXPECT_EQ(o.header.streams[1].format.audio.samplesPerSec, 48000u);
    EXPECT_EQ(o.header.streams[1].format.audio.channels, 2);
    EXPECT_EQ(o.header.streams[0].length, 2500u);  // no onMetaData: the last tag's time
    // The SequenceStart's record, for the facts the SPS in it gives.
    EXPECT_EQ(o.Track(0).configType, "hvcC");
    // The record starts after the flags byte and the four characters of the codec, so neither may
    // appear in it.
    EXPECT_EQ(o.Track(0).config, Bytes(8, 0));
    // AVC's sequence header: the record after 5 bytes, whole past the bytes read of other tags.
    Bytes avcC = {1, 100, 0, 40, 0xFF, 0xE1};
    avcC.resize(200, 7);
    // 0x17 is a key frame of codec 7, the next 0 marks a sequence header, and three bytes of
    // composition time follow; the record is everything after these five.
    const Opened avc = Read(Flv(FlvTag(9, Cat({{0x17, 0, 0, 0, 0}, avcC}))), ParseFlvHeader);
    ASSERT_EQ(avc.status, ReadStatus::kOk) << avc.Reason();
    EXPECT_EQ(avc.Track(0).codec, "7");
    EXPECT_EQ(avc.Track(0).configType, "avcC");
    EXPECT_EQ(avc.Track(0).config, avcC);
    // A coded picture (packet type 1) holds no record.
    const Opened picture = Read(Flv(FlvTag(9, Cat({{0x17, 1, 0, 0, 0}, avcC}))), ParseFlvHeader);
    EXPECT_TRUE(picture.Track(0).config.empty());
    // Sorenson H.263's picture size code 1: 16-bit width and height.
    const Bytes h263 = {0x22, 0x00, 0x00, 0x80, 0x00, 0x80, 0xA0, 0x00, 0x78, 0x00};
    // Width and height do not start on a byte boundary: the 0x80 before 0xA0 ends the size code
    // with its top bit, and the 16 bits after it, across 0xA0 and the next bit, make 320. The
    // file's flags announce video only.
    const Opened s = Read(Flv(FlvTag(9, h263), 1), ParseFlvHeader);
    ASSERT_EQ(s.status, ReadStatus::kOk) << s.Reason();
    EXPECT_EQ(s.header.streams[0].format.video.width, 320);
    EXPECT_EQ(s.header.streams[0].format.video.height, 240);

    // Speex is mono at 16 kHz whatever the flags say; a last tag past 2^24 ms
    // keeps the extension byte of its time.
    const std::uint32_t late = (1u << 24) + 2500;
    // 0xBF is codec 11 with flag bits for 44.1 kHz and stereo, the opposite of what is expected,
    // so a reader that trusted them would fail here.
    const Opened speex =
        Read(Flv(Cat({FlvTag(8, {0xBF, 0}), FlvTag(8, {0xBF, 0}, late)}), 4), ParseFlvHeader);
    ASSERT_EQ(speex.status, ReadStatus::kOk) << speex.Reason();
    EXPECT_EQ(speex.Track(0).codec, "11");
    EXPECT_EQ(speex.header.streams[0].format.audio.channels, 1);
    EXPECT_EQ(speex.header.streams[0].format.audio.samplesPerSec, 16000u);
    EXPECT_EQ(speex.header.streams[0].length, late);

    const Opened bad = Read(Flv(FlvTag(7, {1, 2, 3})), ParseFlvHeader);
    EXPECT_EQ(bad.status, ReadStatus::kRefused);
    EXPECT_EQ(bad.Reason(), "tag of unknown type 7 at byte 13");
    Bytes small = Flv({});
    // The lowest byte of the big-endian size field at bytes 5 to 8, which explains the offset in
    // the message.
    small[8] = 4;
    EXPECT_EQ(Read(small, ParseFlvHeader).Reason(), "FLV header size below 9 at byte 5");
}

// ---- Ogg

Bytes OggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, const Bytes& packet,
              std::uint8_t version = 0) {
    // One page with one packet, its size in a single lacing byte, so packets must stay below 255
    // bytes. Flag 2 marks a stream's first page and 4 its last; the page number and checksum are
    // left zero.
    return Cat({Text("OggS"),
                {version, flags},
                Le(granule, 8),
                Le(serial, 4),
                Le(0, 4),
                Le(0, 4),
                {1, std::uint8_t(packet.size())},
                packet});
}

// Two interleaved streams, told apart by serial number, whose last positions mean different
// things: a sample count for Opus, and a key frame number with an offset for Theora.
TEST(OggReader, GranulesCountAsEachCodecSays) {
    const Bytes opus = Cat({Text("OpusHead"), {1, 2}, Le(312, 2), Le(44100, 4), Bytes(3, 0)});
    // Theora 3.2.1, 25/1 fps, a granule shift of 6 (bits 5..9 of the bytes at 40).
    Bytes theora = Cat({{0x80},
                        Text("theora"),
                        {3, 2, 1},
                        Be(4, 2),
                        Be(3, 2),
                        Be(64, 3),
                        Be(48, 3),
                        {0, 0},
                        Be(25, 4),
                        Be(1, 4),
                        Bytes(6, 0),
                        {0},
                        Be(0, 3)});
    // The fields above add up to 40 bytes; the two added here make room for the quality and
    // granule shift bits set next.
    theora.resize(42, 0);
    theora[40] = 0x00;
    // The shift's five bits straddle the two bytes: the top two end byte 40 and the low three
    // begin byte 41. For 6, or 00 110, that is 0x00 and then 0xC0.
    theora[41] = 6 << 5;
    // A page on which no packet ends has no granule position (all ones): it
    // leaves the stream's last one as it was.
    const Bytes file =
        Cat({OggPage(2, 0, 7, opus), OggPage(2, 0, 9, theora), OggPage(0, 48000 + 312, 7, {1}),
             OggPage(4, ~std::uint64_t{0}, 7, {1}), OggPage(4, (40u << 6) + 9, 9, {1})});
    const Opened o = Read(file, ParseOggHeader);
    ASSERT_EQ(o.status, ReadStatus::kOk) << o.Reason();
    ASSERT_EQ(o.header.streams.size(), 2u);
    EXPECT_EQ(o.Track(0).codec, "opus");
    // Opus positions count at 48 kHz, so the 44100 in its header, the rate of the original input,
    // must not show up here.
    EXPECT_EQ(o.header.streams[0].rate, 48000u);
    EXPECT_EQ(o.header.streams[0].length, 48000u);  // less the pre-skip
    EXPECT_EQ(o.Track(1).codec, "theora");
    EXPECT_EQ(o.header.streams[1].rate, 25u);
    EXPECT_EQ(o.header.streams[1].length, 49u);  // keyframe 40 and 9 frames after it
    EXPECT_EQ(o.header.streams[1].format.video.width, 64);

    // Speex: the rate at 36, the channels at 48 (after the mode and its bitstream version).
    const Bytes speex = Cat({Text("Speex   "), Bytes(20, 0), Le(1, 4), Le(80, 4), Le(16000, 4),
                             Le(1, 4), Le(4, 4), Le(1, 4), Le(0, 4)});
    const Opened s =
        Read(Cat({OggPage(2, 0, 3, speex), OggPage(4, 16000, 3, {1})}), ParseOggHeader);
    ASSERT_EQ(s.status, ReadStatus::kOk) << s.Reason();
    EXPECT_EQ(s.Track(0).codec, "speex");
    // The field just before the channels holds 4, so a read four bytes too early would be noticed.
    EXPECT_EQ(s.header.streams[0].format.audio.channels, 1);
    EXPECT_EQ(s.header.streams[0].format.audio.samplesPerSec, 16000u);
    EXPECT_EQ(s.header.streams[0].length, 16000u);

    // The packet is the valid Opus header used above; only the page version differs, so nothing
    // else can cause the refusal.
    const Opened bad = Read(OggPage(2, 0, 1, opus, 1), ParseOggHeader);
    EXPECT_EQ(bad.status, ReadStatus::kRefused);
    EXPECT_EQ(bad.Reason(), "Ogg page of version 1 at byte 0");
}

// ---- recognition

TEST(ContainerRecognition, TheBytesPickTheReaderNeverTheName) {
    // These go through ParseMediaHeader, which must choose the reader itself. It is given only a
    // source and never a file name.
    const struct {
        std::string name;
        Bytes bytes;
        Container container;
    } cases[] = {
        {"ts", Ts(Pmt({{0x1B, 0x101, {}}})), Container::kMpegTs},
        {"m2ts", Ts(Pmt({{0x1B, 0x101, {}}}), true), Container::kMpegTs},
        {"ps", Cat({Pack(0), Pes(0xE0, {0, 0, 1, 9}), Bytes(20, 0)}), Container::kMpegPs},
        {"asf", AsfFile(AudioStream()), Container::kAsf},
        {"flv", Flv(FlvTag(8, {0x2F, 0xFF, 0xFB})), Container::kFlv},
        {"ogg", Cat({OggPage(2, 0, 1, Cat({Text("OpusHead"), Bytes(11, 1)})), Bytes(8, 0)}),
         Container::kOgg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes);
        MediaHeader header;
        EXPECT_EQ(ParseMediaHeader(source, header), ReadStatus::kOk) << header.refusal.Text();
        EXPECT_EQ(header.health.container, c.container);
    }
    // One packet's sync is not a transport stream: the AVI reader refuses it as before.
    const Bytes packet = TsPacket(0, {});
    // A lone sync byte could occur by chance in any file, so one packet is not enough to choose
    // the transport stream reader. The file falls to the AVI reader, and the container is reported
    // even though the result is a refusal.
    MemorySource one(packet);
    MediaHeader header;
    EXPECT_EQ(ParseMediaHeader(one, header), ReadStatus::kRefused);
    EXPECT_EQ(header.health.container, Container::kAvi);
}

}  // namespace
}  // namespace fennix
