// The bounded reader core that every container's header reader is built on:
// the window and its read budget, refusals that name their check and offset,
// a cursor over a stretch of the file clipped to its enclosing part, and the
// walk over a part's children.
//
// A reader keeps one HeaderReader for the whole walk, opens a Cursor on each
// part it reads (Cursor::Take and Node::Data split off the children), reads
// numbers with the cursor's loads, and returns a refusal made by Refuse, or
// by RefuseRead when a load failed: that tells a spent budget, a failed read
// and the file's end apart, so a disk error never looks like a cut download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "streams/byte_order.h"
#include "streams/byte_source.h"
#include "streams/header_window.h"
#include "streams/media_file.h"

namespace fennix {

class Cursor;

// Reads through one window within a budget, and records why the walk stopped.
class HeaderReader {
public:
    HeaderReader(ByteSource& source, ReadRefusal& refusal,
                 std::uint64_t budget = kMaxHeaderReadBytes)
        : m_window(source, budget), m_refusal(refusal) {}

    std::uint64_t FileSize() const { return m_window.Size(); }

    // As HeaderWindow::Read.
    bool Read(std::uint64_t at, std::span<std::uint8_t> out, std::uint64_t limit) {
        return m_window.Read(at, out, limit);
    }

    // As HeaderWindow::View: a window's worth seen in place, until the next read.
    std::span<const std::uint8_t> View(std::uint64_t at, std::size_t n) {
        return m_window.View(at, n);
    }

    // A cursor over [at, end); refills of the window read ahead up to `limit`
    // (the enclosing part's end, or the file's end for a walk that may read
    // ahead freely). Defaults to `end`.
    Cursor At(std::uint64_t at, std::uint64_t end, std::uint64_t limit = 0);
    // The whole file.
    Cursor File();

    // Records why the walk stops, and returns `status`.
    ReadStatus Refuse(ReadStatus status, std::string check, std::uint64_t at);

    // A failed load inside `what` (as the reasons name it: "'moov'", "Tracks")
    // as its refusal: the budget spent (kRefused), a read the system failed
    // ("<what> unreadable"), or the file's end ("the file ends inside <what>").
    // A failed read is kCutShort like the file's end: the header is not whole.
    ReadStatus RefuseRead(const std::string& what, std::uint64_t at);

    // The walk's end: a read the system failed anywhere leaves the header
    // unknown, whatever the walk made of it ("<what> unreadable at byte N",
    // the first failed read's offset); else `status` as it is.
    ReadStatus Finish(ReadStatus status, const std::string& what);

    // Forgets a refusal recorded by a walk whose failure refuses nothing (what
    // lies among the media data, after the header is known).
    void Forgive() { m_refusal = ReadRefusal{}; }

    bool OverBudget() const { return m_window.OverBudget(); }
    bool Failed() const { return m_window.Failed(); }

private:
    HeaderWindow m_window;
    ReadRefusal& m_refusal;
};

// A stretch [Offset(), End()) of the file. Every load checks what remains
// first, so nothing past the enclosing part is read; nothing is read until
// asked for. Copies are cheap and independent.
class Cursor {
public:
    Cursor() = default;
    Cursor(HeaderReader& reader, std::uint64_t at, std::uint64_t end, std::uint64_t limit)
        : m_reader(&reader), m_at(at), m_end(end), m_limit(limit < end ? end : limit) {}

    std::uint64_t Offset() const { return m_at; }
    std::uint64_t End() const { return m_end; }
    std::uint64_t Remaining() const { return m_end - m_at; }

    bool Skip(std::uint64_t n) {
        if (n > Remaining()) return false;
        m_at += n;
        return true;
    }
    // Splits off the next `n` bytes as a cursor of their own, which reads
    // ahead as far as this one does.
    bool Take(std::uint64_t n, Cursor& out) {
        if (n > Remaining()) return false;
        out = Cursor(*m_reader, m_at, m_at + n, m_limit);
        m_at += n;
        return true;
    }

    // Fills `out` from the start of what remains, without moving; false when
    // fewer bytes remain or the read fails.
    bool Peek(std::span<std::uint8_t> out) const {
        return out.size() <= Remaining() && m_reader->Read(m_at, out, m_limit);
    }
    bool Read(std::span<std::uint8_t> out) { return Peek(out) && Skip(out.size()); }
    // The first min(Remaining(), `most`) bytes, without moving; empty when the read fails.
    std::vector<std::uint8_t> PeekUpTo(std::size_t most) const;

    bool U8(std::uint8_t& v) {
        return Load<1>(v, [](const std::uint8_t* p) { return *p; });
    }
    bool Be16(std::uint16_t& v) { return Load<2>(v, LoadBe16); }
    bool Be24(std::uint32_t& v) { return Load<3>(v, LoadBe24); }
    bool Be32(std::uint32_t& v) { return Load<4>(v, LoadBe32); }
    bool Be64(std::uint64_t& v) { return Load<8>(v, LoadBe64); }
    bool Le16(std::uint16_t& v) { return Load<2>(v, LoadLe16); }
    bool Le32(std::uint32_t& v) { return Load<4>(v, LoadLe32); }
    bool Le64(std::uint64_t& v) { return Load<8>(v, LoadLe64); }

private:
    template <std::size_t N, typename T, typename F>
    bool Load(T& v, F load) {
        std::uint8_t b[N];
        if (!Read(b)) return false;
        v = T(load(b));
        return true;
    }

    HeaderReader* m_reader = nullptr;
    std::uint64_t m_at = 0;
    std::uint64_t m_end = 0;
    std::uint64_t m_limit = 0;
};

inline Cursor HeaderReader::At(std::uint64_t at, std::uint64_t end, std::uint64_t limit) {
    return Cursor(*this, at, end, limit);
}
inline Cursor HeaderReader::File() {
    return Cursor(*this, 0, FileSize(), FileSize());
}

// One part of a container (a RIFF chunk, a box, an EBML element): its code,
// where its header and data lie, and where the next part after it starts.
struct Node {
    std::uint32_t type = 0;
    std::uint64_t at = 0;    // its header
    std::uint64_t data = 0;  // its data
    std::uint64_t end = 0;   // its data's end as declared (or the parent's, for an unknown size)
    std::uint64_t next = 0;  // where its next sibling starts: end, or past a pad byte
    bool unknownSize = false;
    std::uint64_t DataSize() const { return end - data; }
    // A cursor over the data, reading ahead as far as `limit` (its end by default).
    Cursor Data(HeaderReader& reader, std::uint64_t limit = 0) const {
        return reader.At(data, end, limit);
    }
};

// How many children a walk visits at most, and how its refusal names them.
struct ChildLimit {
    int most = std::numeric_limits<int>::max();
    const char* noun = "parts";  // "more than 256 boxes in 'trak'"
};

// Visits the children that lie in [from, parentEnd): `head(at, child)` reads
// the header at `at` into `child` and returns kOk or its refusal; then
// `visit(child)` returns kOk to go on, or the status that ends the walk.
// Fewer than `minHead` bytes left at the end are slack. `parentName` names
// the parent in the refusal for too many children.
template <typename Head, typename Visit>
ReadStatus EachChild(HeaderReader& reader, std::uint64_t from, std::uint64_t parentEnd,
                     std::uint64_t minHead, ChildLimit limit, const std::string& parentName,
                     Head&& head, Visit&& visit) {
    std::uint64_t at = from;
    for (int n = 0; at < parentEnd && parentEnd - at >= minHead; ++n) {
        if (n == limit.most)
            return reader.Refuse(
                ReadStatus::kRefused,
                "more than " + std::to_string(limit.most) + " " + limit.noun + " in " + parentName,
                at);
        Node child;
        if (const ReadStatus s = head(at, child); s != ReadStatus::kOk) return s;
        if (const ReadStatus s = visit(child); s != ReadStatus::kOk) return s;
        if (child.next <= at) break;  // a header that does not move on ends the walk
        at = child.next;
    }
    return ReadStatus::kOk;
}

}  // namespace fennix
