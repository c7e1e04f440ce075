// Fennix's own codec knowledge: one table, made at build time from the
// reviewed data file codecs/knowledge/codec_knowledge.txt, that names every codec we
// know from any of the codes that select it (AVI FourCCs and WAVE tags,
// WAVE_FORMAT_EXTENSIBLE GUIDs, MP4 sample entries and object types,
// Matroska CodecIDs), with no codec library loaded. The platform's
// registries say only what plays here; the names come from this table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "streams/stream_format.h"

namespace fennix::codecs {

enum class MediaKind : std::uint8_t { kVideo, kAudio, kSubtitle };

struct CodecEntry {
    std::string_view id;  // stable, lowercase; ffprobe's codec_name where it has one
    MediaKind kind;
    bool uncompressed;           // the data plays without a decoder
    std::string_view name;       // for people; "{bits}" stands for the stream's bit depth
    std::string_view gstCaps;    // the caps its decoders take in, "" when none is known
    std::string_view gstParser;  // the parser that brings it into a decoder's form, or ""
    // Decoders the registry offers for it that cannot start on the form its
    // demuxer hands on (seen with decodebin), blank-separated; never counted
    // as playing it.
    std::string_view gstBroken;
    std::string_view mfSubtype;       // Media Foundation's subtype: a FourCC or a {GUID}, or ""
    std::string_view storeExtension;  // Microsoft's Store extension that decodes it, or ""
};

// The code spaces an entry's codes live in, as the data file names them.
enum class CodeSpace : std::uint8_t {
    kFourCc,          // fcc:    AVI biCompression / handler; bytes as stored, case matters
    kWaveTag,         // tag:    WAVEFORMATEX wFormatTag, 0xHHHH
    kGuid,            // guid:   a WAVE_FORMAT_EXTENSIBLE SubFormat off the standard base
    kMp4Entry,        // mp4:    an ISO BMFF sample entry type ("avc1", "mp4a")
    kMp4Oti,          // oti:    an MPEG-4 esds objectTypeIndication, 0xHH
    kMatroska,        // mkv:    a Matroska CodecID; one ending in '*' is a prefix
    kMpegStreamType,  // ts: an MPEG-TS/PS stream type ("0x1B"), or the stream type (the
                      //     PS stream id) and the sub-code that names the codec ("0x06/AC-3")
    kFlvCodec,        // flv: an FLV codec id, "v" or "a" before it ("v7", "a10"), or an
                      //      enhanced FLV FourCC after "v" ("vhvc1")
    kOggCodec,        // ogg: the codec an Ogg stream's identification packet names ("vorbis")
};

struct CodeRecord {
    CodeSpace space;
    std::string_view value;  // as written in the data file, escapes resolved
    std::uint16_t entry;     // index into AllCodecs()
    std::string_view label;  // the writer this code marks ("Xvid"), or ""
};

// The whole table, in the data file's order, and every code of it.
std::span<const CodecEntry> AllCodecs();
std::span<const CodeRecord> AllCodes();

// How a code was recognised.
struct CodeMatch {
    const CodecEntry* entry = nullptr;
    bool caseFolded = false;  // only with another letter case than any listed
    bool reversed = false;    // only with its four bytes stored back to front
    std::string_view label;   // the code's own label, "" when it has none

    explicit operator bool() const { return entry != nullptr; }
};

// A FourCC as the AVI stores it (first byte lowest): the listed code, then
// the code in another letter case, then the code stored reversed ("462h").
CodeMatch FindFourCc(std::uint32_t fourcc);
const CodecEntry* FindWaveTag(std::uint16_t tag);
// `guid` as stored in the file (Data1..3 little-endian, then 8 bytes).
// GUIDs on the standard base {XXXXXXXX-0000-0010-8000-00AA00389B71} find
// the tag they carry.
const CodecEntry* FindWaveGuid(const std::array<std::uint8_t, 16>& guid);
// `type` as the four characters of the box ("avc1"); exact, then case-folded.
const CodecEntry* FindMp4SampleEntry(std::string_view type);
const CodecEntry* FindMp4ObjectType(std::uint8_t objectType);
// Exact CodecID first, then the longest listed prefix ("A_AAC/MPEG4/LC" finds "A_AAC*").
const CodecEntry* FindMatroskaCodec(std::string_view codecId);
// An exact code of one of the MPEG-TS/PS, FLV and Ogg spaces.
const CodecEntry* FindContainerCode(CodeSpace space, std::string_view code);

// The entry an AVI stream's format chunk selects: the video compression
// (BI_RGB and friends included) or the audio tag (an extensible one by its
// SubFormat). No match for FormatKind kUnknown and kOther.
// The entry of id `id` ("rawvideo"), for a code whose meaning the track's kind settles.
const CodecEntry* FindById(std::string_view id);

CodeMatch IdentifyFormat(const StreamFormat& format);

// The entry's name for a stream of `bitCount` bits (video bit depth or
// audio bits per sample), "{bits}" filled in, and the code's label after it
// in brackets: "MPEG-4 Part 2 (Xvid)". A name that needs a bit depth the
// stream does not give drops that word.
std::string DisplayName(const CodecEntry& entry, unsigned bitCount, std::string_view label = {});
std::string DisplayName(const CodeMatch& match, unsigned bitCount);

// Whether the blank-separated `names` (an entry's gstBroken) hold `name`.
bool ListsName(std::string_view names, std::string_view name);

}  // namespace fennix::codecs
