#include "codecs/facts/stream_facts.h"

namespace fennix::facts {

namespace {

constexpr int kTransferPq = 16, kTransferHlg = 18;

}  // namespace

std::string FactError::Text() const {
    return record + ": field '" + field + "' does not hold together at byte " +
           std::to_string(offset);
}

const char* HdrFormatName(HdrFormat format) {
    switch (format) {
        case HdrFormat::kSdr:
            return "SDR";
        case HdrFormat::kHdr10:
            return "HDR10";
        case HdrFormat::kHdr10Plus:
            return "HDR10+";
        case HdrFormat::kHlg:
            return "HLG";
        case HdrFormat::kDolbyVision:
            return "Dolby Vision";
        case HdrFormat::kUnknown:
            break;
    }
    return "unknown";
}

const char* ChromaText(int chromaFormat) {
    switch (chromaFormat) {
        case 0:
            return "4:0:0";
        case 1:
            return "4:2:0";
        case 2:
            return "4:2:2";
        case 3:
            return "4:4:4";
        default:
            return "";
    }
}

int VideoFacts::LevelTenths() const {
    if (level < 0) return -1;
    if (codec == "h264") return levelText == "1b" ? 10 : level;
    if (codec == "hevc") return level * 10 / 30;
    if (codec == "av1") return level >= 24 ? -1 : (2 + level / 4) * 10 + level % 4;
    return level;  // VP9's vpcC: 10 x the level number
}

HdrFormat VideoFacts::Hdr() const {
    if (dolbyVision) return HdrFormat::kDolbyVision;
    if (colour.transfer == kTransferPq)
        return dynamicHdrMetadata ? HdrFormat::kHdr10Plus : HdrFormat::kHdr10;
    if (colour.transfer == kTransferHlg) return HdrFormat::kHlg;
    // Dolby Vision's backward-compatible layers say their base in the record.
    // A range alone says nothing of the transfer.
    if (colour.transfer >= 0 || colour.primaries >= 0 || colour.matrix >= 0) return HdrFormat::kSdr;
    // Any stream with facts and no colour said is shown as players take it.
    return bitDepthLuma > 0 ? HdrFormat::kSdr : HdrFormat::kUnknown;
}

}  // namespace fennix::facts
