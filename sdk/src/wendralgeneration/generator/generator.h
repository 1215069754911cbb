#pragma once

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcellmap.h"
#include "wendralgeneration/generator/generatorreport.h"
#include "wendralgeneration/generator/generatorsectorlist.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/files/fileopener.h"

namespace Ostra {

class GeneratorInputOutput;
class GeneratorInputProducer;
class GeneratorSectorBuilder;
class ParallelForInterface;

// Turns a generation record into navigation data files: one sector builder per sector, their
// inputs produced, every cell given to its NavData elements, then the steps over all sectors in
// order, the ".DataIndex" and the record itself (".GenIO").
class Generator : public RefCountNTSImpl {
public:
    Generator(GeneratorInputProducer *producer, ParallelForInterface *parallelFor = nullptr,
              RefCountImpl *tlsAllocProvider = nullptr, RefCountImpl *third = nullptr);
    ~Generator() override;
    Generator(const Generator &) = delete;
    Generator &operator=(const Generator &) = delete;

    void SetOutputDirectory(const char *baseDirectory, const char *relativeOutputDirectory);
    // The opener must outlive the generator.
    void SetFileOpener(FileOpener *opener) { m_system.SetFileOpener(opener); }

    // 1 when the whole generation succeeded.
    int Generate(GeneratorInputOutput &record);
    int InitGeneration(GeneratorInputOutput &record);
    int CheckGenerationSystem();
    int AddSector(GeneratorSector *sector);
    int RunGeneration();

    bool ProduceSectorInputs();
    bool AddUnchangedNeighbours();
    bool CollectAffectedCells();
    bool SelectTouchedUnchangedSectors();
    bool GenerateRawNavCells();
    bool PerformIntegrationOfTagvolumes();
    bool PerformSeedOrSurfaceFiltering();
    bool AggregateNavData();
    void CollectSectorReports();
    bool PerformAbstractGraphPostProcess();
    bool FinishGeneration();
    void BuildDataIndex();
    bool WriteDataIndex();
    void UpdateSectorsAfterGeneration();
    bool WriteGeneratorInputOutput();

    GeneratorSystem &GetSystem() { return m_system; }
    GeneratorReport &GetReport() { return m_report; }
    const Array<GeneratorSectorBuilder *> &GetSectorBuilders() const { return m_builders; }
    const Array<CellPos> &GetAffectedCells() const { return m_affectedCells; }

private:
    void ReleaseRun();
    void LogConfiguration();
    void Progress(const char *text) const;
    bool Produce(GeneratorSectorBuilder &builder);
    void RemoveTempParts();
    void RemoveTempTiles();
    bool UsesWorkers() const;

    Ptr<GeneratorInputProducer> m_producer;
    GeneratorSystem m_system;
    DefaultFileOpener m_fileOpener;
    Array<GeneratorSectorBuilder *> m_builders; // each holds one reference
    GeneratorSectorList m_sectorList;
    GeneratorCellMap m_cellMap;
    GeneratorReport m_report;
    GeneratorProfilingStats m_profilingStats;
    Array<CellPos> m_affectedCells;
    bool m_parallelWorkBegun = false;
};

} // namespace Ostra
