/*
 * Turns what was read of one file into findings, and findings into lines. FindingsOf goes through
 * the file's health first, then this machine's codec answers, then the device's verdicts, which
 * keeps the order of kFindingCodes; a file that did not open gets one finding and nothing else.
 * The words are built raw, and FormatFindings escapes them.
 */
#include "lister/health_check.h"

#include "rows/list_format.h"

namespace fennix::lister {

namespace {

// "stream 2 (auds \x01)": how a finding names a stream; its line escapes the cells.
std::string StreamName(const FileListing& listing, std::size_t i) {
    std::string name = "stream " + std::to_string(i + 1);
    // Streams are counted from 1 in the text. An index past the table's rows gets the number
    // alone: index 2 without a row is "stream 3".
    if (i < listing.table.rows.size()) {
        const StreamRow& row = listing.table.rows[i];
        name += " (" + row.type + " " + row.handler + ")";
    }
    return name;
}

}  // namespace

std::vector<Finding> FindingsOf(const FileListing& listing,
                                const std::vector<codecs::CodecInfo>* codecs,
                                const DeviceVerdict* device) {
    std::vector<Finding> out;
    if (!listing.table.opened) {
        // The dialog's message would repeat the name; the reader's reason says more.
        out.push_back({"refused", listing.table.reason.empty()
                                      ? "cannot be opened, or is no file the readers take"
                                      : listing.table.reason});
        return out;
    }
    const FileHealth& health = listing.health;
    if (health.cutShort)
        out.push_back({"cut-short", "the file holds " + std::to_string(health.actualSize) +
                                        " of the " + std::to_string(health.declaredSize) +
                                        " bytes its header declares (" +
                                        std::to_string(health.PercentPresent()) + "%)"});
    if (health.container == Container::kMp4 && health.movieHeaderMissing)
        out.push_back({"no-movie-header", "no 'moov' box: the tracks are not described"});
    // Not tied to a container, so it can stand next to "no-movie-header" for the same file.
    if (listing.streams.empty()) out.push_back({"no-streams", "Could not open any streams"});
    // Either index is enough: only an AVI with neither is reported.
    if (health.container == Container::kAvi && !health.hasIdx1 && !health.hasOdmlIndex)
        out.push_back({"no-index", "no 'idx1' and no OpenDML index: players cannot seek at once"});
    if (health.container == Container::kMatroska && health.cues == CuesState::kAbsent)
        out.push_back({"no-cues", "no Cues: players cannot seek at once"});
    if (health.container == Container::kMp4 && health.movieHeaderAtEnd)
        out.push_back({"moov-at-end",
                       "the 'moov' box follows the media data: no play before the whole file"});
    if (health.container == Container::kMp4 && health.fragmented)
        out.push_back({"fragmented", "the samples are in 'moof' fragments"});
    // `i` pairs answers with streams, so `codecs` must keep the streams' order. A null pointer
    // ends the loop before its size is asked.
    for (std::size_t i = 0; codecs != nullptr && i < codecs->size(); ++i) {
        const codecs::CodecInfo& info = (*codecs)[i];
        // An answer that was not searched for says nothing either way, so it makes no finding.
        if (!info.searched || info.Playable()) continue;
        std::string words = StreamName(listing, i) + ": ";
        words += info.Known() ? info.name : "an unknown codec";
        // A known codec that needs no decoder fails for another reason, so the words name the
        // reader; an unknown codec, or a known one that needs a decoder, reads "no decoder here".
        words += info.Known() && !info.needsDecoder ? ": this machine's reader does not take it"
                                                    : ": no decoder here";
        if (!info.package.empty()) words += " (package " + info.package + ")";
        out.push_back({"not-playable-here", std::move(words)});
    }
    for (std::size_t i = 0; device != nullptr && i < device->notPlaying.size(); ++i) {
        if (device->notPlaying[i].empty()) continue;
        out.push_back({"not-playable-there", StreamName(listing, i) + ": " + device->notPlaying[i] +
                                                 " on " + device->device});
    }
    return out;
}

// No findings give an empty text. The code goes out as it is, since the codes are fixed literals
// without tabs or line ends.
std::string FormatFindings(std::string_view shown, const std::vector<Finding>& findings) {
    const std::string name = EscapeFileName(shown);
    std::string out;
    for (const Finding& finding : findings) {
        out += name;
        out += '\t';
        out += finding.code;
        out += '\t';
        out += EscapeFileName(finding.words);
        out += '\n';
    }
    return out;
}

}  // namespace fennix::lister
