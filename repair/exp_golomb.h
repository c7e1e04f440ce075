// Reads the Exp-Golomb codes and flags at the start of a NAL unit's payload,
// as H.264 and HEVC code their slice headers and parameter sets. Reading past
// the end fails rather than making up bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fennix::repair {

class ExpGolombBits {
public:
    explicit ExpGolombBits(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool Ue(std::uint32_t& out) {
        int zeros = 0;
        for (;;) {
            int bit = 0;
            if (!Bit(bit)) return false;
            if (bit == 1) break;
            if (++zeros > 31) return false;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < zeros; ++i) {
            int bit = 0;
            if (!Bit(bit)) return false;
            value = value << 1 | std::uint32_t(bit);
        }
        out = (std::uint32_t(1) << zeros) - 1 + value;
        return true;
    }

    bool Bit(int& bit) {
        if (m_pos / 8 >= m_bytes.size()) return false;
        bit = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

}  // namespace fennix::repair
