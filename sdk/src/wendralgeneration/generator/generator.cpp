/*
 * Drives one generation run from a caller's record to the files it leaves. InitGeneration checks
 * the record, binds it to m_system and makes one builder per sector; RunGeneration then produces
 * inputs, maps and generates cells, refines and aggregates the NavData, makes abstract graphs and
 * builds the indices, and a failing step ends the chain. The steps share m_builders,
 * m_affectedCells, the system's NavData elements and m_report, and later ones rely on what earlier
 * ones left there. What UpdateSectorsAfterGeneration stores in the sectors is what the next run
 * compares against to find the sectors it has to touch.
 */
#include "wendralgeneration/generator/generator.h"

#include "wendralgeneration/generator/generateddataindexbuilders.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatornavdataelement.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"
#include "wendralgeneration/generator/parallelforinterface.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralruntime/abstractgraph/blobs/abstractgraphdatagenerator.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/generateddataindex.h"

#include <chrono>
#include <ctime>

namespace Ostra {

namespace {

// Adds the seconds since its making to a report field when it goes, whatever way the step ends.
class StepTimer {
public:
    // Clears the field first, so a second run with the same report does not add to the old time.
    // Two timers on one field would therefore not sum up: the later one starts it from zero.
    explicit StepTimer(float &field) : m_field(field), m_start(std::chrono::steady_clock::now()) {
        m_field = 0.0f;
    }
    // Runs on early returns and breaks too, and adds instead of assigning, so what the step itself
    // put into the field stays. 2500000 microseconds add 2.5 seconds.
    ~StepTimer() {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start)
                .count();
        m_field += float(double(us) * 1e-6);
    }
    StepTimer(const StepTimer &) = delete;
    StepTimer &operator=(const StepTimer &) = delete;

private:
    // A reference, so the report field must outlive the timer.
    float &m_field;
    std::chrono::steady_clock::time_point m_start;
};

// Bounds are inclusive on both ends, so boxes that share a single column of cells meet: x 0..3 and
// x 3..5 pass since 0 <= 5 and 3 <= 3, provided the y ranges meet as well. An empty box meets
// nothing, hence the test before the bounds are compared.
bool BoxesIntersect(const CellBox &a, const CellBox &b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    return a.m_minX <= b.m_maxX && b.m_minX <= a.m_maxX && a.m_minY <= b.m_maxY && b.m_minY <= a.m_maxY;
}

// Both counts must be at least 1 for the box to count as given; 4 by 0 cells is no box.
bool HasCellBox(const GeneratorSector &sector) {
    return sector.m_navDataCellBox.m_countX >= 1 && sector.m_navDataCellBox.m_countY >= 1;
}

} // namespace

Generator::Generator(GeneratorInputProducer *producer, ParallelForInterface *parallelFor,
                     RefCountImpl *tlsAllocProvider, RefCountImpl *third)
    : m_producer(producer), m_cellMap(m_system) {
    m_system.SetParallelFor(parallelFor);
    m_system.SetTlsAlloc(tlsAllocProvider, nullptr);
    m_system.SetThirdInterface(third);
    // The system stores bare pointers to these two members, so nothing may fetch them from it once
    // the generator is gone.
    m_system.SetProfilingStats(&m_profilingStats);
    m_system.SetFileOpener(&m_fileOpener);
}

Generator::~Generator() {
    ReleaseRun();
    m_builders.ClearAndRelease();
    m_affectedCells.ClearAndRelease();
}

// Runs at the start of InitGeneration and in the destructor, not at the end of a run, so the
// builders and elements of a finished run stay until then. The map and the elements go first, then
// the builders, and only then the list with its references to the sectors the builders were made
// from.
void Generator::ReleaseRun() {
    m_cellMap.Clear();
    m_system.GetNavDataElements().Clear();
    for (GeneratorSectorBuilder *builder : m_builders)
        builder->Release();
    m_builders.Clear();
    m_sectorList.Clear();
    m_affectedCells.Clear();
}

void Generator::SetOutputDirectory(const char *baseDirectory, const char *relativeOutputDirectory) {
    m_system.GetFileSystem().Init(baseDirectory, relativeOutputDirectory);
}

void Generator::Progress(const char *text) const {
    if (m_system.GetRunOptions().m_doLogProgress)
        LogMessage(LogMessageId_Info, "Generator Progress: %s\n", text);
}

// Selected cells rule out workers even with multi-core on, the same rule as in
// GeneratorSystem::GetParallelForInterface. InitGeneration allows visual debugging under the exact
// opposite of this condition.
bool Generator::UsesWorkers() const {
    return m_system.GetRunOptions().m_doMultiCore && !m_system.HasSelectedCells();
}

int Generator::Generate(GeneratorInputOutput &record) {
    if (InitGeneration(record) != 1) return 0;
    return RunGeneration();
}

// Answers 1 when the run may start, 0 otherwise. The record is validated before m_system binds it,
// and it is bound before CheckGenerationSystem, which asks for the mode that Init derives. The
// builders come last, as they are made on the bound system.
int Generator::InitGeneration(GeneratorInputOutput &record) {
    ReleaseRun();
    // One descriptor is looked up as a sign for the whole set of generator blobs.
    if (!BlobRegistry::GetBlobTypeDescriptor(BlobTypeTraits<GeneratorParametersBlob>::typeId)) {
        OSTRA_LOG_ERROR("Generator Blobs are not registered, this is probably because BaseSystem::Init() was "
                        "called. For generating NavMesh, use GeneratorBasesystem::Init() instead.");
        return 0;
    }
    if (!ValidateGeneratorParameters(record.m_parameters, record.m_runOptions)) return 0;
    m_system.Init(&record); // a mixed record goes on
    ++record.m_runOptions.m_generationRevision;
    m_system.SetTimeStamp(u32(std::time(nullptr)));
    m_report.m_printDetails = record.m_runOptions.m_doLogReportDetails;
    m_report.m_printSectorReports = record.m_runOptions.m_doLogPerSectorReport;
    if (!CheckGenerationSystem()) return 0;
    for (uptr i = 0; i < record.GetSectorCount(); ++i)
        if (!AddSector(record.GetSector(i))) {
            m_sectorList.Clear();
            return 0;
        }
    // With multi-core on, visual debugging starts only if cells are selected, because such a run
    // uses no workers.
    if ((!record.m_runOptions.m_doMultiCore || m_system.HasSelectedCells()) &&
        record.m_runOptions.m_doVisualDebug)
        m_system.StartVisualDebug();
    // Once the builders exist, so that every sector gets its block.
    if (record.m_runOptions.m_doLogConfiguration) LogConfiguration();
    return 1;
}

void Generator::LogConfiguration() {
    GeneratorInputOutput &record = *m_system.GetInputOutput();
    GeneratorStatus status;
    status.parallelForSet = m_system.GetParallelFor() != nullptr;
    status.visualDebugServerPresent = m_system.IsVisualDebugConnected();
    Array<GeneratorSectorBuilderInfo> infos;
    // The builders still stand in the order of the record's sectors here; AddUnchangedNeighbours
    // sorts them later.
    for (GeneratorSectorBuilder *builder : m_builders) {
        GeneratorSectorBuilderInfo info;
        info.name = builder->GetSector().m_sectorName.CStr();
        info.guid = builder->GetSector().m_sectorGuid;
        info.sectorChange = builder->GetSector().m_sectorChange;
        info.toBuild = builder->IsToBuild();
        info.makeColData = builder->MakesColData();
        infos.PushBack(info);
    }
    LogGeneratorConfigurationReport(status, record.m_parameters, record.m_runOptions, infos.GetData(),
                                    u32(infos.GetSize()));
}

// Abstract graphs need the regular mode and a cell box. Only the first sector's box is looked at,
// and a record without sectors passes. It must run after m_system.Init, which sets the mode.
int Generator::CheckGenerationSystem() {
    const GeneratorInputOutput &record = *m_system.GetInputOutput();
    if (record.m_abstractGraphParameters.m_doGenerateAbstractGraphs == 1) {
        const bool bounded = record.GetSectorCount() == 0 || HasCellBox(*record.GetSector(0));
        if (m_system.GetGenerationMode() != GeneratorSystem::Mode_RegularSectors || !bounded) {
            OSTRA_LOG_ERROR("AbstractGraph Generation is only supported for regular sectors with a "
                            "NavDataCellBox,cf. Ostra::GenFlags::GENERATE_REGULAR_SECTORS and "
                            "Ostra::GeneratorSector::m_navDataCellBox");
            return 0;
        }
    }
    return 1;
}

// The builder is made only once the list has taken the sector, so a null or refused sector leaves
// no builder behind. m_builders holds bare pointers; ReleaseRun gives each builder up with
// Release.
int Generator::AddSector(GeneratorSector *sector) {
    if (!sector) return 0;
    if (!m_sectorList.AddSector(Ptr<GeneratorSector>(sector))) return 0;
    m_builders.PushBack(new GeneratorSectorBuilder(m_system, *sector));
    return 1;
}

// The steps form one short-circuit chain: the first that answers false skips the rest and the
// result stays 0. The clean-up after the chain runs either way, and the reports are logged for
// failed runs too.
int Generator::RunGeneration() {
    int result = 0;
    {
        // Has to go out of scope before the report is logged below, because the total is written
        // only when the timer is destroyed.
        StepTimer total(m_report.m_totalGenerationTime);
        ParallelForInterface *parallel = UsesWorkers() ? m_system.GetParallelFor() : nullptr;
        // An executor whose Init does not answer 1 must not be terminated later;
        // m_parallelWorkBegun remembers which case holds, and the run goes on in both.
        m_parallelWorkBegun = parallel && parallel->Init() == 1;
        if (!ProduceSectorInputs()) {
            OSTRA_LOG_ERROR("ProduceSectorInputs() FAILED");
        } else {
            m_cellMap.BuildCellMap(m_builders);
            // A regular run passes null instead of a cell list and filters by seed or surface. Any
            // other mode passes m_affectedCells, which ProduceSectorInputs has filled by now, and
            // skips the filtering.
            const bool regular = m_system.GetGenerationMode() == GeneratorSystem::Mode_RegularSectors;
            if (m_cellMap.CreateNavDataElements(regular ? nullptr : &m_affectedCells) &&
                GenerateRawNavCells() && PerformIntegrationOfTagvolumes() &&
                (!regular || PerformSeedOrSurfaceFiltering()) && AggregateNavData()) {
                // Collected before the abstract graphs, so the sector figures are in the report
                // even when the graphs fail.
                CollectSectorReports();
                if (PerformAbstractGraphPostProcess()) result = FinishGeneration() ? 1 : 0;
            }
        }
        // Every way out ends the parallel work and leaves no temporary folder.
        if (m_parallelWorkBegun) parallel->Terminate();
        m_parallelWorkBegun = false;
        RemoveTempParts();
        RemoveTempTiles();
    }
    const GeneratorRunOptions &options = m_system.GetRunOptions();
    if (options.m_doLogReport) {
        if (options.m_doProfile) LogGeneratorProfilingReport(m_profilingStats);
        LogGeneratorReport(m_report);
    }
    return result;
}

bool Generator::Produce(GeneratorSectorBuilder &builder) {
    return builder.ProduceInputs(m_producer.Get());
}

void Generator::RemoveTempParts() {
    if (!m_system.GetRunOptions().m_doEnableLimitedMemoryMode) return;
    const GeneratorFileSystem &files = m_system.GetFileSystem();
    const String folder = files.GetAbsolutePath(m_system.GetTempPartsDirectory().CStr());
    if (GeneratorFileSystem::Exists(folder.CStr())) {
        // The sector folders first: the folder holding sub-folders would stay.
        for (GeneratorSectorBuilder *builder : m_builders) {
            const String sector(folder.CStr(), "/", builder->GetSector().m_sectorName.CStr());
            if (GeneratorFileSystem::Exists(sector.CStr())) files.RemoveDirectory(sector.CStr());
        }
        // A folder that stays costs a warning, not the run, whose result is settled by now.
        if (!files.RemoveDirectory(folder.CStr()))
            OSTRA_LOG_WARNING("Failed to cleanup the temporary InputTileParts directory [%s] ",
                              folder.CStr());
    }
}

// Called once the cells are generated and again at the end of the run, which covers runs that
// failed earlier. The Exists tests let the second call pass over folders already gone.
void Generator::RemoveTempTiles() {
    if (!m_system.GetRunOptions().m_doEnableLimitedMemoryMode) return;
    const GeneratorFileSystem &files = m_system.GetFileSystem();
    for (GeneratorSectorBuilder *builder : m_builders) {
        const String folder = files.GetAbsolutePath(builder->GetSectorTempDirectory().CStr());
        if (GeneratorFileSystem::Exists(folder.CStr()) && !files.RemoveDirectory(folder.CStr()))
            OSTRA_LOG_WARNING("Failed to cleanup the temporary InputTiles directory [%s] ", folder.CStr());
    }
    const String tiles = files.GetAbsolutePath(m_system.GetTempTilesDirectory().CStr());
    if (GeneratorFileSystem::Exists(tiles.CStr()) && !files.RemoveDirectory(tiles.CStr()))
        OSTRA_LOG_WARNING("Failed to cleanup the temporary InputTiles directory [%s] ", tiles.CStr());
}

// Regular runs produce the changed sectors first, because AddUnchangedNeighbours compares against
// the input boxes this yields. Other modes collect the affected cells first, because
// SelectTouchedUnchangedSectors tests the unchanged sectors against them.
bool Generator::ProduceSectorInputs() {
    Progress("ProduceSectorInputs() BEGIN...");
    bool result = true;
    {
        StepTimer timer(m_report.m_inputConsumptionTime);
        if (m_system.GetGenerationMode() == GeneratorSystem::Mode_RegularSectors) {
            for (GeneratorSectorBuilder *builder : m_builders)
                if (builder->GetSector().m_sectorChange == GeneratorSector::Change_Changed &&
                    !Produce(*builder)) {
                    result = false;
                    break;
                }
            result = result && AddUnchangedNeighbours();
        } else {
            result = CollectAffectedCells() && SelectTouchedUnchangedSectors();
        }
    }
    if (result) Progress("ProduceSectorInputs() DONE");
    return result;
}

// Finds the unchanged sectors whose inputs are needed too, because a changed sector's input
// reaches the box they generated earlier. Sorting into changed, unchanged and removed makes the
// groups plain index ranges: with two changed, three unchanged and one removed, c is 2 and n is 5,
// so builders 2 to 4 are tested against builders 0 and 1.
bool Generator::AddUnchangedNeighbours() {
    const uptr count = m_builders.GetSize();
    if (count == 0) return true;
    // The sort has to happen even if the method then returns early: AbstractDataIndexBuilder picks
    // builders by position and counts on the removed sectors being last.
    QuickSort(m_builders.GetData(), 0, count,
              [](const GeneratorSectorBuilder *a, const GeneratorSectorBuilder *b) {
                  return a->GetSector().m_sectorChange < b->GetSector().m_sectorChange;
              });
    uptr n = 0, c = 0;
    for (GeneratorSectorBuilder *builder : m_builders) {
        if (builder->GetSector().m_sectorChange >= GeneratorSector::Change_Removed) break;
        ++n;
        if (builder->GetSector().m_sectorChange == GeneratorSector::Change_Changed) ++c;
    }
    // Without a changed sector nothing reaches a neighbour, and with changed sectors alone there
    // is no neighbour to add.
    if (c == 0 || c == count) return true;
    // The unchanged sector brings the box stored by its last generation, the changed one the box
    // of the input just produced. One meeting is enough, so the inner loop stops there and a
    // sector is produced at most once.
    for (uptr i = c; i < n; ++i)
        for (uptr j = 0; j < c; ++j)
            if (BoxesIntersect(m_builders[i]->GetSector().m_generatedCellBox,
                               m_builders[j]->GetInputOwner().m_inputCellBox)) {
                if (!Produce(*m_builders[i])) return false;
                break;
            }
    return true;
}

// Gathers the cells that changed or removed patch sectors touch. The cells of the last generation
// count as well as the newly produced ones, so that ground a patch has left is covered too: a
// patch that held (4,4) and (5,4) and now yields (5,4) and (6,4) gives three cells.
bool Generator::CollectAffectedCells() {
    for (GeneratorSectorBuilder *builder : m_builders) {
        const GeneratorSector &sector = builder->GetSector();
        if (!sector.m_isPatch || sector.m_sectorChange == GeneratorSector::Change_Unchanged) continue;
        for (const CellPos &at : sector.m_generatedCells)
            m_affectedCells.PushBack(at);
        // A removed patch gets no new input, so its old cells are all it adds.
        if (sector.m_sectorChange == GeneratorSector::Change_Changed) {
            if (!Produce(*builder)) return false;
            for (const CellPos &at : builder->GetInputOwner().m_producedCells)
                m_affectedCells.PushBack(at);
        }
    }
    // Equal cells must lie side by side for the loop below, which compares a cell only with the
    // last one kept.
    QuickSort(m_affectedCells.GetData(), 0, m_affectedCells.GetSize(),
              [](const CellPos &a, const CellPos &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    uptr kept = 0;
    // Compacts in place: kept never passes i, so no cell is overwritten before it is read. From
    // (4,4), (5,4), (5,4), (6,4) kept ends at 3, and Resize cuts the tail.
    for (uptr i = 0; i < m_affectedCells.GetSize(); ++i)
        if (kept == 0 || !(m_affectedCells[kept - 1] == m_affectedCells[i]))
            m_affectedCells[kept++] = m_affectedCells[i];
    m_affectedCells.Resize(kept);
    return true;
}

// Leaves an unchanged sector out of the build unless an affected cell lies in the box of its last
// generation. The box is a coarse test: a cell inside it selects the sector even if the sector
// made nothing there. Changed and removed sectors keep the build flag they have.
bool Generator::SelectTouchedUnchangedSectors() {
    for (GeneratorSectorBuilder *builder : m_builders) {
        const GeneratorSector &sector = builder->GetSector();
        if (sector.m_sectorChange != GeneratorSector::Change_Unchanged) continue;
        builder->SetToBuild(false);
        const CellBox &box = sector.m_generatedCellBox;
        for (const CellPos &at : m_affectedCells)
            if (!box.IsEmpty() && box.m_minX <= at.x && at.x <= box.m_maxX && box.m_minY <= at.y &&
                at.y <= box.m_maxY) {
                builder->SetToBuild(true);
                if (!Produce(*builder)) return false;
                // One cell is enough; going on would produce the same inputs again for the next
                // cell in the box.
                break;
            }
    }
    return true;
}

// Stops at the first sector that fails. One loader serves the sectors in turn and is destroyed
// with the inner block, so it is gone before RemoveTempTiles deletes the tile folders, which
// happens after a failure as well.
bool Generator::GenerateRawNavCells() {
    Progress("GenerateRawNavCells() BEGIN...");
    bool result = true;
    {
        StepTimer timer(m_report.m_rawNavMeshGenerationTime);
        GeneratorTileInputLoader loader(m_system);
        for (GeneratorSectorBuilder *builder : m_builders) {
            if (!builder->IsToBuild()) continue;
            if (!builder->GenerateCells(&loader)) {
                OSTRA_LOG_ERROR("Could not generate raw navCells for sector [%s]",
                                builder->GetSector().m_sectorName.CStr());
                result = false;
                break;
            }
        }
    }
    if (result) Progress("GenerateRawNavCells() DONE");
    RemoveTempTiles();
    return result;
}

// Goes through the system's elements, not the builders, so CreateNavDataElements must have filled
// the map. The first failure ends the step, and the timer still records the time spent.
bool Generator::PerformIntegrationOfTagvolumes() {
    Progress("PerformIntegrationOfTagvolumes() BEGIN");
    StepTimer timer(m_report.m_tagVolumeIntegrationTime);
    for (GeneratorNavDataElement *element : m_system.GetNavDataElements().GetSortedValues())
        if (!element->IntegrateTagVolumes()) return false;
    Progress("PerformIntegrationOfTagvolumes() DONE");
    return true;
}

bool Generator::PerformSeedOrSurfaceFiltering() {
    Progress("PerformSeedOrSurfaceFiltering() BEGIN");
    StepTimer timer(m_report.m_navMeshFilteringTime);
    // With selected cells the step succeeds without filtering, and the blobs stay with their
    // elements.
    if (m_system.HasSelectedCells()) return true;
    const Array<GeneratorNavDataElement *> &elements = m_system.GetNavDataElements().GetSortedValues();
    for (GeneratorNavDataElement *element : elements)
        if (!element->FilterSeedOrSurface()) return false;
    // Starts only when the loop above is through, so that each filter call finds the blobs of all
    // elements still in place.
    for (GeneratorNavDataElement *element : elements)
        element->DropNavMeshElementBlob();
    Progress("PerformSeedOrSurfaceFiltering() DONE");
    return true;
}

// Sectors that SelectTouchedUnchangedSectors left out of the build are passed over and do not
// count as failures.
bool Generator::AggregateNavData() {
    StepTimer timer(m_report.m_aggregateNavDataTime);
    for (GeneratorSectorBuilder *builder : m_builders)
        if (builder->IsToBuild() && !builder->AggregateNavDataElements()) return false;
    return true;
}

// Sums the sector reports into the run's report and moves the tile loading time to its own entry.
// GenerateRawNavCells timed loading and generation together: 10 seconds with two sectors that
// loaded for 1.5 and 0.5 leave 8 for generation and add 2 to loading. It must therefore run after
// that step's timer has ended.
void Generator::CollectSectorReports() {
    for (GeneratorSectorBuilder *builder : m_builders) {
        builder->FillReport();
        const GeneratorSectorReport &r = builder->GetReport();
        m_report.m_sectorReports.PushBack(r);
        if (r.m_isPatch)
            ++m_report.m_patchSectorCount;
        else
            ++m_report.m_regularSectorCount;
        m_report.m_inputProducedCount += r.m_inputGeneratedByProducer;
        m_report.m_clientInputLoadedCount += r.m_inputLoadedFromClientInput;
        // A sector counts as saved when its report names a client input file.
        m_report.m_clientInputSavedCount += r.m_savedClientInputFileName.IsEmpty() ? 0u : 1u;
        m_report.m_navDataGeneratedCount += r.m_navDataGenerated;
        m_report.m_patchNavDataGeneratedCount += r.m_patchNavDataGenerated;
        m_report.m_rawNavMeshGenerationTime -= r.m_tileLoadingTime;
        m_report.m_loadInputTilesTime += r.m_tileLoadingTime;
    }
}

// Reads back each sector's NavData file and makes the graphs from it, one sector at a time. It
// succeeds at once if no graphs are asked for or the run has no sectors. A failing sector ends the
// loop, yet the report is still filled with the totals gathered so far.
bool Generator::PerformAbstractGraphPostProcess() {
    const GeneratorInputOutput &record = *m_system.GetInputOutput();
    if (record.m_abstractGraphParameters.m_doGenerateAbstractGraphs == 0 ||
        m_sectorList.GetSectorCount() == 0)
        return true;
    if (m_system.GetGenerationMode() != GeneratorSystem::Mode_RegularSectors ||
        !HasCellBox(*m_sectorList.GetSector(0))) {
        OSTRA_LOG_ERROR(
            "AbstractGraph PostProcess is only supported for regular sectors with a NavDataCellBox,cf. "
            "Ostra::GenFlags::GENERATE_REGULAR_SECTORS and Ostra::GeneratorSector::m_navDataCellBox");
        return false;
    }
    StepTimer timer(m_report.m_abstractGraph.m_totalPostProcessTime);
    // A private database: each sector's NavData goes into it alone while its graphs are made.
    Database database;
    database.m_workingMemory.SetMemoryLimit(
        record.m_abstractGraphParameters.m_abstractGraphWorkingMemorySizeLimit);
    AbstractGraphDataGenerator data;
    // The generator of the graphs takes a base folder and a folder below it. Without a base, or
    // with an absolute output folder, there is no such split, so the full path serves as the base
    // and the second part is empty.
    const GeneratorFileSystem &files = m_system.GetFileSystem();
    // The relative folder also goes into each file's sector descriptor, as the NavData's does.
    if (files.GetBaseDirectory().IsEmpty() ||
        GeneratorFileSystem::IsAbsolutePath(files.GetOutputDirectory().CStr()))
        data.SetOutputDirectories(files.GetAbsoluteOutputDirectory().CStr(), "");
    else
        data.SetOutputDirectories(files.GetBaseDirectory().CStr(), files.GetOutputDirectory().CStr());
    AbstractGraphStatistics totals;
    u32 sectorCount = 0;
    bool ok = true;
    for (GeneratorSectorBuilder *builder : m_builders) {
        const GeneratorSector &sector = builder->GetSector();
        // Builders of removed sectors stay in the list until the next ReleaseRun, so they have to
        // be skipped here.
        if (sector.m_sectorChange == GeneratorSector::Change_Removed) continue;
        const String path = builder->GetOutputFileName(".NavData");
        // A sector that made no cell has no NavData and so no graph.
        if (!GeneratorFileSystem::Exists(path.CStr())) continue;
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        if (!navData->Load(path.CStr(), m_system.GetFileOpener()) || !navData->Init(&database)) {
            OSTRA_LOG_ERROR("Could not read the NavData of sector [%s] from [%s] for its AbstractGraphs",
                            sector.m_sectorName.CStr(), path.CStr());
            ok = false;
            break;
        }
        data.SetExtentInNumberOfCells(record.m_abstractGraphParameters.m_abstractGraphExtentsInNumberOfCells);
        if (!data.InitFromNavData(navData) || !data.Generate()) {
            ok = false;
            break;
        }
        data.AccumulateStatistics(totals, sectorCount);
        // No graph writes no file: one left by an earlier run would not match the new NavData.
        const String graphsPath = builder->GetOutputFileName(".AbstractData");
        if (data.GetGraphCount() == 0 && GeneratorFileSystem::Exists(graphsPath.CStr()))
            files.RemoveFile(graphsPath.CStr());
        if (!data.SaveAbstractData(sector.m_sectorName.CStr(), m_system.GetFileOpener(),
                                   m_system.GetRunOptions().m_outputFilesEndianness)) {
            ok = false;
            break;
        }
    }
    database.Clear();
    AbstractGraphGenerationReport &report = m_report.m_abstractGraph;
    report.m_flag = 1;
    report.m_navDataProcessedCount = sectorCount;
    report.m_abstractGraphCount = totals.m_graphCount;
    // The totals add up one average per sector, so dividing by the sector count gives a mean of
    // means: averages that sum to 90 over 3 sectors are reported as 30. The graph count above
    // stays a plain sum. With no sector processed the divisor is 1, which avoids a division by
    // zero.
    const u32 divisor = sectorCount ? sectorCount : 1;
    report.m_averageNodeCount = totals.m_averageNodeCount / divisor;
    report.m_averageNeighborNodeCount = totals.m_averageNeighbourCount / divisor;
    report.m_createNodesTime = totals.m_nodeCreationTime / float(divisor);
    report.m_computeCostsTime = totals.m_costComputationTime / float(divisor);
    report.m_generationTime = totals.m_totalGenerationTime / float(divisor);
    return ok;
}

// The record is saved after UpdateSectorsAfterGeneration, so that the file holds the boxes, cells
// and unchanged marks the next run starts from. A failed index write returns before that update,
// and the sectors keep their change marks. The indices go into the record even if no index file is
// asked for.
bool Generator::FinishGeneration() {
    BuildDataIndex();
    const GeneratorRunOptions &options = m_system.GetRunOptions();
    if (options.m_doWriteDataIndexFile == 1 && !WriteDataIndex()) return false;
    UpdateSectorsAfterGeneration();
    if (options.m_doSaveGeneratorInputOutput == 1 && !WriteGeneratorInputOutput()) return false;
    return true;
}

// Replaces the record's three indices with new ones. It must run after the abstract graph step,
// because AbstractDataIndexBuilder tests which files that step left on disk.
void Generator::BuildDataIndex() {
    GeneratorInputOutput &record = *m_system.GetInputOutput();
    record.m_navDataIndex.Adopt(new TypedBlobHandler<NavDataIndex>());
    record.m_abstractDataIndex.Adopt(new TypedBlobHandler<AbstractDataIndex>());
    record.m_colDataIndex.Adopt(new TypedBlobHandler<ColDataIndex>());
    NavDataIndexBuilder(m_builders).Build(*record.m_navDataIndex);
    AbstractDataIndexBuilder(m_builders, record).Build(*record.m_abstractDataIndex);
    ColDataIndexBuilder(m_builders).Build(*record.m_colDataIndex);
}

// Joins the three indices just built with the record's database index, which is passed on as it
// stands, and saves them together. The folder is made first, since the save name may lead into one
// that does not exist yet.
bool Generator::WriteDataIndex() {
    GeneratorInputOutput &record = *m_system.GetInputOutput();
    const String name(record.m_runOptions.m_generatorInputOuputSaveFileName.CStr(), ".DataIndex", "");
    const String path = m_system.GetFileSystem().GetAbsolutePath(name.CStr());
    if (!GeneratorFileSystem::MakeDirectoryForFile(path.CStr())) {
        OSTRA_LOG_ERROR("Failed to make directory for file [%s]", path.CStr());
        return false;
    }
    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    index->m_navDataIndex = record.m_navDataIndex;
    index->m_abstractDataIndex = record.m_abstractDataIndex;
    index->m_colDataIndex = record.m_colDataIndex;
    index->m_databaseIndex = record.m_databaseIndex;
    return index->Save(path.CStr(), m_system.GetFileOpener());
}

// Stores in the sectors what the next run compares against: AddUnchangedNeighbours and
// SelectTouchedUnchangedSectors read the box, CollectAffectedCells the cells. A sector whose
// inputs were not produced keeps its earlier values.
void Generator::UpdateSectorsAfterGeneration() {
    GeneratorInputOutput &record = *m_system.GetInputOutput();
    for (GeneratorSectorBuilder *builder : m_builders) {
        if (!builder->AreInputsProduced()) continue;
        GeneratorSector &sector = builder->GetSector();
        sector.m_generatedCellBox = builder->GetInputOwner().m_inputCellBox;
        sector.m_generatedCells = builder->GetInputOwner().m_producedCells;
        sector.m_consumedSeedPoints = builder->GetConsumedSeedPoints();
    }
    // Holds a reference to each remaining sector while the record's list is emptied and refilled.
    // Removed sectors and null entries are left out: a changed, a removed and an unchanged sector
    // become two unchanged ones.
    Array<Ptr<GeneratorSector>> kept;
    for (uptr i = 0; i < record.GetSectorCount(); ++i) {
        GeneratorSector *sector = record.GetSector(i);
        if (!sector || sector->m_sectorChange == GeneratorSector::Change_Removed) continue;
        sector->m_sectorChange = GeneratorSector::Change_Unchanged;
        kept.PushBack(Ptr<GeneratorSector>(sector));
    }
    record.m_sectorList.Clear();
    for (const Ptr<GeneratorSector> &sector : kept)
        record.m_sectorList.AddSector(sector);
}

// Puts the path into the report, which RunGeneration logs after this step, and turns the 1 that
// Save answers on success into true.
bool Generator::WriteGeneratorInputOutput() {
    GeneratorInputOutput &record = *m_system.GetInputOutput();
    const String name(record.m_runOptions.m_generatorInputOuputSaveFileName.CStr(), ".GenIO", "");
    const String path = m_system.GetFileSystem().GetAbsolutePath(name.CStr());
    m_report.m_savedGenIOFileName = path;
    return record.Save(path.CStr(), m_system.GetFileOpener()) == 1;
}

} // namespace Ostra
