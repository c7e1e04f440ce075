#include "dirclip/rewrite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dirclip {

namespace {

constexpr std::uint8_t kQuote = 0x22;
constexpr std::uint8_t kColon = 0x3A;
constexpr std::uint8_t kBackslash = 0x5C;
constexpr std::size_t kNone = SIZE_MAX;

// Finds the next '"' character (bytes 0x22 0x00) at a given parity. The
// starting points of the queries only grow (each scanning thread has a
// finder of its own), so the answer for a parity holds until a query starts
// past it; that keeps a file full of unclosed candidates from being searched
// to its end over and over.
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
std::size_t FirstCutBetween(std::span<const std::uint8_t> in, QuoteFinder& quotes, std::size_t from,
                            std::size_t end) {
    std::size_t i = from, q = 0;
    return NextCut(in, quotes, i, q, end) ? i : kNone;
}

struct Cut {
    std::size_t open;   // the opening quote
    std::size_t name;   // the name's first byte
    std::size_t close;  // the closing quote
};

// The cuts that a scan starting at `begin` makes among the paths opening in
// [begin, end); a closing quote may lie far beyond `end`. Not `scanned` when
// no worker could do it: the writer scans it then.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool scanned = false;
    std::vector<Cut> cuts;
};

void ScanPart(std::span<const std::uint8_t> in, QuoteFinder& quotes, Part& part) {
    std::size_t i = part.begin, q = 0;
    while (NextCut(in, quotes, i, q, part.end)) {
        part.cuts.push_back({i, NameStart(in, i, q), q});
        i = q + 2;
    }
    part.scanned = true;
}

// Splits [begin, end of input) into parts that workers scan ahead of the
// writer, at most a window of parts ahead, so that the cuts held stay few.
// The writer takes the parts in order; one that no worker has claimed yet it
// scans itself, which is all there is without workers.
class PartScanner {
public:
    PartScanner(std::span<const std::uint8_t> in, std::size_t begin, const ScanParts& shape)
        : m_in(in),
          m_begin(begin),
          m_step(std::max<std::size_t>(shape.partBytes, 1)),
          m_waitForWorkers(shape.waitForWorkers) {
        const std::size_t left = in.size() - begin;
        const std::size_t count = left == 0 ? 0 : (left - 1) / m_step + 1;
        m_cuts.resize(count);
        m_state.resize(count, kWaiting);
        const unsigned cores = std::thread::hardware_concurrency();
        std::size_t workers = shape.workers >= 0 ? std::size_t(shape.workers)
                              : cores > 1        ? std::min(cores - 1, 4u)
                                                 : 0;
        workers = std::min(workers, count > 0 ? count - 1 : 0);
        m_window = 4 * workers + 1;
        for (std::size_t w = 0; w < workers; ++w) {
            try {
                m_workers.emplace_back(&PartScanner::Work, this);
            } catch (const std::system_error&) {
                break;  // the writer scans what nobody claims
            }
        }
    }

    ~PartScanner() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread& t : m_workers) t.join();
    }

    PartScanner(const PartScanner&) = delete;
    PartScanner& operator=(const PartScanner&) = delete;

    std::size_t Count() const { return m_cuts.size(); }

    // Part k, scanned unless a worker ran out of memory on it.
    Part Take(std::size_t k) {
        Part part = Bounds(k);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (k >= m_next && !(m_waitForWorkers && !m_workers.empty())) {
            m_next = k + 1;
            return part;  // nobody has it: the writer scans it as it goes
        }
        m_scanned.wait(lock, [this, k] { return m_state[k] != kWaiting; });
        part.scanned = m_state[k] == kScanned;
        part.cuts = std::move(m_cuts[k]);
        return part;
    }

    // The writer is done with parts up to k: the workers may go further.
    void Release(std::size_t k) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_released = k + 1;
        }
        m_room.notify_all();
    }

private:
    enum State : std::uint8_t { kWaiting, kScanned, kLeftToWriter };

    Part Bounds(std::size_t k) const {
        Part part;
        part.begin = m_begin + k * m_step;
        part.end = part.begin + std::min(m_step, m_in.size() - part.begin);
        return part;
    }

    bool Claim(std::size_t& k) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(
            lock, [this] { return m_stop || m_next >= Count() || m_next < m_released + m_window; });
        if (m_stop || m_next >= Count()) return false;
        k = m_next++;
        return true;
    }

    void Work() {
        QuoteFinder quotes(m_in);  // a worker's claims only grow, so its answers keep holding
        std::size_t k = 0;
        while (Claim(k)) {
            Part part = Bounds(k);
            State state = kScanned;
            try {
                ScanPart(m_in, quotes, part);
            } catch (const std::bad_alloc&) {
                state = kLeftToWriter;  // the writer scans as it goes, holding nothing
                part.cuts = {};
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_cuts[k] = std::move(part.cuts);
                m_state[k] = state;
            }
            m_scanned.notify_one();
        }
    }

    std::span<const std::uint8_t> m_in;
    std::size_t m_begin;
    std::size_t m_step;
    bool m_waitForWorkers;
    std::size_t m_window = 1;
    std::vector<std::vector<Cut>> m_cuts;
    std::vector<State> m_state;
    std::size_t m_next = 0;      // the first part not claimed yet
    std::size_t m_released = 0;  // parts the writer is done with
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_scanned;  // the writer waits on it
    std::condition_variable m_room;     // the workers wait on it
    std::vector<std::thread> m_workers;
};

// The writer's side: the cuts already handed on up to `copied`, and where the
// sequential scan goes on.
struct Writer {
    std::span<const std::uint8_t> in;
    Emitter& out;
    RewriteResult& result;
    QuoteFinder quotes;  // for the scans it makes itself; `pos` only grows
    std::size_t copied = 0;
    std::size_t pos = 0;

    bool Put(const Cut& cut) {
        static constexpr std::uint8_t kQuoteChar[2] = {kQuote, 0};
        if (!out.Put(in.subspan(copied, cut.open - copied)) || !out.Put(kQuoteChar) ||
            !out.Put(in.subspan(cut.name, cut.close - cut.name)) || !out.Put(kQuoteChar))
            return false;
        ++result.cuts;
        pos = copied = cut.close + 2;
        return true;
    }

    // Hands on the cuts that the sequential scan, arriving at `pos`, makes
    // in `part`. The part's own cuts were found from its start; where a cut
    // from before reaches into it, the scan goes on by itself until it meets
    // one of theirs again, from where they are the same.
    bool Take(const Part& part) {
        const std::vector<Cut>& cuts = part.cuts;
        std::size_t j = 0;
        while (pos < part.end) {
            if (part.scanned) {
                while (j < cuts.size() && cuts[j].open < pos) ++j;
                // Where the part's own scan stood before reaching cuts[j].
                const std::size_t from = j == 0 ? part.begin : cuts[j - 1].close + 2;
                if (from <= pos) {
                    for (; j < cuts.size(); ++j)
                        if (!Put(cuts[j])) return false;
                    break;
                }
            }
            std::size_t i = pos, q = 0;
            if (!NextCut(in, quotes, i, q, part.end)) break;
            if (!Put({i, NameStart(in, i, q), q})) return false;
        }
        pos = std::max(pos, part.end);
        return true;
    }
};

}  // namespace

// A large input is searched in parts on threads: the whole search is all
// there is to a run that cuts nothing, and it is bound by memory, whose pages
// the threads also fault in side by side. Parts are claimed in order, so once
// one holds a cut, no later part needs searching.
std::size_t FirstCut(std::span<const std::uint8_t> in, const ScanParts& shape) {
    const std::size_t step = std::max<std::size_t>(shape.partBytes, 1);
    const std::size_t count = in.empty() ? 0 : (in.size() - 1) / step + 1;
    std::vector<std::size_t> found(count, kNone);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstHit{count};  // the first part known to hold a cut
    auto search = [&] {
        QuoteFinder quotes(in);  // this thread's claims only grow
        for (std::size_t k = 0; (k = next.fetch_add(1)) < count && k < firstHit.load();) {
            const std::size_t begin = k * step;
            const std::size_t at =
                FirstCutBetween(in, quotes, begin, begin + std::min(step, in.size() - begin));
            if (at == kNone) continue;
            found[k] = at;
            for (std::size_t seen = firstHit.load(); k < seen;)
                if (firstHit.compare_exchange_weak(seen, k)) break;
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t workers = shape.workers >= 0 ? std::size_t(shape.workers) : std::min(cores, 8u) - 1;
    workers = std::min(workers, count > 0 ? count - 1 : 0);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            threads.emplace_back(search);
        } catch (const std::system_error&) {
            break;  // the parts left are searched here
        }
    }
    search();
    for (std::thread& t : threads) t.join();
    const std::size_t k = firstHit.load();
    return k < count ? found[k] : in.size();
}

RewriteResult RewritePaths(std::span<const std::uint8_t> in, ByteSink& sink, std::size_t from,
                           const ScanParts& shape) {
    RewriteResult result;
    Emitter out(sink, result);
    const std::size_t begin = std::min(from, in.size());
    PartScanner scanner(in, begin, shape);
    Writer writer{in, out, result, QuoteFinder(in), begin, begin};
    if (!out.Put(in.first(begin))) return result;
    for (std::size_t k = 0; k < scanner.Count(); ++k) {
        if (!writer.Take(scanner.Take(k))) return result;
        scanner.Release(k);
    }
    if (!out.Put(in.subspan(writer.copied))) return result;
    result.complete = true;
    return result;
}

RewriteResult RewritePaths(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                           const ScanParts& shape) {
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
    return RewritePaths(in, sink, 0, shape);
}

}  // namespace dirclip
