#pragma once

#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class GeneratorParameters;
class GeneratorRunOptions;

// What a sector builder reports of its sector's run.
struct GeneratorSectorReport {
    u8 m_printDetails = 0;
    String m_indentation{"    "};
    String m_sectorName;
    OvGuid m_sectorGuid;
    u8 m_isPatch = 0;
    u8 m_inputLoadedFromClientInput = 0;
    u8 m_inputGeneratedByProducer = 0;
    u8 m_navDataGenerated = 0;
    u8 m_patchNavDataGenerated = 0;
    String m_loadedClientInputFileName;
    String m_savedClientInputFileName;
    String m_navDataFileName;
    String m_patchNavDataFileName;
    String m_colDataFileName;
    u32 m_inputCellCount = 0;
    u32 m_inputTriangleCount = 0;
    float m_inputBoxMin[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float m_inputBoxMax[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    u32 m_navDataCellCount = 0;
    u32 m_mainCellCount = 0;    // cells of elements keyed by one sector
    u32 m_overlapCellCount = 0; // cells of elements keyed by several sectors
    u32 m_navDataElementCount = 0;
    float m_inputConsumptionTime = 0.0f;
    float m_generationTime = 0.0f;
    float m_tileLoadingTime = 0.0f;
    u32 m_navDataSize = 0;
    u32 m_patchNavDataSize = 0;
    u32 m_colDataSize = 0;
    u32 m_navMeshSize = 0;
    u32 m_overlapNavMeshSize = 0;

    bool HasEvent() const {
        return m_inputLoadedFromClientInput || m_inputGeneratedByProducer || m_navDataGenerated ||
               m_patchNavDataGenerated;
    }
};

struct AbstractGraphGenerationReport {
    u8 m_flag = 0;
    u32 m_abstractGraphCount = 0;
    u32 m_averageNodeCount = 0;
    u32 m_averageNeighborNodeCount = 0;
    float m_createNodesTime = 0.0f;
    float m_computeCostsTime = 0.0f;
    float m_generationTime = 0.0f;
    u32 m_navDataProcessedCount = 0;
    float m_totalPostProcessTime = 0.0f;
};

// The figures of one generation, printed at its end.
struct GeneratorReport {
    u8 m_printBanners = 1;
    u8 m_printDetails = 0;
    u8 m_printSectorReports = 1;
    String m_indentation{"  "};
    float m_totalGenerationTime = 0.0f;
    float m_inputConsumptionTime = 0.0f;
    float m_loadInputTilesTime = 0.0f;
    float m_rawNavMeshGenerationTime = 0.0f;
    float m_tagVolumeIntegrationTime = 0.0f;
    float m_navMeshFilteringTime = 0.0f;
    float m_aggregateNavDataTime = 0.0f;
    u32 m_regularSectorCount = 0;
    u32 m_patchSectorCount = 0;
    u32 m_inputProducedCount = 0;
    u32 m_clientInputLoadedCount = 0;
    u32 m_clientInputSavedCount = 0;
    u32 m_navDataGeneratedCount = 0;
    u32 m_patchNavDataGeneratedCount = 0;
    Array<GeneratorSectorReport> m_sectorReports;
    AbstractGraphGenerationReport m_abstractGraph;
    String m_savedGenIOFileName;
};

// Per-cell timings: sum and maximum in milliseconds, and the cell of the maximum.
struct GeneratorProfilingStats {
    enum Entry : u32 {
        Raster,
        NavRaster,
        NavRasterPainting,
        HeightField,
        Boundaries,
        NavCellBlob,
        EntryCount
    };
    struct Figure {
        float sumMs = 0.0f;
        float maxMs = 0.0f;
        i32 x = 0;
        i32 y = 0;
    };
    Figure m_entries[EntryCount];

    // Sums the timings; a timing strictly above its maximum takes the cell with it.
    void Accumulate(const float (&milliseconds)[EntryCount], i32 x, i32 y) {
        for (u32 e = 0; e < EntryCount; ++e) {
            m_entries[e].sumMs += milliseconds[e];
            if (milliseconds[e] > m_entries[e].maxMs) {
                m_entries[e].maxMs = milliseconds[e];
                m_entries[e].x = x;
                m_entries[e].y = y;
            }
        }
    }
};

// What the configuration report says of the generator and of each sector builder.
struct GeneratorStatus {
    bool parallelForSet = false;
    bool visualDebugServerPresent = false;
};
struct GeneratorSectorBuilderInfo {
    const char *name = "";
    OvGuid guid;
    u32 sectorChange = 0;
    bool toBuild = false;
    bool makeColData = false;
};

// The run's reports, one information line at a time through the library's log.
void LogGeneratorConfigurationReport(const GeneratorStatus &status, GeneratorParameters &parameters,
                                     const GeneratorRunOptions &runOptions,
                                     const GeneratorSectorBuilderInfo *sectors, u32 sectorCount);
void LogGeneratorProfilingReport(const GeneratorProfilingStats &stats);
void LogGeneratorReport(GeneratorReport &report);
void LogGeneratorSectorReport(const GeneratorSectorReport &report);
void LogAbstractGraphGenerationReport(const AbstractGraphGenerationReport &report);

} // namespace Ostra
