// Feeds any bytes to dirclip's rewrite and holds it against a plain reading
// of its rules, one candidate at a time. The rewrite's caches and its
// memchr-driven scan must give the same bytes and the same cuts; a sink that
// refuses midway must have received a prefix of the full output, and the
// scan split into parts must give the same as a single one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dirclip/rewrite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool promise) {
    if (!promise) std::abort();
}

// Slow and obvious: rescans from every candidate.
Bytes Model(std::span<const std::uint8_t> in, std::uint64_t& cuts) {
    const std::size_t n = in.size();
    Bytes out;
    std::size_t i = 0;
    while (i < n) {
        if (i + 7 < n && in[i] == 0x22 && in[i + 1] == 0 && in[i + 4] == 0x3A && in[i + 5] == 0 &&
            in[i + 6] == 0x5C && in[i + 7] == 0) {
            std::size_t q = 0;
            for (std::size_t p = i + 2; p + 1 < n; p += 2) {
                if (in[p] == 0x22 && in[p + 1] == 0) {
                    q = p;
                    break;
                }
            }
            if (q > i + 6) {
                std::size_t s = i + 8;
                for (std::size_t p = i + 8; p < q; p += 2) {
                    if (in[p] == 0x5C && in[p + 1] == 0) s = p + 2;
                }
                out.insert(out.end(), {0x22, 0x00});
                out.insert(out.end(), in.begin() + std::ptrdiff_t(s),
                           in.begin() + std::ptrdiff_t(q));
                out.insert(out.end(), {0x22, 0x00});
                ++cuts;
                i = q + 2;
                continue;
            }
        }
        out.push_back(in[i]);
        ++i;
    }
    return out;
}

class StoppingSink : public dirclip::ByteSink {
public:
    explicit StoppingSink(std::size_t pieces) : m_left(pieces) {}
    bool Put(std::span<const std::uint8_t> bytes) override {
        Require(!bytes.empty());
        if (m_left == 0) return false;
        --m_left;
        taken.insert(taken.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes taken;

private:
    std::size_t m_left;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    Bytes out;
    const dirclip::RewriteResult r = dirclip::RewritePaths(in, out);
    Require(r.complete);
    Require(r.written == out.size());
    Require(out.size() <= size);
    Require(r.cuts > 0 || out == Bytes(in.begin(), in.end()));

    std::uint64_t cuts = 0;
    Require(Model(in, cuts) == out);
    Require(cuts == r.cuts);

    // The first cut, and a rewrite that starts there, agree with the whole.
    const std::size_t first = dirclip::FirstCut(in);
    Require((first == size) == (r.cuts == 0));
    StoppingSink whole(SIZE_MAX);
    Require(dirclip::RewritePaths(in, whole, first).cuts == r.cuts);
    Require(whole.taken == out);

    // Parts small enough that cuts cross their borders, up to a few paths
    // long, scanned ahead by workers or by the writer alone. Taken from the
    // size, which the fuzzer varies, as the bytes of UTF-16 text are mostly
    // zero at odd places.
    const dirclip::ScanParts shape{1 + (size * 31 + (size == 0 ? 0 : data[0])) % 96,
                                   int(size / 3 % 3), true};
    Bytes parted;
    const dirclip::RewriteResult p = dirclip::RewritePaths(in, parted, shape);
    Require(p.complete && p.cuts == r.cuts);
    Require(parted == out);
    Require(dirclip::FirstCut(in, shape) == first);

    StoppingSink sink(size == 0 ? 0 : data[0] % 8);
    const dirclip::RewriteResult partial = dirclip::RewritePaths(in, sink);
    Require(partial.written == sink.taken.size());
    Require(sink.taken.size() <= out.size());
    Require(std::equal(sink.taken.begin(), sink.taken.end(), out.begin()));
    Require(!partial.complete || sink.taken == out);
    return 0;
}
