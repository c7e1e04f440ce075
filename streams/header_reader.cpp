/*
 * Turns failed header reads into a status plus the failed check and its offset, and lets a cursor
 * peek at bytes near its end.
 */
#include "streams/header_reader.h"

#include <algorithm>
#include <utility>

namespace fennix {

ReadStatus HeaderReader::Refuse(ReadStatus status, std::string check, std::uint64_t at) {
    m_refusal.check = std::move(check);
    m_refusal.offset = at;
    return status;
}

ReadStatus HeaderReader::RefuseRead(const std::string& what, std::uint64_t at) {
    // Tested first, so a spent budget gives kRefused, not kCutShort; the shift turns bytes into
    // MiB.
    if (m_window.OverBudget())
        return Refuse(ReadStatus::kRefused,
                      "the header takes more than " + std::to_string(m_window.Budget() >> 20) +
                          " MiB of reads",
                      at);
    if (m_window.Failed()) return Refuse(ReadStatus::kCutShort, what + " unreadable", at);
    return Refuse(ReadStatus::kCutShort, "the file ends inside " + what, at);
}

ReadStatus HeaderReader::Finish(ReadStatus status, const std::string& what) {
    // A failed read overrides even kOk and replaces an earlier refusal.
    if (!m_window.Failed()) return status;
    return Refuse(ReadStatus::kCutShort, what + " unreadable", m_window.FailedAt());
}

std::vector<std::uint8_t> Cursor::PeekUpTo(std::size_t most) const {
    // With 10 bytes remaining and `most` 64, this asks for 10; a failed peek also returns empty.
    std::vector<std::uint8_t> bytes(std::size_t(std::min<std::uint64_t>(Remaining(), most)));
    if (!Peek(std::span(bytes))) bytes.clear();
    return bytes;
}

}  // namespace fennix
