// One codec answer as the answer cache keeps it: the format it answers,
// the registry it was asked of, and what that registry said, as one line
// sealed by a checksum, so that a record that matches neither the format,
// nor today's registry, nor itself is asked again instead of believed.
#pragma once

#include <optional>
#include <string>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// Bump when what a record holds changes meaning: records of another
// version are asked again.
inline constexpr char kAnswerRecordVersion[] = "answer 3";

struct AnswerRecord {
    std::string formatKey;  // FormatKey of the streams it answers
    std::string registry;   // Digest of the registry identity it was asked of
    CodecInfo info;         // `searched` is always true: only searched answers are kept

    friend bool operator==(const AnswerRecord&, const AnswerRecord&) = default;
};

std::string FormatAnswerRecord(const AnswerRecord& record);

// nullopt for a line of another version, one that does not parse, or one
// whose checksum does not match its fields.
std::optional<AnswerRecord> ParseAnswerRecord(const std::string& line);

}  // namespace fennix::codecs
