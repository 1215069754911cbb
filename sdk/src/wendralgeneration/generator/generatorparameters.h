#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/strings/string.h"

#include <cstddef>

namespace Ostra {

class BlobAggregate;
struct DatabaseGenMetrics;

// The tuning values of a generation. A flag is one byte; the three bytes after it belong to no
// field, and are saved with it (flags are saved as 32-bit words).
struct GeneratorAdvancedParameters {
    float m_distanceFromHoles = -1.0f; // negative: half the entity radius
    u8 m_forceNoErosionFromHoles = 0;
    u8 m_unused0[3] = {0, 0, 0};
    float m_simplifiationTolerance = 0.4f;
    float m_superSmoothExtraTolerance = 0.0f;
    float m_altitudeToleranceSamplingStep = 0.3f;
    float m_noiseReductionSurface = 0.1f;
    float m_minConnectedSurface = 10.0f;
    float m_navTagRasterMergeTolerance = 0.1f;
    u32 m_navTagMinPixelArea = 6;
    u32 m_navRasterDistanceMapMetric = 1;
    u8 m_backFaceTrianglesWalkable = 1;
    u8 m_unused1[3] = {0, 0, 0};
    float m_climbMax = 0.0f;
    VisualColor m_firstColor{0, 0, 205, 255};     // the default tag's, while it is plain
    VisualColor m_secondColor{65, 105, 225, 255}; // the default tag's, once it has words or is exclusive
    VisualColor m_thirdColor{0, 139, 139, 255};   // tagged input without a colour of its own

    void SetDefaultValues() { *this = GeneratorAdvancedParameters(); }
};
static_assert(sizeof(GeneratorAdvancedParameters) == 60);

// What navigation mesh a generation makes: entity size, slopes, raster and cell size, the advanced
// values, and the values derived from them for a run.
class GeneratorParameters {
public:
    static constexpr u32 Version = 1;

    GeneratorParameters();
    void SetDefaultValues();
    // No words: the plain tag in the first colour; words: the second colour. Flags become 0x0C.
    void SetDefaultNavTag(const u32 *words, u32 count);
    void SetFirstColor(VisualColor color);
    void SetSecondColor(VisualColor color);
    void SetThirdColor(VisualColor color) { m_advanced.m_thirdColor = color; }

    // Fills the derived values. Lengths too large for the integer fields saturate them.
    void ComputePixelValues();
    // The overlap of neighbouring cells, in pixels.
    u32 GetOverlapInPixel() const;
    void FillDatabaseGenMetrics(DatabaseGenMetrics &metrics) const;
    bool IsEqual(const GeneratorParameters &other) const;

    // "GlobalConfig": its Version entry binds to the caller's word.
    void FillFieldsMapping(BlobFieldsMapping &mapping, u32 *version);
    // Values read stay even when the version is wrong; the read then fails.
    bool InitFromBlob(const struct GeneratorParametersBlob &blob, u32 deepSize);
    bool ReadFromAggregate(const BlobAggregate &aggregate);

    float m_entityHeight = 2.0f;
    float m_entityRadius = 0.4f;
    float m_stepMax = 0.6f;
    float m_slopeMax = 50.0f;
    float m_rasterPrecision = 0.2f;
    float m_cellSize = 20.0f;
    float m_verticalAccuracy = 0.5f; // the altitude tolerance
    GeneratorAdvancedParameters m_advanced;

    // Derived for a run, never saved.
    float m_pixelSize = 0.0f;
    u32 m_cellSizeInPixel = 0;
    u32 m_entityRadiusInPixel = 0;
    u32 m_borderMarginInPixel = 0;
    u32 m_erosionMarginInPixel = 0;
    float m_effectiveCellSize = 0.0f;
    float m_effectiveEntityRadius = 0.0f;

    DynamicNavTag m_defaultNavTag;
};
static_assert(offsetof(GeneratorParameters, m_advanced) == 28);
static_assert(offsetof(GeneratorParameters, m_pixelSize) == 88);

// The abstract-graph post-process.
class GeneratorAbstractGraphParameters {
public:
    void SetDefaultValues() { *this = GeneratorAbstractGraphParameters(); }
    void FillFieldsMapping(BlobFieldsMapping &mapping);
    bool InitFromBlob(const struct GeneratorAbstractGraphParametersBlob &blob, u32 deepSize);
    bool ReadFromAggregate(const BlobAggregate &aggregate);

    u32 m_doGenerateAbstractGraphs = 0;
    u32 m_abstractGraphExtentsInNumberOfCells = 10;
    u32 m_abstractGraphWorkingMemorySizeLimit = 104857600;
};

struct GeneratorCellPos {
    i32 x = 0;
    i32 y = 0;
};

// How a run behaves. The byte offsets are those of the saved form: a flag is saved as the 32-bit
// word that starts at it.
class GeneratorRunOptions {
public:
    GeneratorRunOptions() = default;
    // Leaves the visual debug file name and the debug cells alone.
    void SetDefaultValues();
    void FillFieldsMapping(BlobFieldsMapping &mapping);
    bool InitFromBlob(const struct GeneratorRunOptionsBlob &blob, u32 deepSize);
    bool ReadFromAggregate(const BlobAggregate &aggregate);

    u32 m_generationRevision = 0;
    u8 m_doSaveGeneratorInputOutput = 1;
    u8 m_unused0[3] = {0, 0, 0};
    String m_generatorInputOuputSaveFileName{"Generator"};
    u8 m_doMultiCore = 1;
    u8 m_doWriteNavDataFiles = 1;
    u8 m_doWriteColDataFiles = 1;
    u8 m_doWriteDataIndexFile = 1;
    u8 m_doEnableLimitedMemoryMode = 0;
    u8 m_unused1[3] = {0, 0, 0};
    u32 m_limitedMemoryModeTileSizeInNbCells = 25;
    u32 m_outputFilesEndianness = 1;
    u8 m_doUseTlsIfAvailable = 1;
    u8 m_doProfile = 0;
    u8 m_doLogConfiguration = 0;
    u8 m_doLogReport = 1;
    u8 m_doLogReportDetails = 0;
    u8 m_doLogPerSectorReport = 1; // never saved
    u8 m_doLogProgress = 0;        // never saved
    char m_visualDebugFileName[256] = {};
    u8 m_doVisualDebug = 0;
    Array<GeneratorCellPos> m_debugCells; // when set, only these cells are generated
};
// A flag's saved word carries the three bytes after it, so the saved form depends on which fields
// follow which. The order and spacing are the saved form's; the fields behind the file name sit
// further on than there because this library's strings are 16 bytes, not 8.
constexpr uptr RunOptionsFlagsAt = offsetof(GeneratorRunOptions, m_doMultiCore);
static_assert(offsetof(GeneratorRunOptions, m_doSaveGeneratorInputOutput) == 4);
static_assert(offsetof(GeneratorRunOptions, m_generatorInputOuputSaveFileName) == 8);
static_assert(RunOptionsFlagsAt == 8 + sizeof(String));
static_assert(offsetof(GeneratorRunOptions, m_doEnableLimitedMemoryMode) == RunOptionsFlagsAt + 4);
static_assert(offsetof(GeneratorRunOptions, m_limitedMemoryModeTileSizeInNbCells) == RunOptionsFlagsAt + 8);
static_assert(offsetof(GeneratorRunOptions, m_doUseTlsIfAvailable) == RunOptionsFlagsAt + 16);
static_assert(offsetof(GeneratorRunOptions, m_doLogReportDetails) == RunOptionsFlagsAt + 20);
static_assert(offsetof(GeneratorRunOptions, m_visualDebugFileName) == RunOptionsFlagsAt + 23);
static_assert(offsetof(GeneratorRunOptions, m_doVisualDebug) == RunOptionsFlagsAt + 279);

// The checks a run makes before it starts; every failure and warning is logged. The pixel values
// are computed on the way.
bool ValidateGeneratorParameters(GeneratorParameters &parameters, const GeneratorRunOptions &runOptions);

// The saved forms.
struct GeneratorParametersBlob {
    BlobFieldArray m_fields;
    NavTag m_defaultNavTag;
    VisualColor m_colors[3] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
};
static_assert(sizeof(GeneratorParametersBlob) == 56);

struct GeneratorAbstractGraphParametersBlob {
    BlobFieldArray m_fields;
};

struct GeneratorRunOptionsBlob {
    BlobFieldArray m_fields;
};

class GeneratorParametersBlobBuilder final : public BlobBuilder<GeneratorParametersBlob> {
public:
    // The mapping binds the record's fields; writing only reads them.
    explicit GeneratorParametersBlobBuilder(GeneratorParameters &parameters) : m_parameters(parameters) {}
    void DoBuild() override;

private:
    GeneratorParameters &m_parameters;
};

class GeneratorAbstractGraphParametersBlobBuilder final
    : public BlobBuilder<GeneratorAbstractGraphParametersBlob> {
public:
    explicit GeneratorAbstractGraphParametersBlobBuilder(GeneratorAbstractGraphParameters &parameters)
        : m_parameters(parameters) {}
    void DoBuild() override;

private:
    GeneratorAbstractGraphParameters &m_parameters;
};

class GeneratorRunOptionsBlobBuilder final : public BlobBuilder<GeneratorRunOptionsBlob> {
public:
    explicit GeneratorRunOptionsBlobBuilder(GeneratorRunOptions &runOptions) : m_runOptions(runOptions) {}
    void DoBuild() override;

private:
    GeneratorRunOptions &m_runOptions;
};

} // namespace Ostra
