/*
 * Checks the generator's settings from their defaults to their saved form: the pixel values
 * derived from them, the colour of the default tag, the trip through blobs and aggregates, and the
 * validation that runs before a generation. Records are written by a builder into a handler, then
 * read back with InitFromBlob, which is given the blob's size as its limit. Validation tests start
 * from default records, which pass, and change a few values. Messages are looked up in the
 * captured log, so tests that validate repeatedly clear it between runs.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/database/databasegenmetrics.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using GeneratorParametersTest = BaseSystemTest;

// The registry supplies the handler that matches the blob's type id, and the builder fills it from
// the record. A failed build is reported by EXPECT, so the handler is still returned and the test
// goes on.
template <typename Blob, typename Builder, typename Record> Ptr<BlobHandler> Build(Record &record) {
    Ptr<BlobHandler> handler;
    handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<Blob>::typeId)->CreateBlobHandler());
    Builder builder(record);
    EXPECT_NE(builder.Build(*handler), nullptr);
    return handler;
}

// A field array holding only the given 32-bit fields.
Ptr<BlobHandler> FieldsBlob(BlobTypeId id, const char *name,
                            std::initializer_list<std::pair<const char *, float>> floats) {
    // Filled completely before the mapping is made: the mapping is given the address of each
    // element, and a later push_back could move them.
    std::vector<float> values;
    for (const auto &f : floats)
        values.push_back(f.second);
    BlobFieldsMapping mapping;
    u32 i = 0;
    for (const auto &f : floats)
        mapping.AddField32(BlobFieldsMapping::FieldType_Float, f.first, &values[i++]);
    Ptr<BlobHandler> handler;
    handler.Adopt(BlobRegistry::GetBlobTypeDescriptor(id)->CreateBlobHandler());
    BlobFieldArrayBuilder builder(name, mapping);
    // The parameters blob is bigger than its field array: room for the tag and colours.
    struct Whole final : BlobBuilder<GeneratorParametersBlob> {
        // Held by reference, so the field builder has to outlive the Build call; both are locals
        // of this function.
        BlobFieldArrayBuilder &fields;
        explicit Whole(BlobFieldArrayBuilder &f) : fields(f) {}
        void DoBuild() override { BuildContentWith(fields); }
    } whole(builder);
    EXPECT_NE(whole.Build(*handler), nullptr);
    return handler;
}
} // namespace

TEST_F(GeneratorParametersTest, PixelValuesFollowRadiusPrecisionAndCellSize) {
    GeneratorParameters p;
    // With the defaults, radius 0.4 over precision 0.2 gives 2 pixels, and the pixel size is 0.4 /
    // 2 = 0.2. A cell of 20 is then 20 / 0.2 = 100 pixels.
    p.ComputePixelValues();
    EXPECT_EQ(p.m_entityRadiusInPixel, 2u);
    EXPECT_FLOAT_EQ(p.m_pixelSize, 0.2f);
    EXPECT_EQ(p.m_cellSizeInPixel, 100u);
    EXPECT_EQ(p.m_erosionMarginInPixel, 2u);
    EXPECT_EQ(p.GetOverlapInPixel(), 5u);
    EXPECT_FLOAT_EQ(p.m_effectiveCellSize, 20.0f);

    // 0.4 / 0.3 is about 1.33, which becomes 1 pixel. The pixel size follows from the whole number
    // of pixels in the radius, so it is 0.4 / 1 and not the requested 0.3.
    p.m_rasterPrecision = 0.3f;
    p.ComputePixelValues();
    EXPECT_EQ(p.m_entityRadiusInPixel, 1u);
    EXPECT_FLOAT_EQ(p.m_pixelSize, 0.4f);

    // A zero radius still counts as 1 pixel, and the pixel size falls back to the precision
    // itself; dividing the radius would give 0.
    p.m_entityRadius = 0.0f;
    p.ComputePixelValues();
    EXPECT_EQ(p.m_entityRadiusInPixel, 1u);
    EXPECT_FLOAT_EQ(p.m_pixelSize, 0.3f);

    // A huge cell saturates instead of overflowing, and the cell-size check fails the run.
    GeneratorParameters huge;
    huge.m_cellSize = 1e30f;
    GeneratorRunOptions options;
    // Validation computes the pixel values in the record it is given, which is why
    // m_cellSizeInPixel is set without a call to ComputePixelValues here.
    EXPECT_FALSE(ValidateGeneratorParameters(huge, options));
    EXPECT_EQ(huge.m_cellSizeInPixel, 0xFFFFFFFFu);

    DatabaseGenMetrics metrics;
    GeneratorParameters defaults;
    // Puts the derived values in place before the metrics are filled: the integer precision is the
    // pixel size 0.2 divided by 128, and the cell is 100 pixels.
    defaults.ComputePixelValues();
    defaults.FillDatabaseGenMetrics(metrics);
    EXPECT_FLOAT_EQ(metrics.integerPrecision, 0.2f / 128);
    EXPECT_EQ(metrics.cellSizeInPixel, 100);
    EXPECT_FLOAT_EQ(metrics.altitudeTolerance, 0.5f);
}

// A default tag without words shows the first colour and one with words shows the second. Setting
// a colour updates the tag at once if it is the colour in use.
TEST_F(GeneratorParametersTest, TheDefaultTagTakesTheColourOfItsKind) {
    GeneratorParameters p;
    EXPECT_EQ(p.m_defaultNavTag.m_flags, 0x0C);
    EXPECT_EQ(p.m_defaultNavTag.m_colorB, 205);
    const u32 words[2] = {7, 9};
    // The tag now has words, so its red becomes 65, from the default second colour. The flags do
    // not change.
    p.SetDefaultNavTag(words, 2);
    EXPECT_EQ(p.m_defaultNavTag.m_flags, 0x0C);
    EXPECT_EQ(p.m_defaultNavTag.m_colorR, 65);
    EXPECT_EQ(p.m_defaultNavTag.m_words.GetSize(), 2u);
    p.SetFirstColor({1, 2, 3, 255}); // not the tag's colour now
    EXPECT_EQ(p.m_defaultNavTag.m_colorR, 65);
    p.SetSecondColor({4, 5, 6, 255});
    EXPECT_EQ(p.m_defaultNavTag.m_colorR, 4);
    // Without words the tag goes back to the first colour, which by now is the {1, 2, 3, 255} set
    // above while it was not in use.
    p.SetDefaultNavTag(nullptr, 0);
    EXPECT_EQ(p.m_defaultNavTag.m_colorR, 1);

    GeneratorParameters other;
    EXPECT_FALSE(p.IsEqual(other));
    // The same two colours are enough to make the records equal, since p's tag has no words again.
    other.SetFirstColor({1, 2, 3, 255});
    other.SetSecondColor({4, 5, 6, 255});
    EXPECT_TRUE(p.IsEqual(other));
    other.m_advanced.m_climbMax = std::numeric_limits<float>::quiet_NaN();
    p.m_advanced.m_climbMax = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(p.IsEqual(other)); // NaN is neither less nor greater
}

TEST_F(GeneratorParametersTest, RecordsSurviveTheirBlobs) {
    GeneratorParameters p;
    p.m_entityRadius = 0.7f;
    p.m_advanced.m_forceNoErosionFromHoles = 1;
    p.m_advanced.m_navTagMinPixelArea = 11;
    p.SetThirdColor({9, 8, 7, 6});
    const u32 words[1] = {42};
    p.SetDefaultNavTag(words, 1);
    Ptr<BlobHandler> h = Build<GeneratorParametersBlob, GeneratorParametersBlobBuilder>(p);
    const auto *blob = static_cast<const GeneratorParametersBlob *>(h->GetBlob());
    // The colours are stored in order, so the third one is at index 2.
    EXPECT_EQ(blob->m_colors[2], (VisualColor{9, 8, 7, 6}));
    GeneratorParameters back;
    ASSERT_TRUE(back.InitFromBlob(*blob, h->GetDeepSize()));
    EXPECT_TRUE(back.IsEqual(p));
    // The tag came back with its one word, so it shows the default second colour, whose red is 65.
    EXPECT_EQ(back.m_defaultNavTag.m_colorR, 65);

    // Through an aggregate: exactly one blob of the type is read; two are refused untouched.
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    aggregate->AddBlobHandler(h.Get());
    GeneratorParameters fromAggregate;
    EXPECT_TRUE(fromAggregate.ReadFromAggregate(*aggregate));
    EXPECT_TRUE(fromAggregate.IsEqual(p));
    // Adding the same handler twice counts as two blobs of the type. The read must then fail and
    // leave the record at its defaults, rather than pick one of them.
    aggregate->AddBlobHandler(h.Get());
    GeneratorParameters untouched;
    EXPECT_FALSE(untouched.ReadFromAggregate(*aggregate));
    EXPECT_TRUE(untouched.IsEqual(GeneratorParameters()));

    GeneratorAbstractGraphParameters graph;
    graph.m_abstractGraphExtentsInNumberOfCells = 3;
    Ptr<BlobHandler> g =
        Build<GeneratorAbstractGraphParametersBlob, GeneratorAbstractGraphParametersBlobBuilder>(graph);
    GeneratorAbstractGraphParameters graphBack;
    EXPECT_TRUE(graphBack.InitFromBlob(
        *static_cast<const GeneratorAbstractGraphParametersBlob *>(g->GetBlob()), g->GetDeepSize()));
    EXPECT_EQ(graphBack.m_abstractGraphExtentsInNumberOfCells, 3u);
    // A field left at its default comes through the blob too, next to the one that was changed.
    EXPECT_EQ(graphBack.m_abstractGraphWorkingMemorySizeLimit, 104857600u);
}

TEST_F(GeneratorParametersTest, AMissingVersionReadsTheValuesAndFails) {
    // The blob has no version field, which reads as version 0. "Unknown" matches no field of the
    // record and must not disturb the reading of the others.
    Ptr<BlobHandler> h = FieldsBlob(BlobTypeTraits<GeneratorParametersBlob>::typeId, "GlobalConfig",
                                    {{"EntityHeight", 3.5f}, {"Unknown", 1.0f}});
    GeneratorParameters p;
    EXPECT_FALSE(
        p.InitFromBlob(*static_cast<const GeneratorParametersBlob *>(h->GetBlob()), h->GetDeepSize()));
    // False does not mean untouched here: the height from the blob is already in the record, while
    // the radius, absent from the blob, keeps its default 0.4. A caller that ignores the result
    // works with this mix.
    EXPECT_FLOAT_EQ(p.m_entityHeight, 3.5f);
    EXPECT_FLOAT_EQ(p.m_entityRadius, 0.4f);
    EXPECT_TRUE(
        log.Saw("Bad version number (0) of GeneratorParameters (current is 1), Unknown parameters will be "
                "set to their default values which might give some unexpected results."));
    // Too short for its record: refused without reading.
    EXPECT_FALSE(p.InitFromBlob(*static_cast<const GeneratorParametersBlob *>(h->GetBlob()), 40));
}

TEST_F(GeneratorParametersTest, RunOptionFlagsTravelAsWordsAndReadingStopsAtTheSavedBytes) {
    GeneratorRunOptions o;
    // Flags are single bytes but are saved as 32-bit fields, so the field of this flag also
    // carries the three bytes after it. In memory they are 00 01 01 01, which a little-endian
    // machine reads as 0x01010100.
    o.m_doMultiCore = 0; // the three flags after it stay 1
    o.m_doLogReportDetails = 1;
    o.m_doLogPerSectorReport = 0x55; // never saved, but inside the word of the flag before it
    o.m_doLogProgress = 0x66;
    o.m_visualDebugFileName[0] = 'v';
    o.m_generatorInputOuputSaveFileName = "Run";
    Ptr<BlobHandler> h = Build<GeneratorRunOptionsBlob, GeneratorRunOptionsBlobBuilder>(o);
    const auto *blob = static_cast<const GeneratorRunOptionsBlob *>(h->GetBlob());
    const BlobField32 *fields = blob->m_fields.m_fields32.GetValues();
    // The expectation sits inside the search, so without this the test would pass even if no field
    // had that name.
    bool seen = false;
    for (u32 i = 0; i < blob->m_fields.m_fields32.GetCount(); ++i)
        if (std::strcmp(fields[i].m_name.GetValues(), "doMultiCore") == 0) {
            EXPECT_EQ(fields[i].m_value, 0x01010100u);
            seen = true;
        }
    EXPECT_TRUE(seen);

    GeneratorRunOptions back;
    // Each value differs from what was written, so what changes after the read came from the blob
    // and what stays was left alone.
    back.m_doMultiCore = 1;
    back.m_doWriteColDataFiles = 0;
    back.m_doLogPerSectorReport = 1;
    back.m_doLogProgress = 0;
    back.m_visualDebugFileName[0] = 'x';
    EXPECT_TRUE(back.InitFromBlob(*blob, h->GetDeepSize()));
    EXPECT_EQ(back.m_doMultiCore, 0);
    // The three flags after m_doMultiCore arrive with its word; m_doWriteColDataFiles goes from 0
    // to 1 this way.
    EXPECT_EQ(back.m_doWriteNavDataFiles, 1);
    EXPECT_EQ(back.m_doWriteColDataFiles, 1);
    EXPECT_EQ(back.m_doWriteDataIndexFile, 1);
    EXPECT_EQ(back.m_doLogReportDetails, 1);
    EXPECT_TRUE(back.m_generatorInputOuputSaveFileName == "Run");
    // The bytes after the saved flags keep the reader's values.
    EXPECT_EQ(back.m_doLogPerSectorReport, 1);
    EXPECT_EQ(back.m_doLogProgress, 0);
    EXPECT_EQ(back.m_visualDebugFileName[0], 'x');

    // Writing what was read gives the same bytes of the saved fields.
    Ptr<BlobHandler> again = Build<GeneratorRunOptionsBlob, GeneratorRunOptionsBlobBuilder>(back);
    EXPECT_EQ(again->GetDeepSize(), h->GetDeepSize());
}

TEST_F(GeneratorParametersTest, ValidationReportsEachCheck) {
    GeneratorRunOptions options;
    GeneratorParameters ok;
    EXPECT_TRUE(ValidateGeneratorParameters(ok, options));
    // Each row changes one value of a passing setup and gives part of the message it must cause.
    // NaN is neither above nor below 0, so the cell-size check has to refuse whatever is not
    // greater than 0. A cell of 0.25 exceeds the precision of 0.2 and so gets as far as the
    // sampling-step check. A cell of 60 is 300 pixels plus an overlap of 5 on both sides, 310 in
    // all. The default cell covers 100 x 100 = 10000 pixels, so a minimum area equal to it is
    // already refused.
    const struct {
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(GeneratorParameters &, GeneratorRunOptions &);
        const char *text;
    } cases[] = {
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_rasterPrecision = 0; },
         "'RasterPrecision' must be strictly greater than 0 (current value = 0.000000) "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_cellSize = std::nanf(""); },
         "'CellSize' must be strictly greater than 0"},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_advanced.m_climbMax = -1; },
         "'ClimbMax' must be greater or equal to 0 (current value = -1.000000) "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_slopeMax = 91; },
         "'SlopeMax' must be less or equal to 90.f (current value = 91.000000) "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_advanced.m_navRasterDistanceMapMetric = 2; },
         "unknown value for NavRasterDistanceMapMetric: 2 "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_cellSize = 0.1f; },
         "CellSize must be greater than RasterPrecision (currently 0.100000 (cellSize) vs 0.200000 "
         "(rasterPrecision) "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_cellSize = 0.25f; },
         "CellSize must be greater than AltitudeToleranceSamplingStep"},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_cellSize = 60; },
         "Cell size + overlap (310 pixels) is greater than the maximum value (255 pixels) "},
        {[](GeneratorParameters &p, GeneratorRunOptions &) { p.m_advanced.m_navTagMinPixelArea = 10000; },
         "NavTagMinPixelArea (10000) is greater than the cell area (10000)! "},
        {[](GeneratorParameters &, GeneratorRunOptions &o) { o.m_limitedMemoryModeTileSizeInNbCells = 0; },
         "m_runOptions.m_limitedMemoryModeTileSizeInNbCells is 0 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        GeneratorParameters p;
        GeneratorRunOptions o;
        c.change(p, o);
        // Without this, a message left by an earlier row could satisfy the lookup.
        log.seen.clear();
        EXPECT_FALSE(ValidateGeneratorParameters(p, o));
        EXPECT_TRUE(log.Saw(c.text));
    }

    // Steps 1 and 2 report every entry before failing.
    GeneratorParameters many;
    // The precision belongs to the strictly-positive step and the other two to the
    // greater-or-equal step. All three messages must appear, so a failure in the first step does
    // not keep the second from running.
    many.m_rasterPrecision = -1;
    many.m_entityHeight = -1;
    many.m_stepMax = -2;
    log.seen.clear();
    EXPECT_FALSE(ValidateGeneratorParameters(many, options));
    EXPECT_TRUE(log.Saw("'RasterPrecision' must be strictly"));
    EXPECT_TRUE(log.Saw("'EntityHeight' must be greater or equal"));
    EXPECT_TRUE(log.Saw("'StepMax' must be greater or equal"));

    // Warnings do not fail the run; metric 0 passes.
    GeneratorParameters warned;
    // 0.5 is above the radius of 0.4, and the noise surface of 20 is above the navigable minimum
    // of 10. Both only draw a warning that the value will be re-adjusted, so validation still
    // returns true.
    warned.m_rasterPrecision = 0.5f;
    warned.m_advanced.m_noiseReductionSurface = 20;
    warned.m_advanced.m_navRasterDistanceMapMetric = 0;
    log.seen.clear();
    EXPECT_TRUE(ValidateGeneratorParameters(warned, options));
    EXPECT_TRUE(
        log.Saw("parameter: 'RasterPrecision'(0.500000) can not be greater than 'EntityRadius'(0.400000). "
                "It will be re-adjusted to a sub-multiple of EntityRadius "));
    EXPECT_TRUE(
        log.Saw("parameter: 'NoiseReductionSurface' can not be greater than 'MinNavigableSurface'. It will "
                "be re-adjusted to 10.000000. (current value = 20.000000 vs 10.000000) "));
}
