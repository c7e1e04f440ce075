// A bounded reader of big-endian bits, for codec configuration records and
// the parameter sets inside them. Reading past the end never touches memory:
// it sets a flag, returns zeros, and the caller names the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fennix {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // `count` bits, at most 32; zeros and Overrun() once the end is passed.
    std::uint32_t Bits(int count) {
        if (count <= 0) return 0;
        const std::size_t total = m_bytes.size() * 8;
        if (m_bit <= total && std::size_t(count) <= total - m_bit) {
            // Whole bytes at once: at most five hold 32 bits at any offset.
            const std::size_t first = m_bit / 8;
            const int need = int(m_bit % 8) + count;
            std::uint64_t value = 0;
            for (int i = 0; i < (need + 7) / 8; ++i)
                value = value << 8 | m_bytes[first + std::size_t(i)];
            m_bit += std::size_t(count);
            value >>= (8 - need % 8) % 8;
            return std::uint32_t(value & ((std::uint64_t(1) << count) - 1));
        }
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t byte = m_bit / 8;
            int bit = 0;
            if (byte < m_bytes.size()) {
                bit = (m_bytes[byte] >> (7 - m_bit % 8)) & 1;
            } else {
                m_overrun = true;
            }
            ++m_bit;
            value = value << 1 | std::uint32_t(bit);
        }
        return value;
    }
    bool Flag() { return Bits(1) != 0; }

    // ue(v): exp-Golomb; more than 31 leading zeros is no value a record
    // holds, so it counts as an overrun rather than a number.
    std::uint32_t Ue() {
        int zeros = 0;
        while (!Flag()) {
            if (m_overrun || ++zeros > 31) {
                m_overrun = true;
                return 0;
            }
        }
        if (zeros == 0) return 0;
        return (std::uint32_t(1) << zeros) - 1 + Bits(zeros);
    }
    std::int32_t Se() {
        const std::uint32_t k = Ue();
        return (k & 1) != 0 ? std::int32_t((k + 1) / 2) : -std::int32_t(k / 2);
    }

    void Skip(std::size_t count) {
        m_bit += count;
        if (m_bit > m_bytes.size() * 8) m_overrun = true;
    }
    bool Overrun() const { return m_overrun; }
    // Where reading stands, never past the end: the offset an error names.
    std::size_t ByteOffset() const { return std::min(m_bit / 8, m_bytes.size()); }
    std::size_t BitsLeft() const {
        return m_bit >= m_bytes.size() * 8 ? 0 : m_bytes.size() * 8 - m_bit;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_bit = 0;
    bool m_overrun = false;
};

}  // namespace fennix
