/*
 * Feeds vertical pieces into single pixel columns of a RasterCell and checks the merged spans that
 * come out. A cell is used in a fixed order: Begin, then AddSpan with column, low, high, tag index
 * and source index, then End, after which the lists can be read. The fixture sets the entity
 * height and the tag tolerance, the two values that decide which pieces join and whose tag wins.
 * Other tests cover copying, refused memory, and the file written for runs with selected cells,
 * which is read back both byte by byte and through the blob loader.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/countingheap.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralgeneration/raster/rastercellblob.h"
#include "wendralruntime/blob/blobhandler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
namespace fs = std::filesystem;

namespace {
struct Piece {
    float low, high;
    i32 navTag;
};

class RasterCellTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        parameters.m_entityHeight = 1.8f;
        parameters.m_advanced.m_navTagRasterMergeTolerance = 0.1f;
        // This has to come before the descriptor, which is computed from m_pixelSize.
        parameters.ComputePixelValues();
        descriptor.Compute(0, 0, 128, 4, 1, parameters.m_pixelSize); // 6 x 6 columns
    }

    // A column's altitudes alternate low and high, two values per merged span, in rising order.
    std::vector<float> Altitudes(const RasterCell &cell, u32 pixel) {
        const auto &list = cell.GetAltitudes(pixel);
        return std::vector<float>(list.m_values, list.m_values + list.m_count);
    }
    // One tag per merged span, so this list is half as long as the altitudes.
    std::vector<i32> NavTags(const RasterCell &cell, u32 pixel) {
        const auto &list = cell.GetNavTagIndices(pixel);
        return std::vector<i32>(list.m_values, list.m_values + list.m_count);
    }

    GeneratorParameters parameters;
    GeneratorCellDescriptor descriptor;
};
} // namespace

TEST_F(RasterCellTest, SpansMergeAcrossGapsTooSmallToStandInAndTakeTheHighestTopsTag) {
    // Pieces join when the gap between them is too small for the entity height of 1.8. From 0.2 to
    // 1.0 the gap is 0.8, so the first case gives one span, 0.0 to 1.1; from 0.2 to 2.5 it is 2.3,
    // so the second keeps two. A tag competes only if its top lies within 0.1 of the highest: 0.95
    // against 1.0 lets tag 5 beat tag 3, whereas 0.5 does not. Tag -1 loses to 5 by the same rule.
    // In the last case the gaps are 1.3 and 1.6, so all three pieces chain into one span.
    struct Case {
        std::vector<Piece> pieces;
        std::vector<float> altitudes;
        std::vector<i32> navTags;
    } cases[] = {
        {{{0.0f, 0.2f, 1}, {1.0f, 1.1f, 2}}, {0.0f, 1.1f}, {2}},
        {{{0.0f, 0.2f, 1}, {2.5f, 2.6f, 2}}, {0.0f, 0.2f, 2.5f, 2.6f}, {1, 2}},
        {{{2.5f, 2.6f, 2}, {0.0f, 0.2f, 1}}, {0.0f, 0.2f, 2.5f, 2.6f}, {1, 2}},
        // Tops within the tolerance of the highest: the larger tag wins, whichever is on top.
        {{{0.0f, 0.95f, 5}, {0.0f, 1.0f, 3}}, {0.0f, 1.0f}, {5}},
        {{{0.0f, 0.95f, 3}, {0.0f, 1.0f, 5}}, {0.0f, 1.0f}, {5}},
        {{{0.0f, 0.5f, 5}, {0.0f, 1.0f, 3}}, {0.0f, 1.0f}, {3}},
        {{{0.0f, 0.95f, 5}, {0.0f, 1.0f, -1}}, {0.0f, 1.0f}, {5}},
        {{{0.3f, 0.3f, 4}}, {0.3f, 0.3f}, {4}},
        // One tag throughout: overlapping pieces join, a wide gap still parts them.
        {{{0.0f, 0.2f, 4}, {2.5f, 2.6f, 4}, {0.1f, 0.3f, 4}}, {0.0f, 0.3f, 2.5f, 2.6f}, {4, 4}},
        {{{1.0f, 1.5f, 4}, {0.0f, 2.0f, 4}, {0.5f, 0.6f, 4}}, {0.0f, 2.0f}, {4}},
        // Gaps each too small to stand in chain pieces that lie further apart than the entity height.
        {{{0.0f, 0.2f, 4}, {3.2f, 3.3f, 4}, {1.5f, 1.6f, 4}}, {0.0f, 3.3f}, {4}},
    };
    for (const Case &c : cases) {
        RasterCell cell(parameters, descriptor);
        cell.Begin();
        // Column 7 is used throughout, so that column 6 beside it can show that nothing spills
        // over.
        for (const Piece &p : c.pieces)
            cell.AddSpan(7, p.low, p.high, p.navTag, 0);
        ASSERT_TRUE(cell.End());
        EXPECT_EQ(Altitudes(cell, 7), c.altitudes)
            << c.pieces.size() << " pieces, first tag " << c.pieces[0].navTag;
        EXPECT_EQ(NavTags(cell, 7), c.navTags)
            << c.pieces.size() << " pieces, first tag " << c.pieces[0].navTag;
        EXPECT_FALSE(cell.IsEmpty());
        EXPECT_TRUE(Altitudes(cell, 6).empty());
    }

    RasterCell empty(parameters, descriptor);
    empty.Begin();
    // Valid columns run from 0 to 35, so 36 is the first index out of range; End must still
    // succeed afterwards.
    empty.AddSpan(36, 0.0f, 1.0f, 0, 0); // past the last column: ignored
    ASSERT_TRUE(empty.End());
    EXPECT_TRUE(empty.IsEmpty());
    for (u32 p = 0; p < 36; ++p)
        EXPECT_EQ(empty.GetAltitudes(p).m_count, 0u);
}

// A gap of exactly the entity height plus 0.01 still merges, the next float above parts, on each
// of the merger's ways: two pieces of one tag, a longer run of one tag, and mixed tags.
TEST_F(RasterCellTest, TheMergeGapIsTheEntityHeightPlusOneCentimetre) {
    const float gap = parameters.m_entityHeight + 0.01f;
    // The next representable float makes the pair of cases pin the limit itself: gap merges, and
    // the smallest possible step beyond it does not.
    const float wider = std::nextafter(gap, 10.0f);
    // The lower piece ends at 0.0, so the upper piece's low is the gap itself and no subtraction
    // can round it. The piece at 9.0 stands far apart; it is there to make the run longer than two
    // pieces.
    struct Case {
        std::vector<Piece> pieces;
        std::vector<float> altitudes;
        std::vector<i32> navTags;
    } cases[] = {
        {{{-0.5f, 0.0f, 4}, {gap, gap + 0.1f, 4}}, {-0.5f, gap + 0.1f}, {4}},
        {{{-0.5f, 0.0f, 4}, {wider, wider + 0.1f, 4}}, {-0.5f, 0.0f, wider, wider + 0.1f}, {4, 4}},
        {{{-0.5f, 0.0f, 4}, {gap, gap + 0.1f, 4}, {9.0f, 9.1f, 4}}, {-0.5f, gap + 0.1f, 9.0f, 9.1f}, {4, 4}},
        {{{-0.5f, 0.0f, 4}, {wider, wider + 0.1f, 4}, {9.0f, 9.1f, 4}},
         {-0.5f, 0.0f, wider, wider + 0.1f, 9.0f, 9.1f},
         {4, 4, 4}},
        {{{-0.5f, 0.0f, 1}, {gap, gap + 0.1f, 2}}, {-0.5f, gap + 0.1f}, {2}},
        {{{-0.5f, 0.0f, 1}, {wider, wider + 0.1f, 2}}, {-0.5f, 0.0f, wider, wider + 0.1f}, {1, 2}},
    };
    for (const Case &c : cases) {
        // The second piece's low tells the gap cases from the wider ones in a failure message.
        SCOPED_TRACE(testing::Message() << c.pieces.size() << " pieces from " << c.pieces[1].low);
        RasterCell cell(parameters, descriptor);
        cell.Begin();
        for (const Piece &p : c.pieces)
            cell.AddSpan(7, p.low, p.high, p.navTag, 0);
        ASSERT_TRUE(cell.End());
        EXPECT_EQ(Altitudes(cell, 7), c.altitudes);
        EXPECT_EQ(NavTags(cell, 7), c.navTags);
    }
}

TEST_F(RasterCellTest, MergedSpansDoNotDependOnTheOrderSpansCameIn) {
    // Few altitudes, tags and sources, so that pieces tie often; one cell takes them in one order,
    // the other in the reverse order.
    std::mt19937 random(7u);
    for (int round = 0; round < 300; ++round) {
        std::vector<Piece> pieces(1 + random() % 9);
        std::vector<i32> sources;
        // Even rounds use one tag and one source, odd rounds mix them, so that both the single-tag
        // and the mixed merging get random input.
        const bool oneTag = round % 2 == 0;
        for (Piece &p : pieces) {
            // Altitudes are multiples of 0.5 from 0 to 3.5, so equal lows and highs come up often.
            const float a = 0.5f * float(random() % 8), b = 0.5f * float(random() % 8);
            // The smaller draw becomes the low; equal draws give a piece of no height, which is
            // valid input. Mixed tags range from -1 to 2.
            p = {a < b ? a : b, a < b ? b : a, oneTag ? 2 : i32(random() % 4) - 1};
            sources.push_back(oneTag ? 0 : i32(random() % 3));
        }
        Array<const InputCellBlob *> sets;
        sets.Resize(2 + random() % 2);
        RasterCell forward(parameters, descriptor, &sets), backward(parameters, descriptor, &sets);
        forward.Begin();
        backward.Begin();
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Mirrors the index: with 5 pieces, i = 0 pairs with j = 4, so backward gets the same
            // pieces last to first.
            const size_t j = pieces.size() - 1 - i;
            forward.AddSpan(7, pieces[i].low, pieces[i].high, pieces[i].navTag, sources[i]);
            backward.AddSpan(7, pieces[j].low, pieces[j].high, pieces[j].navTag, sources[j]);
        }
        ASSERT_TRUE(forward.End());
        ASSERT_TRUE(backward.End());
        EXPECT_EQ(Altitudes(forward, 7), Altitudes(backward, 7)) << "round " << round;
        EXPECT_EQ(NavTags(forward, 7), NavTags(backward, 7)) << "round " << round;
        // The input match is derived from the sources gathered per span, so it must not depend on
        // the order either.
        EXPECT_EQ(forward.DoesInputMatch(), backward.DoesInputMatch()) << "round " << round;
    }
}

TEST_F(RasterCellTest, InputMatchCountsDistinctSourcesPerSpanUpTo256) {
    for (u32 inputs : {3u, 256u, 300u}) {
        Array<const InputCellBlob *> sets;
        sets.Resize(inputs);
        RasterCell cell(parameters, descriptor, &sets);
        cell.Begin();
        // All these pieces start at 0.0 and so merge into one span that has met each source. The
        // tops differ by 0.001 so that the pieces are not duplicates of one another.
        for (u32 i = 0; i < inputs; ++i)
            cell.AddSpan(0, 0.0f, 1.0f + 0.001f * float(i), 0, i32(i));
        // This span lacks most sources, yet 3 and 256 inputs are still expected to match: one span
        // that meets all inputs is enough.
        cell.AddSpan(1, 0.0f, 1.0f, 0, 0); // one source only, in a pixel of its own
        ASSERT_TRUE(cell.End());
        // With 300 inputs the answer is false although the span in column 0 did meet all of them,
        // because 256 is the limit.
        EXPECT_EQ(cell.DoesInputMatch(), inputs <= 256) << inputs;
    }
}

TEST_F(RasterCellTest, CopyTakesTheListsOfACellAtTheSamePosition) {
    RasterCell source(parameters, descriptor);
    source.Begin();
    source.AddSpan(3, 1.0f, 2.0f, 4, 0);
    source.AddSpan(3, 5.0f, 6.0f, 2, 0);
    ASSERT_TRUE(source.End());

    RasterCell copy(parameters, descriptor);
    // The copy is filled without Begin, AddSpan or End of its own.
    EXPECT_EQ(copy.CopyFrom(source), 1);
    // The gap from 2.0 to 5.0 exceeds the entity height, so the source holds two spans and both
    // lists have to come across in order.
    EXPECT_EQ(Altitudes(copy, 3), (std::vector<float>{1.0f, 2.0f, 5.0f, 6.0f}));
    EXPECT_EQ(NavTags(copy, 3), (std::vector<i32>{4, 2}));

    GeneratorCellDescriptor elsewhere;
    // Cell (1, 0) instead of (0, 0): the copy is refused with 0 because the positions differ.
    elsewhere.Compute(1, 0, 128, 4, 1, parameters.m_pixelSize);
    RasterCell other(parameters, elsewhere);
    EXPECT_EQ(other.CopyFrom(source), 0);
}

TEST_F(RasterCellTest, RefusedMemoryFailsTheCell) {
    navtest::CountingHeap heap;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    // Failing after a different number of granted allocations makes the refusal strike at
    // different points of the cell's work.
    for (int granted : {0, 1, 2, 4}) {
        MemoryHeap::SetGlobalHeap(&heap);
        heap.refuseAfter = granted;
        {
            // The inner scope destroys the cell while the counting heap is still the global one,
            // so that its frees are counted there. Restoring the old heap first would upset the
            // tally below.
            RasterCell cell(parameters, descriptor);
            cell.Begin();
            // Filling all 36 columns makes the cell ask for more memory than even the largest
            // grant covers.
            for (u32 p = 0; p < 36; ++p)
                cell.AddSpan(p, 0.0f, 1.0f, 0, 0);
            EXPECT_FALSE(cell.End()) << granted;
            EXPECT_TRUE(cell.HasFailed());
        }
        MemoryHeap::SetGlobalHeap(global);
        // Whatever was granted before the refusal has to be given back.
        EXPECT_EQ(heap.allocs, heap.frees);
    }
}

TEST_F(RasterCellTest, IntermediateFileOnlyForRunsWithSelectedCells) {
    // mkdtemp writes the real name over the X characters, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/rastercellXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    GeneratorSystem system;
    system.GetFileSystem().Init(dir.c_str(), "out");
    system.GetPixelMetrics() = {128, 0x11, 4, 0x22, 1};
    GeneratorCellDescriptor d;
    d.Compute(2, -1, 128, 4, 1, parameters.m_pixelSize);
    Array<DynamicNavTag> tags;
    tags.Resize(2);
    // Tag 1 gets a word and a flag so that it differs from the empty tag 0; the span below refers
    // to it by index.
    tags[1].m_words.PushBack(77);
    tags[1].m_flags = 1;

    RasterCell cell(parameters, d, nullptr, &tags);
    cell.Begin();
    cell.AddSpan(8, 1.5f, 2.5f, 1, 0);
    ASSERT_TRUE(cell.End());
    const std::string path = dir + "/out/Intermediates/Cell_2_-1.RasterCell";
    // With no cell selected the call reports success but writes nothing, so the return value alone
    // does not prove that a file exists.
    EXPECT_TRUE(cell.WriteIntermediate(system));
    EXPECT_FALSE(fs::exists(path));

    // Cell (5, 5) is not the cell being written, (2, -1): selecting some cell turns the files on
    // for the whole run.
    system.GetRunOptions().m_debugCells.PushBack({5, 5});
    ASSERT_TRUE(cell.WriteIntermediate(system)) << (log.seen.empty() ? "" : log.seen.back().second);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    // The first 32 bytes are skipped by word below; the last word read there starts at 152 and
    // ends at 156, within the 160 bytes required here.
    ASSERT_GE(bytes.size(), 32u + 160u);
    // Written in the other byte order: the big end first.
    const auto word = [&](size_t at) {
        const unsigned char *p = bytes.data() + 32 + at;
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
    };
    float pixelSize;
    const u32 pixelBits = word(0);
    // The bits are assembled as an integer first and then copied, since the float is stored in the
    // other byte order too.
    std::memcpy(&pixelSize, &pixelBits, 4);
    EXPECT_EQ(pixelSize, parameters.m_pixelSize);
    EXPECT_EQ(word(4), 128u);
    EXPECT_EQ(word(8), 0x11u);
    EXPECT_EQ(word(12), 4u);
    EXPECT_EQ(word(20), 1u);
    EXPECT_EQ(word(24), 2u);
    EXPECT_EQ(i32(word(28)), -1);
    // One entry per column of the enlarged cell, 6 * 6 = 36; the 2 further on is the number of
    // tags.
    EXPECT_EQ(word(144), 36u);
    EXPECT_EQ(word(152), 2u);

    // Read back in this byte order.
    Ptr<BlobHandler> back;
    back.Adopt(new TypedBlobHandler<RasterCellBlob>());
    const auto *blob =
        static_cast<const RasterCellBlob *>(system.LoadBlobFile("Intermediates/Cell_2_-1.RasterCell", *back));
    ASSERT_NE(blob, nullptr);
    // Column 8 is the one AddSpan wrote, so it holds 1.5 and 2.5 with tag index 1.
    const RasterCellPixelBlob &pixel = blob->m_pixels.GetValues()[8];
    ASSERT_EQ(pixel.m_altitudes.GetCount(), 2u);
    EXPECT_EQ(pixel.m_altitudes.GetValues()[1], 2.5f);
    EXPECT_EQ(pixel.m_navTagIndices.GetValues()[0], 1);
    const NavTag &tag = blob->m_navTags.GetValues()[1];
    EXPECT_TRUE(tags[1].IsEqualToBlob(tag));
    // Cell 2 starts at pixel 2 * 4 = 8, and the border of one pixel moves the enlarged box down to
    // 7.
    EXPECT_EQ(blob->m_descriptor.enlargedPixelBox.minX, 7);

    // A folder that cannot be made: the write fails.
    system.GetFileSystem().Init("/proc/none", "out");
    EXPECT_FALSE(cell.WriteIntermediate(system));
    fs::remove_all(dir);
}
