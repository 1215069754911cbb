#pragma once

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/generator/generatorparameters.h"

namespace Ostra {

class BlobAggregate;
class FileOpener;
class ParallelForInterface;

// The generation's pixel metrics as the core holds them, copied unchanged into intermediate files.
struct GeneratorPixelMetrics {
    i32 m_coordsPerPixel = 128;
    u32 m_word1 = 0;
    i32 m_cellSizeInPixel = 0;
    u32 m_word3 = 0;
    i32 m_overlapInPixel = 0;
};
static_assert(sizeof(GeneratorPixelMetrics) == 20);

// What every step of a generation run shares: the parameters and options, the pixel metrics, the
// cells selected for a debugging run, the parallel executor (may be absent), and the run's files:
// its folders and the opener its files go through (null: the library's default opener).
class GeneratorSystem {
public:
    GeneratorParameters &GetParameters() { return m_parameters; }
    const GeneratorParameters &GetParameters() const { return m_parameters; }
    GeneratorRunOptions &GetRunOptions() { return m_runOptions; }
    const GeneratorRunOptions &GetRunOptions() const { return m_runOptions; }
    GeneratorPixelMetrics &GetPixelMetrics() { return m_pixelMetrics; }
    const GeneratorPixelMetrics &GetPixelMetrics() const { return m_pixelMetrics; }
    // Not owned.
    ParallelForInterface *GetParallelFor() const { return m_parallelFor; }
    void SetParallelFor(ParallelForInterface *executor) { m_parallelFor = executor; }

    // A run with selected cells generates only those and writes their intermediate files.
    bool HasSelectedCells() const { return !m_runOptions.m_debugCells.IsEmpty(); }
    bool IsCellSelected(i32 x, i32 y) const;

    GeneratorFileSystem &GetFileSystem() { return m_fileSystem; }
    const GeneratorFileSystem &GetFileSystem() const { return m_fileSystem; }
    FileOpener *GetFileOpener() const { return m_fileOpener; }
    void SetFileOpener(FileOpener *opener) { m_fileOpener = opener; }

    // Paths are relative to the run's output folder unless absolute. False or null when the file
    // cannot be opened or read; an endianness other than 0 writes the other byte order.
    bool LoadBlobAggregate(const char *path, BlobAggregate &aggregate);
    void *LoadBlobFile(const char *path, BlobHandler &handler);
    bool SaveBlobAggregate(const char *path, BlobAggregate &aggregate, u32 endianness);
    bool SaveBlobFile(const char *path, BlobHandler &handler, u32 endianness);

private:
    GeneratorParameters m_parameters;
    GeneratorRunOptions m_runOptions;
    GeneratorPixelMetrics m_pixelMetrics;
    ParallelForInterface *m_parallelFor = nullptr;
    GeneratorFileSystem m_fileSystem;
    FileOpener *m_fileOpener = nullptr;
};

} // namespace Ostra
