/*
 * Turns an AnswerRecord into one sealed line and back. FormatAnswerRecord lays the fields out as
 * strings and hands them to SealedRecord; ParseAnswerRecord has OpenSealedRecord check the line,
 * then takes the fields with one iterator in the same order. The member lists below drive both
 * directions, so an entry added or moved changes the layout and needs a new kAnswerRecordVersion.
 */
#include "codecs/cache/answer_record.h"

#include <array>
#include <charconv>
#include <vector>

#include "codecs/cache/cache_file.h"

namespace fennix::codecs {

namespace {

// The answer's fields, in the order a record holds them; reading and
// writing both walk these lists.
constexpr std::array kTexts = {
    &CodecInfo::name,           &CodecInfo::handlerName,    &CodecInfo::codecId,
    &CodecInfo::package,        &CodecInfo::installRequest, &CodecInfo::missingElement,
    &CodecInfo::storeExtension, &CodecInfo::excludedNote,
};
// Kept as one field with a character each: "0110" means needsDecoder and rawReadable are true and
// the other two false.
constexpr std::array kFlags = {&CodecInfo::codeReversed, &CodecInfo::needsDecoder,
                               &CodecInfo::rawReadable, &CodecInfo::canInstall};
constexpr std::array kDecoderFields = {&Decoder::element, &Decoder::plugin, &Decoder::source,
                                       &Decoder::parser};
// Version, format key, registry, the texts, the flags, what is missing, the decoders' count.
constexpr std::size_t kFixedFields = 3 + kTexts.size() + 3;
constexpr std::size_t kMaxDecoders = 1000;

// The whole text must be a decimal number: "12x" stops short of the end, "-1" and "" do not parse,
// and a number too big for size_t is an error.
bool ParseCount(const std::string& text, std::size_t limit, std::size_t& out) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at == end && !text.empty() && out <= limit;
}

}  // namespace

std::string FormatAnswerRecord(const AnswerRecord& record) {
    const CodecInfo& info = record.info;
    std::vector<std::string> fields = {kAnswerRecordVersion, record.formatKey, record.registry};
    for (const auto text : kTexts) fields.push_back(info.*text);
    std::string flags;
    for (const auto flag : kFlags) flags += info.*flag ? '1' : '0';
    fields.push_back(flags);
    fields.push_back(std::to_string(static_cast<int>(info.missing)));
    fields.push_back(std::to_string(info.decoders.size()));
    for (const Decoder& d : info.decoders)
        for (const auto field : kDecoderFields) fields.push_back(d.*field);
    return SealedRecord(fields);
}

std::optional<AnswerRecord> ParseAnswerRecord(const std::string& line) {
    const std::optional<std::vector<std::string>> fields = OpenSealedRecord(line);
    // The size is checked first because the steps below take the 14 fixed fields without looking
    // for the end.
    if (!fields || fields->size() < kFixedFields || (*fields)[0] != kAnswerRecordVersion)
        return std::nullopt;
    auto next = fields->begin() + 1;
    AnswerRecord record;
    record.formatKey = *next++;
    record.registry = *next++;
    CodecInfo& info = record.info;
    for (const auto text : kTexts) info.*text = *next++;
    const std::string& flags = *next++;
    if (flags.size() != kFlags.size() || flags.find_first_not_of("01") != std::string::npos)
        return std::nullopt;
    for (std::size_t i = 0; i < kFlags.size(); ++i) info.*kFlags[i] = flags[i] == '1';
    std::size_t missing = 0;
    std::size_t count = 0;
    // The count is limited before it is multiplied or given to resize. With 2 decoders the record
    // must hold exactly 14 + 4 * 2 = 22 fields, so the last loop stops at the end.
    if (!ParseCount(*next++, static_cast<std::size_t>(Missing::kDemuxer), missing) ||
        !ParseCount(*next++, kMaxDecoders, count) ||
        fields->size() != kFixedFields + kDecoderFields.size() * count)
        return std::nullopt;
    info.missing = static_cast<Missing>(missing);
    info.decoders.resize(count);
    for (Decoder& d : info.decoders)
        for (const auto field : kDecoderFields) d.*field = *next++;
    return record;
}

}  // namespace fennix::codecs
