// Test helper: writes big-endian bits, exp-Golomb codes and EBML elements,
// so that configuration records are built field by field in the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fennix::facts::testing {

class BitWriter {
public:
    BitWriter& Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (m_bit % 8 == 0) m_bytes.push_back(0);
            if ((value >> i & 1) != 0) m_bytes.back() |= std::uint8_t(0x80 >> (m_bit % 8));
            ++m_bit;
        }
        return *this;
    }
    BitWriter& Ue(std::uint32_t value) {
        const std::uint64_t coded = std::uint64_t(value) + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        Bits(0, length);
        return Bits(std::uint32_t(coded), length + 1);
    }
    // rbsp_trailing_bits
    std::vector<std::uint8_t> Finish() {
        Bits(1, 1);
        while (m_bit % 8 != 0) Bits(0, 1);
        return m_bytes;
    }
    std::vector<std::uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_bit = 0;
};

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An EBML element with a one-byte size (payloads under 127 bytes).
inline std::vector<std::uint8_t> Ebml(std::uint32_t id, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0 || shift == 0) out.push_back(std::uint8_t(id >> shift));
    out.push_back(std::uint8_t(0x80 | data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace fennix::facts::testing
