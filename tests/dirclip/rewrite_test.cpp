// The rewrite on byte images: what is cut, what is kept, and agreement with
// the original byte-at-a-time algorithm wherever paths are plain Latin-1.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dirclip/rewrite.h"
#include "tests/dirclip/run.h"

namespace {

using namespace dirclip::testing;

Bytes Raw(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

struct Case {
    const char* name;
    Bytes in;
    Bytes out;
    std::uint64_t cuts;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class RewriteTable : public ::testing::TestWithParam<Case> {};

// Parts of one byte up to the whole input, scanned by the writer alone or by
// workers ahead of it: each must give the bytes of a single scan.
// With workers, the writer waits for their scans, which it would otherwise
// mostly overtake on inputs this small.
const dirclip::ScanParts kShapes[] = {
    {SIZE_MAX, 0}, {1, 0},        {2, 1, true},   {3, 3, true}, {5, 0},
    {16, 2, true}, {61, 1, true}, {256, 3, true}, {61, 2},
};

std::string Describe(const dirclip::ScanParts& shape) {
    return "parts of " + std::to_string(shape.partBytes) + " bytes, " +
           std::to_string(shape.workers) + " workers";
}

TEST_P(RewriteTable, GivesTheExpectedBytesAndCuts) {
    const Case& c = GetParam();
    for (const dirclip::ScanParts& shape : kShapes) {
        Bytes out;
        const dirclip::RewriteResult r = dirclip::RewritePaths(c.in, out, shape);
        EXPECT_TRUE(r.complete) << Describe(shape);
        EXPECT_EQ(out, c.out) << Describe(shape);
        EXPECT_EQ(r.cuts, c.cuts) << Describe(shape);
        EXPECT_EQ(r.written, out.size()) << Describe(shape);
    }
    Bytes out;
    dirclip::RewritePaths(c.in, out);
    // The first cut is where the output first differs, or none.
    const std::size_t first = dirclip::FirstCut(c.in);
    EXPECT_EQ(first == c.in.size(), c.cuts == 0);
    if (c.cuts > 0) {
        EXPECT_TRUE(std::equal(c.in.begin(), c.in.begin() + std::ptrdiff_t(first), out.begin()));
        EXPECT_EQ(c.in[first], 0x22);
    }
}

const Bytes& U16Quote() {
    static const Bytes quote = U16(u"\"");
    return quote;
}

const Bytes kText = U16(u"see \"C:\\Program Files\\Tool\\tool.exe\" here");

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteTable,
    ::testing::Values(
        Case{"Empty", {}, {}, 0},
        Case{"NoPattern", Cat({Raw("RIFF\x22\x00\x3A"), U16(u"plain text, no path")}),
             Cat({Raw("RIFF\x22\x00\x3A"), U16(u"plain text, no path")}), 0},
        Case{"OnePathInText", kText, U16(u"see \"tool.exe\" here"), 1},
        Case{"SeveralPathsInFileOrder",
             U16(u"\"C:\\a\\one.txt\",\"D:\\b\\c\\two.txt\";\"E:\\three\""),
             U16(u"\"one.txt\",\"two.txt\";\"three\""), 3},
        Case{"PathWithNoFolder", U16(u"\"C:\\name.ext\""), U16(u"\"name.ext\""), 1},
        Case{"PathEndingInBackslashKeepsAnEmptyName", U16(u"\"C:\\dir\\\"x"), U16(u"\"\"x"), 1},
        Case{"EightBitPathIsNotMatched", Raw("\"C:\\dir\\name.ext\""), Raw("\"C:\\dir\\name.ext\""),
             0},
        Case{"OddOffset", Cat({Raw("\x01"), U16(u"\"C:\\d\\n.e\""), Raw("\x02")}),
             Cat({Raw("\x01"), U16(u"\"n.e\""), Raw("\x02")}), 1},
        // The backslash would be the last byte's successor.
        Case{"PatternRunsPastTheEnd", Raw("xx\x22\x00\x43\x00\x3A\x00"),
             Raw("xx\x22\x00\x43\x00\x3A\x00"), 0},
        Case{"BackslashIsTheLastByte", Raw("\x22\x00\x43\x00\x3A\x00\x5C"),
             Raw("\x22\x00\x43\x00\x3A\x00\x5C"), 0},
        Case{"CjkName", U16(u"\"C:\\文档\\报告.txt\""), U16(u"\"报告.txt\""), 1},
        Case{"CyrillicFolderAndName", U16(u"\"D:\\Папка\\файл.doc\"!"), U16(u"\"файл.doc\"!"), 1},
        // U+2200, U+0122, U+225C, U+015C, U+5C22: their bytes hold 0x22 or
        // 0x5C but they are neither a quote nor a backslash.
        Case{"NameWithQuoteAndBackslashBytes",
             U16(u"\"C:\\x\\\u2200\u0100\u0122\u225C\u015C\u5C22\""),
             U16(u"\"\u2200\u0100\u0122\u225C\u015C\u5C22\""), 1},
        // 丢 U+4E22, 为 U+4E3A and 乜 U+4E5C have the low bytes of the quote,
        // the colon and the backslash: text of them is no path.
        Case{"CjkQuoteLowByte", U16(u"\u4E22C:\\a\\b\""), U16(u"\u4E22C:\\a\\b\""), 0},
        Case{"CjkColonLowByte", U16(u"\"C\u4E3A\\a\\b\""), U16(u"\"C\u4E3A\\a\\b\""), 0},
        Case{"CjkBackslashLowByte", U16(u"\"C:\u4E5Ca\\b\""), U16(u"\"C:\u4E5Ca\\b\""), 0},
        Case{"CjkTextThenPath", U16(u"\u4E22C\u4E3A\u4E5C\u4E5C\"C:\\d\\n\""),
             U16(u"\u4E22C\u4E3A\u4E5C\u4E5C\"n\""), 1},
        Case{"FolderWithBackslashByteIsNotASeparator", U16(u"\"C:\\a\u015Cb\\c\""), U16(u"\"c\""),
             1},
        Case{"DriveLetterIsAQuote", U16(u"\"\":\\a\\b\" \"C:\\d\\e\""), U16(u"\"\":\\a\\b\" \"e\""),
             1},
        Case{"NoClosingQuote", U16(u"x \"C:\\dir\\name"), U16(u"x \"C:\\dir\\name"), 0},
        // A lone 0x22 at the end is half a character, not a closing quote.
        Case{"ClosingQuoteCutInHalf", Cat({U16(u"\"C:\\d\\n"), Raw("\x22")}),
             Cat({U16(u"\"C:\\d\\n"), Raw("\x22")}), 0},
        // Unclosed candidates at one parity must not hide a path at the other.
        Case{"UnclosedThenPathAtOtherParity",
             Cat({U16(u"\"C:\\a "), Raw("z"), U16(u"\"D:\\x\\y\"")}),
             Cat({U16(u"\"C:\\a "), Raw("z"), U16(u"\"y\"")}), 1},
        Case{"BytesAfterTheClosingQuoteAreKept", Cat({U16(u"\"C:\\d\\n\""), Raw("\x41\x42\x43")}),
             Cat({U16(u"\"n\""), Raw("\x41\x42\x43")}), 1}),
    [](const auto& test) { return std::string(test.param.name); });

// The original algorithm, byte at a time, for agreement on Latin-1 text.
// nullopt where it would write bytes a second time (a drive letter that is a
// quote); with no closing quote it copies the byte, as the rewrite does.
std::optional<Bytes> OriginalAlgorithm(const Bytes& in) {
    const std::size_t n = in.size();
    auto at = [&](std::size_t k) { return k < n ? in[k] : std::uint8_t(0); };
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(at(i) == 0x22 && at(i + 4) == 0x3A && at(i + 6) == 0x5C)) {
            out.push_back(in[i]);
            continue;
        }
        std::size_t q = i + 1;
        while (q < n && in[q] != 0x22) ++q;
        if (q == n) {
            out.push_back(in[i]);
            continue;
        }
        std::size_t s = q;
        while (s > 0 && in[s] != 0x5C) --s;
        if (s < i + 6) return std::nullopt;
        out.push_back(0x22);
        out.push_back(0);
        for (s += 2; s <= q; s += 2) {
            out.push_back(in[s]);
            out.push_back(0);
        }
        i = q + 1;
    }
    return out;
}

TEST(RewriteLatin1, MatchesTheOriginalAlgorithmOnATable) {
    const std::u16string texts[] = {
        u"",
        u"\"C:\\Dokumente\\Übersicht\\Bücher.xls\"",
        u"a\"C:\\é\\ÿ\"b\"D:\\ñ\"c",
        u"\"C:\\x\\\"C:\\y\\z\"",
        u"\"C:\\a \"C:\\b\\c\" d",
        u"\"\"C:\\a\\b\"",
        u"\"C:\\\\\\\"",
        u"::\\\\\"\"C:\\\"",
    };
    for (const std::u16string& text : texts) {
        const Bytes in = U16(text);
        const std::optional<Bytes> want = OriginalAlgorithm(in);
        ASSERT_TRUE(want.has_value()) << in.size();
        Bytes got;
        dirclip::RewritePaths(in, got);
        EXPECT_EQ(got, *want) << "text of " << text.size() << " characters";
    }
}

TEST(RewriteLatin1, MatchesTheOriginalAlgorithmOnRandomText) {
    // Few letters, so that paths, stray quotes and folders come often.
    const char16_t alphabet[] = u"\"\"\":\\\\\\Cé ÿ";
    std::mt19937 rng(20261221);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u16string text(rng() % 40, u' ');
        for (char16_t& c : text) c = alphabet[rng() % (sizeof alphabet / 2 - 1)];
        const Bytes in = U16(text);
        const std::optional<Bytes> want = OriginalAlgorithm(in);
        if (!want) continue;
        // Without workers, which would only add the cost of starting them
        // to so many small inputs; the writer then meets every border itself.
        for (const dirclip::ScanParts& shape : kShapes) {
            if (shape.workers > 0) continue;
            Bytes got;
            dirclip::RewritePaths(in, got, shape);
            ASSERT_EQ(got, *want) << "round " << round << ", " << Describe(shape);
        }
        ++compared;
    }
    EXPECT_GT(compared, 10000);
}

// Accepts a given number of pieces, then refuses.
class RefusingSink : public dirclip::ByteSink {
public:
    explicit RefusingSink(int accept) : m_accept(accept) {}
    bool Put(std::span<const std::uint8_t> bytes) override {
        if (m_accept-- <= 0) return false;
        m_taken.insert(m_taken.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes m_taken;

private:
    int m_accept;
};

TEST(RewriteSink, StopsAtTheFirstRefusalAndCountsOnlyWhatWasTaken) {
    const Bytes in = U16(u"ab \"C:\\d\\one\" cd \"C:\\d\\two\" ef");
    Bytes full;
    ASSERT_TRUE(dirclip::RewritePaths(in, full).complete);
    // Workers still scanning ahead when the sink refuses must be stopped.
    for (const dirclip::ScanParts& shape : kShapes) {
        for (int accept = 0; accept < 12; ++accept) {
            RefusingSink sink(accept);
            const dirclip::RewriteResult r = dirclip::RewritePaths(in, sink, 0, shape);
            if (r.complete) {
                EXPECT_EQ(sink.m_taken, full) << Describe(shape);
                break;
            }
            EXPECT_EQ(r.written, sink.m_taken.size()) << Describe(shape);
            ASSERT_LE(sink.m_taken.size(), full.size()) << Describe(shape);
            EXPECT_TRUE(std::equal(sink.m_taken.begin(), sink.m_taken.end(), full.begin()))
                << Describe(shape);
            EXPECT_LE(r.cuts, 2u) << Describe(shape);
        }
    }
}

// Text in which cuts cross part borders and reach over whole parts, and
// whose scan from inside a cut finds paths the scan from the start skips:
// paths at both parities, paths within paths, unclosed candidates, stray
// quotes and backslashes.
Bytes RandomPathText(std::mt19937& rng, std::size_t size) {
    const Bytes pieces[] = {
        U16(u"\"C:\\d\\name.ext\""),
        U16(u"\"C:\\a\\b\\c\\"),           // closed by a later quote
        U16(u"\"D:\\x \"E:\\y\\z\" w\""),  // a path within a path
        Raw("\x01"),                       // shifts what follows to the other parity
        U16(u"\""),
        U16(u"\\"),
        U16(u"some text of the clip "),
        U16(u"\u4E22C\u4E3A\u4E5C"),
    };
    Bytes in;
    while (in.size() < size) {
        const Bytes& piece = pieces[rng() % std::size(pieces)];
        in.insert(in.end(), piece.begin(), piece.end());
    }
    return in;
}

TEST(RewriteInParts, GivesTheBytesOfOneScanWhereverThePartsEnd) {
    std::mt19937 rng(23);
    for (int round = 0; round < 200; ++round) {
        const Bytes in = RandomPathText(rng, 64 + rng() % 2000);
        Bytes want;
        const dirclip::RewriteResult whole = dirclip::RewritePaths(in, want, {SIZE_MAX, 0});
        for (const dirclip::ScanParts& shape : kShapes) {
            Bytes got;
            const dirclip::RewriteResult r = dirclip::RewritePaths(in, got, shape);
            ASSERT_EQ(got, want) << "round " << round << ", " << Describe(shape);
            ASSERT_EQ(r.cuts, whole.cuts) << "round " << round << ", " << Describe(shape);
        }
    }
}

// As the program runs it: parts of the default size, workers by the cores.
TEST(RewriteInParts, ALargeInputGivesTheBytesOfOneScan) {
    std::mt19937 rng(2026);
    const Bytes in = RandomPathText(rng, std::size_t(9) << 20);
    ASSERT_GT(in.size(), 4 * dirclip::ScanParts{}.partBytes);
    Bytes want, got;
    const dirclip::RewriteResult whole = dirclip::RewritePaths(in, want, {SIZE_MAX, 0});
    const dirclip::RewriteResult r = dirclip::RewritePaths(in, got);
    EXPECT_GT(whole.cuts, 100000u);
    EXPECT_EQ(r.cuts, whole.cuts);
    EXPECT_TRUE(got == want);
    // And from the first cut, as the program starts it.
    RefusingSink sink(INT_MAX);
    EXPECT_EQ(dirclip::RewritePaths(in, sink, dirclip::FirstCut(in)).cuts, whole.cuts);
    EXPECT_TRUE(sink.m_taken == want);
}

// A large input is searched in parts side by side; the first cut must be
// found wherever it lies, across the parts' borders too, on every shape of
// parts: thirds on one, two or three workers, and the default.
TEST(FirstCutLarge, FindsTheFirstPathWhereverItLies) {
    constexpr std::size_t kSize = std::size_t(48) << 20;
    const Bytes path = U16(u"\"C:\\d\\n\"");
    const Bytes open = U16(u"\"C:\\d\\n");  // closed only by a later quote
    struct Placed {
        std::size_t at;
        const Bytes* bytes;
    };
    struct LargeCase {
        std::string name;
        std::vector<Placed> placed;
        std::size_t first;  // kSize for none
    };
    std::vector<LargeCase> cases = {
        {"None", {}, kSize},
        {"AtTheStart", {{10, &path}}, 10},
        {"InTheLastPart", {{kSize - 100, &path}}, kSize - 100},
        {"TheEarlierOfTwo", {{kSize - 100, &path}, {kSize / 3 + 5, &path}}, kSize / 3 + 5},
        {"TheEarlierOfTwoFirstPart", {{kSize - 100, &path}, {10, &path}}, 10},
        {"ClosedInTheLastPart", {{7, &open}, {kSize - 21, &U16Quote()}}, 7},
    };
    constexpr std::size_t kThird = kSize / 3;
    for (const std::size_t border : {kThird, 2 * kThird}) {
        // Opening just before the border, at it, or with its closing quote after it.
        cases.push_back({"Across" + std::to_string(border), {{border - 3, &path}}, border - 3});
        cases.push_back({"AtTheBorder" + std::to_string(border), {{border, &path}}, border});
        cases.push_back({"ClosedAfter" + std::to_string(border),
                         {{border - 20, &open}, {border + 100, &U16Quote()}},
                         border - 20});
    }
    // Parts of a third, whose borders the cases straddle, also where there is
    // only one core; parts of the default size on every core.
    const dirclip::ScanParts shapes[] = {{kThird, 0}, {kThird, 2}, {kThird - 1, 1}, {}};
    Bytes in(kSize, 0x20);
    for (const LargeCase& c : cases) {
        std::fill(in.begin(), in.end(), 0x20);
        for (const Placed& p : c.placed)
            std::copy(p.bytes->begin(), p.bytes->end(), in.begin() + std::ptrdiff_t(p.at));
        for (const dirclip::ScanParts& shape : shapes)
            EXPECT_EQ(dirclip::FirstCut(in, shape), c.first) << c.name << ", " << Describe(shape);
    }
}

// A megabyte of real candidates, closed and unclosed, at both byte parities:
// each closed one is cut once, and a quote at the other parity never closes
// a candidate.
TEST(RewriteScale, ManyCandidatesEachCutOnce) {
    const Bytes closed = U16(u"x\"C:\\d\\n.t\"");
    const Bytes closedOut = U16(u"x\"n.t\"");
    Bytes in, expected;
    std::uint64_t cuts = 0;
    while (in.size() < (1u << 20)) {
        in.insert(in.end(), closed.begin(), closed.end());
        expected.insert(expected.end(), closedOut.begin(), closedOut.end());
        ++cuts;
        if (cuts % 1000 == 0) {
            // One byte shifts the rest to the other parity.
            in.push_back('y');
            expected.push_back('y');
        }
    }
    // Unclosed at the end: one at each parity, each with the other's quote after it.
    const Bytes tail = Cat({U16(u"\"C:\\open"), Raw("z"), U16(u"\"C:\\too")});
    in.insert(in.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    Bytes out;
    const dirclip::RewriteResult r = dirclip::RewritePaths(in, out);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.cuts, cuts);
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(dirclip::FirstCut(in), 2u);
    EXPECT_EQ(dirclip::FirstCut(tail), tail.size());
}

}  // namespace
