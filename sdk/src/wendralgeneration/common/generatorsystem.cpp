/*
 * Holds what one generation run shares: parameters and options, cell metrics, mode, report,
 * allocator and executor hooks, and the visual debug server. Init ties it to an input record and
 * derives the mode from the record's sectors; from then on the parameter and option getters read
 * from the record instead of the system's own copies. The blob loaders and savers open their file
 * for the length of one call. StartVisualDebug reads the run options, so it belongs after Init
 * when those of the record are meant.
 */
#include "wendralgeneration/common/generatorsystem.h"

#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorreport.h"
#include "wendralgeneration/generator/parallelforinterface.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobfile.h"

namespace Ostra {

namespace {
struct HeapReport final : HeapAllocated, GeneratorReport {};

// The product is formed in 64 bits and clamped: 40000000 * 128 is 5120000000 and comes back as
// 4294967295 rather than wrapped.
u32 SaturatingMul(u32 a, u32 b) {
    const u64 p = u64(a) * b;
    return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(p);
}

// Regular sectors only while no patch sector is changed or removed.
u32 ComputeGenerationMode(const GeneratorInputOutput &record) {
    u32 changedRegular = 0, changedPatch = 0;
    for (uptr i = 0; i < record.GetSectorCount(); ++i) {
        const GeneratorSector *sector = record.GetSector(i);
        if (!sector) continue;
        if (sector->m_isPatch == 0 && sector->m_sectorChange == GeneratorSector::Change_Changed)
            ++changedRegular;
        if (sector->m_isPatch != 0 && sector->m_sectorChange != GeneratorSector::Change_Unchanged)
            ++changedPatch;
    }
    // The two counts differ: a regular sector counts only when changed, a patch sector for
    // anything but unchanged. Three changed regular sectors alone give Mode_RegularSectors, one
    // changed patch sector alone Mode_PatchSectors, both together Mode_Both; nothing changed gives
    // Mode_RegularSectors.
    if (changedPatch == 0) return GeneratorSystem::Mode_RegularSectors;
    return changedRegular == 0 ? GeneratorSystem::Mode_PatchSectors : GeneratorSystem::Mode_Both;
}
} // namespace

GeneratorSystem::GeneratorSystem() {
    m_elements = GuidCompoundMap<GeneratorNavDataElement>::Create();
    m_report = new HeapReport();
    // Default parameters fill the cell metrics, so they can be read before Init or when it gets no
    // record.
    GeneratorParameters defaults;
    defaults.ComputePixelValues();
    SetCellMetrics(defaults);
}

GeneratorSystem::~GeneratorSystem() {
    StopVisualDebug();
    delete static_cast<HeapReport *>(m_report);
    m_thirdInterface.Reset();
    m_tlsAllocProvider.Reset();
    m_tlsAlloc = nullptr;
    m_parallelFor.Reset();
    GuidCompoundMap<GeneratorNavDataElement>::Destroy(m_elements);
    m_overlapCells.Clear();
}

bool GeneratorSystem::Init(GeneratorInputOutput *record) {
    m_record = record;
    // Without a record the system's own parameters apply, and the metrics and mode stay as they
    // were.
    if (!record) return true;
    // SetCellMetrics works from pixel sizes, so these are computed first.
    record->m_parameters.ComputePixelValues();
    SetCellMetrics(record->m_parameters);
    m_generationMode = ComputeGenerationMode(*record);
    // One run handles regular or patch sectors, not both. The record and metrics stay set even
    // when this returns false.
    return m_generationMode != Mode_Both;
}

u32 GeneratorSystem::SetCellMetrics(const GeneratorParameters &parameters) {
    const u32 coordsPerPixel = 128;
    const u32 overlap = parameters.GetOverlapInPixel();
    m_pixelMetrics.m_coordsPerPixel = i32(coordsPerPixel);
    m_pixelMetrics.m_cellSizeInPixel = i32(parameters.m_cellSizeInPixel);
    // A cell of 256 pixels is 256 * 128 = 32768 coordinates wide.
    m_pixelMetrics.m_cellSizeInCoord = SaturatingMul(parameters.m_cellSizeInPixel, coordsPerPixel);
    m_pixelMetrics.m_overlapInPixel = i32(overlap);
    m_pixelMetrics.m_overlapInCoord = SaturatingMul(overlap, coordsPerPixel);
    m_coordinatePrecision = parameters.m_pixelSize;
    return m_pixelMetrics.m_overlapInCoord;
}

GeneratorParameters &GeneratorSystem::GetParameters() {
    return m_record ? m_record->m_parameters : m_parameters;
}
const GeneratorParameters &GeneratorSystem::GetParameters() const {
    return m_record ? m_record->m_parameters : m_parameters;
}
GeneratorRunOptions &GeneratorSystem::GetRunOptions() {
    return m_record ? m_record->m_runOptions : m_runOptions;
}
const GeneratorRunOptions &GeneratorSystem::GetRunOptions() const {
    return m_record ? m_record->m_runOptions : m_runOptions;
}

Ptr<ParallelForInterface> GeneratorSystem::GetParallelForInterface() const {
    // Selecting debug cells switches multi-core off even with an executor set; the caller then
    // gets null.
    if (!GetRunOptions().m_doMultiCore || HasSelectedCells()) return Ptr<ParallelForInterface>();
    return m_parallelFor;
}

void GeneratorSystem::SetParallelFor(ParallelForInterface *executor) {
    m_parallelFor = executor;
}

void GeneratorSystem::SetTlsAlloc(RefCountImpl *provider, ITlsAlloc *alloc) {
    m_tlsAllocProvider = provider;
    m_tlsAlloc = alloc;
}

void GeneratorSystem::SetThirdInterface(RefCountImpl *object) {
    m_thirdInterface = object;
}

bool GeneratorSystem::IsCellSelected(i32 x, i32 y) const {
    for (const GeneratorCellPos &cell : GetRunOptions().m_debugCells)
        if (cell.x == x && cell.y == y) return true;
    return false;
}

bool GeneratorSystem::LoadBlobAggregate(const char *path, BlobAggregate &aggregate) {
    GeneratorFile file(*this, path, OpenMode_Read, 0);
    File *opened = file.Open();
    return opened && aggregate.Load(opened);
}

void *GeneratorSystem::LoadBlobFile(const char *path, BlobHandler &handler) {
    GeneratorFile file(*this, path, OpenMode_Read, 0);
    File *opened = file.Open();
    return opened ? BlobFile::Read(opened, handler) : nullptr;
}

bool GeneratorSystem::SaveBlobAggregate(const char *path, BlobAggregate &aggregate, u32 endianness) {
    GeneratorFile file(*this, path, OpenMode_Write, 0);
    File *opened = file.Open();
    return opened && aggregate.Save(opened, endianness);
}

bool GeneratorSystem::SaveBlobFile(const char *path, BlobHandler &handler, u32 endianness) {
    return GeneratorFileSystem::WriteBlobFile(*this, path, handler, endianness) != 0;
}

} // namespace Ostra

namespace Ostra {

void GeneratorSystem::StartVisualDebug() {
    // A second start drops the earlier server instead of leaking it.
    StopVisualDebug();
    VisualDebugServerConfig config;
    config.mode = VisualDebugServerConfig::Mode_File;
    config.fileName = GetRunOptions().m_visualDebugFileName;
    config.fileOpener = m_fileOpener;
    m_visualDebugServer = new VisualDebugServer();
    // The display list manager is built only on a started server. Otherwise the StopVisualDebug at
    // the end clears the server again, and the run goes on without it.
    if (m_visualDebugServer->Start(config) == 1) {
        m_visualDebugServer->SetGameTimeStep(0.016f);
        m_displayListManager = new DisplayListManager(m_visualDebugServer);
        return;
    }
    LogMessage(LogMessageId_Info, "An error occured starting the visual debug, the generation will run with "
                                  "visual debug deactivated.\n");
    StopVisualDebug();
}

void GeneratorSystem::StopVisualDebug() {
    // Goes before the server it was constructed with.
    delete m_displayListManager;
    m_displayListManager = nullptr;
    delete m_visualDebugServer; // stops its connection
    m_visualDebugServer = nullptr;
}

VisualDebugServer *GeneratorSystem::GetConnectedVisualDebugServer() const {
    // Null also for a server that exists but isn't connected, so one test is enough for callers.
    return m_visualDebugServer && m_visualDebugServer->IsConnected() ? m_visualDebugServer : nullptr;
}

} // namespace Ostra
