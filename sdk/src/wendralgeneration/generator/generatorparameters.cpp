/*
 * Keeps the generator's settings: default values, saving to and loading from blobs, comparison and
 * consistency checks. FillFieldsMapping ties field names to members, and both the blob builders
 * and InitFromBlob go through it, so that writing and reading agree on the fields. Loading fills
 * the settings and leaves the pixel values alone. Those come from ComputePixelValues, which
 * ValidateGeneratorParameters calls once the lengths have passed its checks; GetOverlapInPixel and
 * FillDatabaseGenMetrics depend on them.
 */
#include "wendralgeneration/generator/generatorparameters.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

#include <cmath>
#include <cstring>

namespace Ostra {

namespace {
constexpr u32 TypeUInt = BlobFieldsMapping::FieldType_UInt;
constexpr u32 TypeFloat = BlobFieldsMapping::FieldType_Float;

// Half away from zero for the non-negative values the checks let through; NaN and values beyond
// the range give its top, so that the cell-size check fails instead of a conversion overflowing.
u32 RoundToU32(float x) {
    // As a float the literal is 4294967296, so a value that passes the test fits in 32 bits. The
    // test is negated so that NaN takes the saturating branch.
    if (!(x < 4294967295.0f)) return 0xFFFFFFFFu;
    // 2.4 gives 2 and 2.5 gives 3.
    return x <= 0.0f ? 0u : u32(x + 0.5f);
}

// Truncation toward zero, saturated the same way.
u32 TruncateToU32(float x) {
    if (!(x < 4294967295.0f)) return 0xFFFFFFFFu;
    // 2.9 gives 2 here, where RoundToU32 gives 3.
    return x <= 0.0f ? 0u : u32(x);
}

// Compares before adding, since the sum itself would wrap: 0xFFFFFFFF plus 1 stays at 0xFFFFFFFF
// instead of becoming 0. Saturated pixel counts thus stay large through the margin sums.
u32 SaturatingAdd(u32 a, u32 b) {
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// The record from the aggregate's one blob of its type.
template <typename Record, typename Blob> bool ReadSingle(Record &record, const BlobAggregate &aggregate) {
    // Without a handler or its blob the result is false and the record is untouched. The deep size
    // goes along as the limit for reading.
    const BlobHandler *handler = aggregate.FindSingleHandler(BlobTypeTraits<Blob>::typeId);
    return handler && handler->GetBlob() &&
           record.InitFromBlob(*static_cast<const Blob *>(handler->GetBlob()), handler->GetDeepSize());
}
} // namespace

GeneratorParameters::GeneratorParameters() {
    m_defaultNavTag.SetColor(255, 140, 0);
    SetDefaultValues();
}

// The advanced values are reset before the default NavTag, whose colour is taken from them. The
// pixel values go to 0 and mean nothing until ComputePixelValues has run.
void GeneratorParameters::SetDefaultValues() {
    m_entityHeight = 2.0f;
    m_entityRadius = 0.4f;
    m_stepMax = 0.6f;
    m_slopeMax = 50.0f;
    m_rasterPrecision = 0.2f;
    m_cellSize = 20.0f;
    m_verticalAccuracy = 0.5f;
    m_advanced.SetDefaultValues();
    m_pixelSize = 0.0f;
    m_cellSizeInPixel = m_entityRadiusInPixel = m_borderMarginInPixel = m_erosionMarginInPixel = 0;
    m_effectiveCellSize = m_effectiveEntityRadius = 0.0f;
    SetDefaultNavTag(nullptr, 0);
}

// A count of 0 makes a tag without words in the first colour, and words may then be null;
// otherwise the tag gets the second colour. words must not point into the tag's own list, which is
// cleared before it is read.
void GeneratorParameters::SetDefaultNavTag(const u32 *words, u32 count) {
    m_defaultNavTag.m_flags = 0;
    m_defaultNavTag.m_words.Clear();
    m_defaultNavTag.SetColor(255, 140, 0);
    const VisualColor &color = count ? m_advanced.m_secondColor : m_advanced.m_firstColor;
    if (count) m_defaultNavTag.m_words.Append(words, count);
    m_defaultNavTag.SetColor(color.r, color.g, color.b);
    // Set at the end, after the flags were cleared at the top, so both kinds of default tag carry
    // these bits.
    m_defaultNavTag.m_flags |= 0x0C;
}

// Recolours the default tag too if it has no words and is not exclusive. SetSecondColor covers the
// opposite case, so for a given tag exactly one of the two setters reaches it.
void GeneratorParameters::SetFirstColor(VisualColor color) {
    m_advanced.m_firstColor = color;
    if (!m_defaultNavTag.IsExclusive() && m_defaultNavTag.m_words.GetSize() == 0)
        m_defaultNavTag.SetColor(color.r, color.g, color.b);
}

void GeneratorParameters::SetSecondColor(VisualColor color) {
    m_advanced.m_secondColor = color;
    // The exact negation of the test in SetFirstColor; the two have to change together.
    if (m_defaultNavTag.IsExclusive() || m_defaultNavTag.m_words.GetSize() != 0)
        m_defaultNavTag.SetColor(color.r, color.g, color.b);
}

// Fits the pixel to the radius, so that the radius is a whole number of pixels, then expresses the
// other lengths in that pixel. A radius of 0.5 with a raster precision of 0.3 gives 1.67, rounded
// to 2 pixels of 0.25; a cell of 20.1 then becomes 80 pixels with an effective size of 20. The
// raster precision has to be above 0.
void GeneratorParameters::ComputePixelValues() {
    m_entityRadiusInPixel = RoundToU32(m_entityRadius / m_rasterPrecision);
    // A radius under half the precision still counts as one pixel, which keeps the division below
    // away from zero. With radius 0.1 and precision 0.3 the pixel shrinks to 0.1.
    if (m_entityRadiusInPixel == 0) m_entityRadiusInPixel = 1;
    // A radius of 0 gives nothing to fit, so the precision is used as asked, and the effective
    // radius becomes one pixel rather than 0.
    m_pixelSize = m_entityRadius > 0.0f ? m_entityRadius / float(m_entityRadiusInPixel) : m_rasterPrecision;
    m_cellSizeInPixel = RoundToU32(m_cellSize * (1.0f / m_pixelSize));
    m_effectiveCellSize = float(m_cellSizeInPixel) * m_pixelSize;
    m_effectiveEntityRadius = float(m_entityRadiusInPixel) * m_pixelSize;

    u32 erosion = 0;
    // The comparison is with 1, so 0 and numbers above 1 both leave the erosion on.
    if (m_advanced.m_forceNoErosionFromHoles != 1) {
        // A negative setting stands for half the entity radius.
        const float d =
            m_advanced.m_distanceFromHoles < 0.0f ? m_entityRadius * 0.5f : m_advanced.m_distanceFromHoles;
        // Whole pixels plus one, so the erosion reaches beyond the distance: 2.5 pixels give 3,
        // exactly 2 also give 3, and a distance of 0 gives 1.
        const float x = d / m_pixelSize;
        // A negative distance (a negative radius, which validation refuses) gives no erosion.
        erosion = x >= 0.0f ? SaturatingAdd(TruncateToU32(x), 1) : 0;
    }
    const float smooth =
        m_advanced.m_superSmoothExtraTolerance > 0.0f ? m_advanced.m_superSmoothExtraTolerance : 0.0f;
    // The smoothing tolerance widens both margins by the same number of pixels.
    const u32 s = RoundToU32(smooth / m_pixelSize);
    m_erosionMarginInPixel = SaturatingAdd(erosion, s);
    m_borderMarginInPixel = SaturatingAdd(m_entityRadiusInPixel, s);
}

// The wider of the two margins and 3 pixels more: margins of 2 and 4 give 7. It reads what
// ComputePixelValues left; with the margins still at 0 it returns 3.
u32 GeneratorParameters::GetOverlapInPixel() const {
    const u32 margin =
        m_borderMarginInPixel > m_erosionMarginInPixel ? m_borderMarginInPixel : m_erosionMarginInPixel;
    return SaturatingAdd(margin, 3);
}

// ComputePixelValues has to run first, otherwise the precision and the cell size come out as 0
// from a record with default values.
void GeneratorParameters::FillDatabaseGenMetrics(DatabaseGenMetrics &metrics) const {
    metrics.entityRadius = m_entityRadius;
    metrics.entityHeight = m_entityHeight;
    metrics.altitudeTolerance = m_verticalAccuracy;
    // 0.0078125 is 1/128: a pixel has 128 integer units, the same factor by which the NavData
    // filter turns pixels into units.
    metrics.integerPrecision = m_pixelSize * 0.0078125f;
    // Validated settings keep the cell under 256 pixels, so the conversion to a signed value does
    // not change it.
    metrics.cellSizeInPixel = i32(m_cellSizeInPixel);
    metrics.ComputeDerivedValues();
}

// Compares the settings, default NavTag and colours, and leaves out the pixel values, which are
// derived from them. A new setting has to be added here by hand, or two records that differ in it
// would count as equal.
bool GeneratorParameters::IsEqual(const GeneratorParameters &o) const {
    // Floats differ only when one is less or greater than the other: NaNs compare equal.
    const auto same = [](float a, float b) { return !(a < b) && !(a > b); };
    const GeneratorAdvancedParameters &a = m_advanced, &b = o.m_advanced;
    return same(m_entityHeight, o.m_entityHeight) && same(m_entityRadius, o.m_entityRadius) &&
           same(m_stepMax, o.m_stepMax) && same(m_slopeMax, o.m_slopeMax) &&
           same(m_rasterPrecision, o.m_rasterPrecision) && same(m_cellSize, o.m_cellSize) &&
           same(m_verticalAccuracy, o.m_verticalAccuracy) && m_defaultNavTag.IsEqual(o.m_defaultNavTag) &&
           same(a.m_distanceFromHoles, b.m_distanceFromHoles) &&
           a.m_forceNoErosionFromHoles == b.m_forceNoErosionFromHoles &&
           same(a.m_simplifiationTolerance, b.m_simplifiationTolerance) &&
           same(a.m_superSmoothExtraTolerance, b.m_superSmoothExtraTolerance) &&
           same(a.m_altitudeToleranceSamplingStep, b.m_altitudeToleranceSamplingStep) &&
           same(a.m_noiseReductionSurface, b.m_noiseReductionSurface) &&
           same(a.m_minConnectedSurface, b.m_minConnectedSurface) &&
           same(a.m_navTagRasterMergeTolerance, b.m_navTagRasterMergeTolerance) &&
           a.m_navTagMinPixelArea == b.m_navTagMinPixelArea &&
           a.m_navRasterDistanceMapMetric == b.m_navRasterDistanceMapMetric &&
           a.m_backFaceTrianglesWalkable == b.m_backFaceTrianglesWalkable &&
           same(a.m_climbMax, b.m_climbMax) && a.m_firstColor == b.m_firstColor &&
           a.m_secondColor == b.m_secondColor && a.m_thirdColor == b.m_thirdColor;
}

// Serves both directions: the blob builder passes the current version to be written, InitFromBlob
// a variable to be filled. The mapping holds the addresses of members, so it must not outlive the
// record or the version variable. The default NavTag and the colours are not listed, as they have
// places of their own in the blob.
void GeneratorParameters::FillFieldsMapping(BlobFieldsMapping &m, u32 *version) {
    m.AddField32(TypeUInt, "Version", version);
    m.AddField32(TypeFloat, "EntityHeight", &m_entityHeight);
    m.AddField32(TypeFloat, "EntityRadius", &m_entityRadius);
    m.AddField32(TypeFloat, "StepMax", &m_stepMax);
    m.AddField32(TypeFloat, "SlopeMax", &m_slopeMax);
    m.AddField32(TypeFloat, "RasterPrecision", &m_rasterPrecision);
    m.AddField32(TypeFloat, "CellSize", &m_cellSize);
    m.AddField32(TypeFloat, "VerticalAccuracy", &m_verticalAccuracy);
    GeneratorAdvancedParameters &a = m_advanced;
    // The advanced values join the same flat list, so their names must differ from those above.
    m.AddField32(TypeFloat, "DistanceFromHoles", &a.m_distanceFromHoles);
    m.AddField32(TypeUInt, "ForceNoErosionFromHoles", &a.m_forceNoErosionFromHoles);
    m.AddField32(TypeFloat, "SimplifiationTolerance", &a.m_simplifiationTolerance);
    m.AddField32(TypeFloat, "SuperSmoothExtraTolerance", &a.m_superSmoothExtraTolerance);
    m.AddField32(TypeFloat, "AltitudeToleranceSamplingStep", &a.m_altitudeToleranceSamplingStep);
    m.AddField32(TypeFloat, "NoiseReductionSurface", &a.m_noiseReductionSurface);
    m.AddField32(TypeFloat, "MinConnectedSurface", &a.m_minConnectedSurface);
    m.AddField32(TypeFloat, "NavTagRasterMergeTolerance", &a.m_navTagRasterMergeTolerance);
    m.AddField32(TypeUInt, "NavTagMinPixelArea", &a.m_navTagMinPixelArea);
    m.AddField32(TypeUInt, "NavRasterDistanceMapMetric", &a.m_navRasterDistanceMapMetric);
    m.AddField32(TypeUInt, "BackFaceTrianglesWalkable", &a.m_backFaceTrianglesWalkable);
    m.AddField32(TypeFloat, "ClimbMax", &a.m_climbMax);
}

// Replaces the settings, the default NavTag and the three colours. The pixel values still belong
// to the old settings afterwards, so ComputePixelValues is needed again.
bool GeneratorParameters::InitFromBlob(const GeneratorParametersBlob &blob, u32 deepSize) {
    // The tag and the colours are read straight from the blob's fixed part, so a shorter blob is
    // refused before anything is changed.
    if (deepSize < sizeof(GeneratorParametersBlob)) return false;
    u32 version = 0;
    BlobFieldsMapping mapping;
    FillFieldsMapping(mapping, &version);
    mapping.ReadFromBlob(blob.m_fields, deepSize);

    // The tag's words are reached through the blob and not stored in a fixed place, so they are
    // looked up against its begin and end.
    const BlobBounds bounds{reinterpret_cast<const u8 *>(&blob),
                            reinterpret_cast<const u8 *>(&blob) + deepSize};
    const u32 *words = bounds.Values(blob.m_defaultNavTag.m_words);
    // Cleared whether or not there are words to read, so the tag ends up without words instead of
    // keeping its old ones.
    m_defaultNavTag.m_words.Clear();
    if (words) m_defaultNavTag.m_words.Append(words, blob.m_defaultNavTag.m_words.GetCount());
    // Byte 0 holds the flags, bytes 1 to 3 the colour.
    m_defaultNavTag.m_flags = blob.m_defaultNavTag.m_flags[0];
    m_defaultNavTag.SetColor(blob.m_defaultNavTag.m_flags[1], blob.m_defaultNavTag.m_flags[2],
                             blob.m_defaultNavTag.m_flags[3]);
    m_advanced.m_firstColor = blob.m_colors[0];
    m_advanced.m_secondColor = blob.m_colors[1];
    m_advanced.m_thirdColor = blob.m_colors[2];

    // Checked last, when the blob's values have already been taken over. False from here means
    // read under another version, unlike the size refusal at the top, which leaves the record as
    // it was.
    if (version != Version) {
        OSTRA_LOG_WARNING(
            "Bad version number (%u) of GeneratorParameters (current is %u), Unknown parameters will "
            "be set to their default values which might give some unexpected results.",
            version, Version);
        return false;
    }
    return true;
}

// False when the aggregate gives no such blob, when the blob is too short or when its version
// differs. In the last case the record has changed all the same.
bool GeneratorParameters::ReadFromAggregate(const BlobAggregate &aggregate) {
    return ReadSingle<GeneratorParameters, GeneratorParametersBlob>(*this, aggregate);
}

void GeneratorParametersBlobBuilder::DoBuild() {
    // The mapping points at this variable, so it has to live until the fields have been built.
    u32 version = GeneratorParameters::Version;
    BlobFieldsMapping mapping;
    m_parameters.FillFieldsMapping(mapping, &version);
    BlobFieldArrayBuilder fields("GlobalConfig", mapping);
    BuildContentWith(fields);
    // The tag has a varying number of words and does not fit the list of 32-bit fields, so a
    // builder of its own puts it into the root.
    NavTagBlobBuilder tag(m_parameters.m_defaultNavTag);
    BuildRecordWith(tag, BlobField(GetRoot(), &GeneratorParametersBlob::m_defaultNavTag));
    // The root is dereferenced just while the builder is writing; in a call that does not write,
    // the colours are skipped.
    if (IsWriting()) {
        GeneratorParametersBlob &root = *GetRoot();
        root.m_colors[0] = m_parameters.m_advanced.m_firstColor;
        root.m_colors[1] = m_parameters.m_advanced.m_secondColor;
        root.m_colors[2] = m_parameters.m_advanced.m_thirdColor;
    }
}

void GeneratorAbstractGraphParameters::FillFieldsMapping(BlobFieldsMapping &m) {
    m.AddField32(TypeUInt, "DoGenerateAbstractGraphs", &m_doGenerateAbstractGraphs);
    m.AddField32(TypeUInt, "AbstractGraphExtentsInNumberOfCells", &m_abstractGraphExtentsInNumberOfCells);
    m.AddField32(TypeUInt, "AbstractGraphWorkingMemorySizeLimit", &m_abstractGraphWorkingMemorySizeLimit);
}

// No version is stored for these values, so there is nothing to refuse and the result is true
// whatever the blob held. ReadFromAggregate therefore fails just when there is no blob to read.
bool GeneratorAbstractGraphParameters::InitFromBlob(const GeneratorAbstractGraphParametersBlob &blob,
                                                    u32 deepSize) {
    BlobFieldsMapping mapping;
    FillFieldsMapping(mapping);
    mapping.ReadFromBlob(blob.m_fields, deepSize);
    return true;
}

bool GeneratorAbstractGraphParameters::ReadFromAggregate(const BlobAggregate &aggregate) {
    return ReadSingle<GeneratorAbstractGraphParameters, GeneratorAbstractGraphParametersBlob>(*this,
                                                                                              aggregate);
}

// Goes through the same field list as the reader, so a field added there is both saved and loaded
// without a change here.
void GeneratorAbstractGraphParametersBlobBuilder::DoBuild() {
    BlobFieldsMapping mapping;
    m_parameters.FillFieldsMapping(mapping);
    BlobFieldArrayBuilder fields("PostProcessParams", mapping);
    BuildContentWith(fields);
}

// The per-sector report, progress and visual debug flags get their values here but are missing
// from FillFieldsMapping: they are not saved, and loading leaves them as they were.
void GeneratorRunOptions::SetDefaultValues() {
    m_generationRevision = 0;
    m_doSaveGeneratorInputOutput = 1;
    m_generatorInputOuputSaveFileName = "Generator";
    m_doMultiCore = m_doWriteNavDataFiles = m_doWriteColDataFiles = m_doWriteDataIndexFile = 1;
    m_doEnableLimitedMemoryMode = 0;
    // Must stay above 0, as ValidateGeneratorParameters refuses 0.
    m_limitedMemoryModeTileSizeInNbCells = 25;
    m_outputFilesEndianness = 1;
    m_doUseTlsIfAvailable = 1;
    m_doProfile = m_doLogConfiguration = 0;
    m_doLogReport = 1;
    m_doLogReportDetails = 0;
    m_doLogPerSectorReport = 1;
    m_doLogProgress = 0;
    m_doVisualDebug = 0;
}

// AddField32 handles a whole 32-bit word at the given address, while a flag such as
// m_doLogReportDetails takes one byte, so its word also covers the bytes behind it. This is why
// InitFromBlob does not read into the record directly.
void GeneratorRunOptions::FillFieldsMapping(BlobFieldsMapping &m) {
    m.AddField32(TypeUInt, "generationRevision", &m_generationRevision);
    m.AddField32(TypeUInt, "doSaveGeneratorInputOutput", &m_doSaveGeneratorInputOutput);
    m.AddField32(TypeUInt, "doMultiCore", &m_doMultiCore);
    m.AddField32(TypeUInt, "doWriteNavDataFiles", &m_doWriteNavDataFiles);
    m.AddField32(TypeUInt, "doWriteColDataFiles", &m_doWriteColDataFiles);
    m.AddField32(TypeUInt, "doWriteDataIndexFile", &m_doWriteDataIndexFile);
    m.AddField32(TypeUInt, "doEnableLimitedMemoryMode", &m_doEnableLimitedMemoryMode);
    m.AddField32(TypeUInt, "limitedMemoryModeTileSizeInNbCells", &m_limitedMemoryModeTileSizeInNbCells);
    m.AddField32(TypeUInt, "outputFilesEndianness", &m_outputFilesEndianness);
    m.AddField32(TypeUInt, "doUseTlsIfAvailable", &m_doUseTlsIfAvailable);
    m.AddField32(TypeUInt, "doProfile", &m_doProfile);
    m.AddField32(TypeUInt, "doLogConfiguration", &m_doLogConfiguration);
    m.AddField32(TypeUInt, "doLogReport", &m_doLogReport);
    m.AddField32(TypeUInt, "doLogReportDetails", &m_doLogReportDetails);
    // The one value here that is not a word; InitFromBlob maps it apart from the others.
    m.AddString("generatorInputOuputSaveFileName", &m_generatorInputOuputSaveFileName);
}

bool GeneratorRunOptions::InitFromBlob(const GeneratorRunOptionsBlob &blob, u32 deepSize) {
    // Every saved value is a whole word from its field's address, so the last flags' words reach
    // past them into values that are never saved. The words land in a copy of the record's first
    // bytes; only those of the saved fields come back.
    constexpr uptr SavedEnd = offsetof(GeneratorRunOptions, m_doLogReportDetails) + 1;
    // The name lies between saved fields, and these two offsets cut it out of the copying at the
    // end.
    constexpr uptr NameBegin = offsetof(GeneratorRunOptions, m_generatorInputOuputSaveFileName);
    constexpr uptr NameEnd = NameBegin + sizeof(String);
    u8 *self = reinterpret_cast<u8 *>(this);
    // The last word starts at the last saved flag and is four bytes long, so it ends three bytes
    // after SavedEnd. With that flag at offset 40, SavedEnd is 41 and the copy has 44 bytes.
    alignas(GeneratorRunOptions) u8 copy[SavedEnd + 3];
    // Starts from the current values, so a field that the read does not set comes back unchanged.
    std::memcpy(copy, self, sizeof(copy));

    BlobFieldsMapping saved;
    FillFieldsMapping(saved);
    BlobFieldsMapping mapping;
    // Moves each address from the record to the same offset in the copy, so the list of fields
    // need not be repeated here.
    for (const BlobFieldsMapping::Field32 &f : saved.GetFields32())
        mapping.AddField32(f.type, f.name, copy + (static_cast<u8 *>(f.variable) - self));
    // Read into the record itself, because the copy holds just the raw bytes of the String and not
    // a live object.
    mapping.AddString("generatorInputOuputSaveFileName", &m_generatorInputOuputSaveFileName);
    mapping.ReadFromBlob(blob.m_fields, deepSize);

    // Copied back in two pieces around the name. Its bytes in the copy date from before the read,
    // and putting them back would overwrite the String just loaded.
    std::memcpy(self, copy, NameBegin);
    std::memcpy(self + NameEnd, copy + NameEnd, SavedEnd - NameEnd);
    return true;
}

bool GeneratorRunOptions::ReadFromAggregate(const BlobAggregate &aggregate) {
    return ReadSingle<GeneratorRunOptions, GeneratorRunOptionsBlob>(*this, aggregate);
}

void GeneratorRunOptionsBlobBuilder::DoBuild() {
    BlobFieldsMapping mapping;
    m_runOptions.FillFieldsMapping(mapping);
    BlobFieldArrayBuilder fields("RunOptions", mapping);
    BuildContentWith(fields);
}

// Checks the raw settings first, then computes the pixel values and checks the limits that depend
// on them. After true the pixel values in p are ready for use; after false they may or may not
// have been updated. Warnings do not affect the result.
bool ValidateGeneratorParameters(GeneratorParameters &p, const GeneratorRunOptions &runOptions) {
    bool ok = true;
    const struct {
        const char *name;
        float value;
    } positive[] = {{"RasterPrecision", p.m_rasterPrecision}, {"CellSize", p.m_cellSize}};
    // The tests in both loops are negated so that NaN fails them as well.
    for (const auto &e : positive)
        if (!(e.value > 0.0f)) {
            OSTRA_LOG_ERROR(
                "Inconsistent parameter: '%s' must be strictly greater than 0 (current value = %f) ", e.name,
                double(e.value));
            ok = false;
        }
    const GeneratorAdvancedParameters &a = p.m_advanced;
    // DistanceFromHoles is not in this list, since a negative value has a meaning there. Some
    // labels differ from the member: m_verticalAccuracy is reported as AltitudeTolerance and
    // m_minConnectedSurface as MinNavigableSurface.
    const struct {
        const char *name;
        float value;
    } nonNegative[] = {{"EntityRadius", p.m_entityRadius},
                       {"EntityHeight", p.m_entityHeight},
                       {"StepMax", p.m_stepMax},
                       {"SlopeMax", p.m_slopeMax},
                       {"AltitudeTolerance", p.m_verticalAccuracy},
                       {"MinNavigableSurface", a.m_minConnectedSurface},
                       {"NavTagRasterMergeTolerance", a.m_navTagRasterMergeTolerance},
                       {"SimplifiationTolerance", a.m_simplifiationTolerance},
                       {"SuperSmoothExtraTolerance", a.m_superSmoothExtraTolerance},
                       {"ClimbMax", a.m_climbMax}};
    for (const auto &e : nonNegative)
        if (!(e.value >= 0.0f)) {
            OSTRA_LOG_ERROR(
                "Inconsistent parameter: '%s' must be greater or equal to 0 (current value = %f) ", e.name,
                double(e.value));
            ok = false;
        }
    // Both lists are gone through before giving up, so one call reports every bad value in them.
    // From here on the listed values are known not to be NaN.
    if (!ok) return false;

    if (p.m_slopeMax > 90.0f) {
        OSTRA_LOG_ERROR("Inconsistent parameter: '%s' must be less or equal to 90.f (current value = %f) ",
                        "SlopeMax", double(p.m_slopeMax));
        return false;
    }
    // No failure, because ComputePixelValues then takes the whole radius as one pixel. A radius of
    // 0 is left out, as the precision is used unchanged for it.
    if (p.m_rasterPrecision > p.m_entityRadius && p.m_entityRadius > 0.0f)
        OSTRA_LOG_WARNING("parameter: '%s'(%f) can not be greater than '%s'(%f). It will be re-adjusted to a "
                          "sub-multiple of %s ",
                          "RasterPrecision", double(p.m_rasterPrecision), "EntityRadius",
                          double(p.m_entityRadius), "EntityRadius");
    if (a.m_noiseReductionSurface > a.m_minConnectedSurface)
        OSTRA_LOG_WARNING(
            "parameter: '%s' can not be greater than '%s'. It will be re-adjusted to %f. (current "
            "value = %f vs %f) ",
            "NoiseReductionSurface", "MinNavigableSurface", double(a.m_minConnectedSurface),
            double(a.m_noiseReductionSurface), double(a.m_minConnectedSurface));
    if (a.m_navRasterDistanceMapMetric > 1) {
        OSTRA_LOG_ERROR("Inconsistent advanced parameter: unknown value for NavRasterDistanceMapMetric: %i ",
                        int(a.m_navRasterDistanceMapMetric));
        return false;
    }
    if (!(p.m_cellSize > p.m_rasterPrecision)) {
        OSTRA_LOG_ERROR("Inconsistent parameter: CellSize must be greater than RasterPrecision (currently %f "
                        "(cellSize) vs %f (rasterPrecision) ",
                        double(p.m_cellSize), double(p.m_rasterPrecision));
        return false;
    }
    if (!(p.m_cellSize > a.m_altitudeToleranceSamplingStep)) {
        OSTRA_LOG_ERROR("Inconsistent parameter: CellSize must be greater than AltitudeToleranceSamplingStep "
                        "(currently %f (cellSize) vs %f (AltitudeToleranceSamplingStep) ",
                        double(p.m_cellSize), double(a.m_altitudeToleranceSamplingStep));
        return false;
    }

    // Has to wait until here: it divides by the raster precision, which the checks above have
    // shown to be positive.
    p.ComputePixelValues();
    constexpr u64 MaxCellPixels = 255;
    // The overlap lies on both sides of the cell: 100 pixels with margins of 2 have an overlap of
    // 5 and need 110. The sum is made in 64 bits, because saturated pixel counts would wrap in 32
    // bits and could pass.
    const u64 withOverlap = u64(p.m_cellSizeInPixel) + 2 * u64(p.GetOverlapInPixel());
    if (withOverlap > MaxCellPixels) {
        // The sum is clamped for the message, which prints it as an int.
        OSTRA_LOG_ERROR("Cell size + overlap (%i pixels) is greater than the maximum value (%i pixels) ",
                        withOverlap > 0x7FFFFFFF ? 0x7FFFFFFF : int(withOverlap), int(MaxCellPixels));
        return false;
    }
    // The check above has bounded the cell size, so the area also fits the int that the message
    // prints.
    const u64 cellArea = u64(p.m_cellSizeInPixel) * p.m_cellSizeInPixel;
    // Equality fails too: a cell of 100 by 100 pixels allows at most 9999. A cell that rounds to 0
    // pixels has an area of 0 and is refused here.
    if (u64(a.m_navTagMinPixelArea) >= cellArea) {
        OSTRA_LOG_ERROR("NavTagMinPixelArea (%i) is greater than the cell area (%i)! ",
                        int(a.m_navTagMinPixelArea), int(cellArea));
        return false;
    }
    if (runOptions.m_limitedMemoryModeTileSizeInNbCells == 0) {
        OSTRA_LOG_ERROR("m_runOptions.m_limitedMemoryModeTileSizeInNbCells is 0 ");
        return false;
    }
    return true;
}

} // namespace Ostra
