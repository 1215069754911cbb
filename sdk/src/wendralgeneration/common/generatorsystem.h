#pragma once

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/common/sparsecellgrid.h"
#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralgeneration/generator/guidcompoundmap.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/database/databasegenmetrics.h"

namespace Ostra {

class BlobAggregate;
class DisplayListManager;
class FileOpener;
class GeneratorInputOutput;
class GeneratorNavDataElement;
class ITlsAlloc;
class ParallelForInterface;
class VisualDebugServer;
struct GeneratorProfilingStats;
struct GeneratorReport;

// The generation's cell metrics: integer coordinates per pixel, the cell size and the cell overlap
// in integer coordinates and in pixels. Copied unchanged into intermediate files.
struct GeneratorPixelMetrics {
    i32 m_coordsPerPixel = 128;
    u32 m_cellSizeInCoord = 0;
    i32 m_cellSizeInPixel = 0;
    u32 m_overlapInCoord = 0;
    i32 m_overlapInPixel = 0;
};
static_assert(sizeof(GeneratorPixelMetrics) == 20);

// What every step of a generation run shares: the run's record (parameters, options, sectors),
// the metrics derived from it, the run's files and folders, the map of the run's NavData elements,
// the cells where several sectors meet, and the caller's interfaces. Without a record the system
// answers its own parameters and options (a default record until a caller changes them).
class GeneratorSystem {
public:
    enum GenerationMode : u32 { Mode_Both = 0, Mode_RegularSectors = 1, Mode_PatchSectors = 2 };

    GeneratorSystem();
    ~GeneratorSystem();
    GeneratorSystem(const GeneratorSystem &) = delete;
    GeneratorSystem &operator=(const GeneratorSystem &) = delete;

    // Binds the record, derives its pixel values, the metrics and the mode; false only when
    // regular and patch sectors are both changed (the run goes on regardless).
    bool Init(GeneratorInputOutput *record);
    // The metrics of a bare parameter record (pixel values already computed); the overlap in
    // integer coordinates.
    u32 SetCellMetrics(const GeneratorParameters &parameters);

    GeneratorInputOutput *GetInputOutput() const { return m_record; }
    GeneratorParameters &GetParameters();
    const GeneratorParameters &GetParameters() const;
    GeneratorRunOptions &GetRunOptions();
    const GeneratorRunOptions &GetRunOptions() const;
    GeneratorPixelMetrics &GetPixelMetrics() { return m_pixelMetrics; }
    const GeneratorPixelMetrics &GetPixelMetrics() const { return m_pixelMetrics; }
    DatabaseGenMetrics &GetDatabaseGenMetrics() { return m_genMetrics; }
    // The pixel size: coordinates must stay below it times 2^24.
    float GetCoordinatePrecision() const { return m_coordinatePrecision; }
    u32 GetGenerationMode() const { return m_generationMode; }
    u32 GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(u32 seconds) { m_timeStamp = seconds; }

    // A new reference for multi-core runs without selected cells; null otherwise.
    Ptr<ParallelForInterface> GetParallelForInterface() const;
    ParallelForInterface *GetParallelFor() const { return m_parallelFor.Get(); }
    void SetParallelFor(ParallelForInterface *executor);
    ITlsAlloc *GetTlsAlloc() const { return m_tlsAlloc; }
    // The provider keeps the allocator alive; both may be null.
    void SetTlsAlloc(RefCountImpl *provider, ITlsAlloc *alloc);
    void SetThirdInterface(RefCountImpl *object);

    // A run with selected cells generates only those and writes their intermediate files.
    bool HasSelectedCells() const { return !GetRunOptions().m_debugCells.IsEmpty(); }
    bool IsCellSelected(i32 x, i32 y) const;

    GeneratorFileSystem &GetFileSystem() { return m_fileSystem; }
    const GeneratorFileSystem &GetFileSystem() const { return m_fileSystem; }
    FileOpener *GetFileOpener() const { return m_fileOpener; }
    void SetFileOpener(FileOpener *opener) { m_fileOpener = opener; }
    GeneratorProfilingStats *GetProfilingStats() const { return m_profilingStats; }
    void SetProfilingStats(GeneratorProfilingStats *stats) { m_profilingStats = stats; }
    const String &GetTempTilesDirectory() const { return m_tempTilesDirectory; }
    const String &GetTempPartsDirectory() const { return m_tempPartsDirectory; }

    // 1 where more than one sector has input in the cell.
    SparseCellGrid<u8> &GetOverlapCells() { return m_overlapCells; }
    GuidCompoundMap<GeneratorNavDataElement> &GetNavDataElements() { return *m_elements; }
    GeneratorReport &GetReport() { return *m_report; }

    // Records the run into the run options' visual debug file; on failure the run goes on without.
    void StartVisualDebug();
    void StopVisualDebug();
    VisualDebugServer *GetVisualDebugServer() const { return m_visualDebugServer; }
    DisplayListManager *GetDisplayListManager() const { return m_displayListManager; }
    // The server when it exists and is connected.
    VisualDebugServer *GetConnectedVisualDebugServer() const;
    bool IsVisualDebugConnected() const { return GetConnectedVisualDebugServer() != nullptr; }

    // Paths are relative to the run's output folder unless absolute. False or null when the file
    // cannot be opened or read; an endianness other than 0 writes the other byte order.
    bool LoadBlobAggregate(const char *path, BlobAggregate &aggregate);
    void *LoadBlobFile(const char *path, BlobHandler &handler);
    bool SaveBlobAggregate(const char *path, BlobAggregate &aggregate, u32 endianness);
    bool SaveBlobFile(const char *path, BlobHandler &handler, u32 endianness);

private:
    GeneratorInputOutput *m_record = nullptr;
    DatabaseGenMetrics m_genMetrics;
    GeneratorPixelMetrics m_pixelMetrics;
    float m_coordinatePrecision = 0.0f;
    u32 m_timeStamp = 0;
    String m_extraString;
    GeneratorFileSystem m_fileSystem;
    SparseCellGrid<u8> m_overlapCells;
    GuidCompoundMap<GeneratorNavDataElement> *m_elements = nullptr;
    Ptr<ParallelForInterface> m_parallelFor;
    Ptr<RefCountImpl> m_tlsAllocProvider;
    ITlsAlloc *m_tlsAlloc = nullptr;
    Ptr<RefCountImpl> m_thirdInterface;
    FileOpener *m_fileOpener = nullptr;
    GeneratorProfilingStats *m_profilingStats = nullptr;
    String m_tempTilesDirectory{"TempTiles"};
    String m_tempPartsDirectory{"TempParts"};
    u32 m_generationMode = Mode_RegularSectors;
    GeneratorReport *m_report = nullptr;
    VisualDebugServer *m_visualDebugServer = nullptr;
    DisplayListManager *m_displayListManager = nullptr;
    // Answered while no record is bound.
    GeneratorParameters m_parameters;
    GeneratorRunOptions m_runOptions;
};

} // namespace Ostra
