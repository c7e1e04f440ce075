#include "dirclip/rewrite.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace dirclip {

namespace {

constexpr std::uint8_t kQuote = 0x22;
constexpr std::uint8_t kColon = 0x3A;
constexpr std::uint8_t kBackslash = 0x5C;
constexpr std::size_t kNone = SIZE_MAX;

// Finds the next '"' character (bytes 0x22 0x00) at a given parity. The
// starting points of the queries only grow, so the answer for a parity holds
// until a query starts past it; that keeps a file full of unclosed candidates
// from being searched to its end over and over.
class QuoteFinder {
public:
    explicit QuoteFinder(std::span<const std::uint8_t> in) : m_in(in) {}

    // The first position p >= from, p of the same parity as `from`, holding
    // the pair; kNone when there is none before the end.
    std::size_t From(std::size_t from) {
        Cache& c = m_cache[from & 1];
        if (c.known && (c.at == kNone || c.at >= from)) return c.at;
        c.known = true;
        c.at = kNone;
        for (std::size_t p = from; p + 1 < m_in.size(); p += 2) {
            if (m_in[p] == kQuote && m_in[p + 1] == 0) {
                c.at = p;
                break;
            }
        }
        return c.at;
    }

private:
    struct Cache {
        bool known = false;
        std::size_t at = kNone;
    };
    std::span<const std::uint8_t> m_in;
    Cache m_cache[2];
};

// The high bytes count too: CJK characters such as U+4E22, U+4E3A and U+4E5C
// share their low bytes with the quote, the colon and the backslash.
bool StartsPath(std::span<const std::uint8_t> in, std::size_t i) {
    return i + 7 < in.size() && in[i] == kQuote && in[i + 1] == 0 && in[i + 4] == kColon &&
           in[i + 5] == 0 && in[i + 6] == kBackslash && in[i + 7] == 0;
}

// The first byte of the name: after the last '\' character between the one
// at i+6 and the closing quote at q.
std::size_t NameStart(std::span<const std::uint8_t> in, std::size_t i, std::size_t q) {
    for (std::size_t p = q; p >= i + 10;) {
        p -= 2;
        if (in[p] == kBackslash && in[p + 1] == 0) return p + 2;
    }
    return i + 8;
}

class Emitter {
public:
    Emitter(ByteSink& sink, RewriteResult& result) : m_sink(sink), m_result(result) {}

    bool Put(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return true;
        if (!m_sink.Put(bytes)) return false;
        m_result.written += bytes.size();
        return true;
    }

private:
    ByteSink& m_sink;
    RewriteResult& m_result;
};

// The next path to cut that opens at or after `i` and before `end`: its
// opening quote and its closing quote, or false when there is none.
bool NextCut(std::span<const std::uint8_t> in, QuoteFinder& quotes, std::size_t& i, std::size_t& q,
             std::size_t end = SIZE_MAX) {
    if (in.size() < 8) return false;
    const std::size_t last = std::min(in.size() - 7, end);
    // Candidates are found by their colon, which is rarer than the quote in
    // most text; i is then the quote's place, four bytes before it.
    while (i < last) {
        const void* hit = std::memchr(in.data() + i + 4, kColon, last - i);
        if (hit == nullptr) return false;
        i = std::size_t(static_cast<const std::uint8_t*>(hit) - in.data()) - 4;
        if (StartsPath(in, i)) {
            q = quotes.From(i + 2);
            if (q != kNone && q >= i + 6) return true;
        }
        ++i;
    }
    return false;
}

// The first cut that opens in [from, end), or kNone.
std::size_t FirstCutBetween(std::span<const std::uint8_t> in, std::size_t from, std::size_t end) {
    QuoteFinder quotes(in);
    std::size_t i = from, q = 0;
    return NextCut(in, quotes, i, q, end) ? i : kNone;
}

}  // namespace

// A large input is searched in parts, one thread each: the whole search is
// all there is to a run that cuts nothing, and it is bound by memory, whose
// pages the threads also fault in side by side.
std::size_t FirstCut(std::span<const std::uint8_t> in) {
    constexpr std::size_t kPart = std::size_t(16) << 20;
    const std::size_t parts = std::min<std::size_t>(
        {in.size() / kPart, std::max(1u, std::thread::hardware_concurrency()), 8});
    if (parts < 2) return std::min(FirstCutBetween(in, 0, in.size()), in.size());
    const std::size_t step = in.size() / parts;
    std::vector<std::size_t> found(parts, kNone);
    auto search = [&found, in, step, parts](std::size_t k) {
        found[k] = FirstCutBetween(in, k * step, k + 1 == parts ? in.size() : (k + 1) * step);
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(search, k);
        } catch (const std::system_error&) {
            search(k);  // no thread to be had: here, then
        }
    }
    search(0);
    for (std::thread& t : threads) t.join();
    for (const std::size_t at : found)
        if (at != kNone) return at;
    return in.size();
}

RewriteResult RewritePaths(std::span<const std::uint8_t> in, ByteSink& sink, std::size_t from) {
    static constexpr std::uint8_t kQuoteChar[2] = {kQuote, 0};
    RewriteResult result;
    Emitter out(sink, result);
    QuoteFinder quotes(in);
    std::size_t copied = 0;  // everything before this has been handed on
    std::size_t i = std::min(from, in.size());
    std::size_t q = 0;
    while (NextCut(in, quotes, i, q)) {
        const std::size_t s = NameStart(in, i, q);
        if (!out.Put(in.subspan(copied, i - copied)) || !out.Put(kQuoteChar) ||
            !out.Put(in.subspan(s, q - s)) || !out.Put(kQuoteChar))
            return result;
        ++result.cuts;
        i = q + 2;
        copied = i;
    }
    if (!out.Put(in.subspan(copied))) return result;
    result.complete = true;
    return result;
}

RewriteResult RewritePaths(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    class VectorSink : public ByteSink {
    public:
        explicit VectorSink(std::vector<std::uint8_t>& v) : m_v(v) {}
        bool Put(std::span<const std::uint8_t> bytes) override {
            m_v.insert(m_v.end(), bytes.begin(), bytes.end());
            return true;
        }

    private:
        std::vector<std::uint8_t>& m_v;
    };
    out.clear();
    out.reserve(in.size());
    VectorSink sink(out);
    return RewritePaths(in, sink);
}

}  // namespace dirclip
