/*
 * Runs one sector through generation: it gathers the input, makes cells in NavData elements, and
 * packs the results into NavData and optional ColData. ProduceInputs() fills the builder's meshes,
 * seeds and volumes through a ClientInputConsumer and prepares m_inputData. GenerateCells(),
 * IntegrateTagVolumes() and FilterSeedOrSurface() then pass over the elements in the map's sorted
 * order, and AggregateNavDataElements() turns them into blobs, drops their cells and builds the
 * outputs. The elements belong to this builder and are shared by pointer with the system. Results
 * go to the sector, and figures and file names to m_report.
 */
#include "wendralgeneration/generator/generatorsectorbuilder.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatornavdataelement.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralgeneration/input/inputproducerfromclientinput.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/collision/indexedmesharray.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/world/coldata.h"

#include <chrono>
#include <cstdio>
#include <strings.h>

namespace Ostra {

namespace {

// The extension is compared with its dot and without regard to case, so "a.HEIGHTFIELD" matches
// ".HeightField".
bool HasExtensionNoCase(const String &name, const char *extension) {
    const String found = GeneratorFileSystem::GetExtension(name.CStr());
    return strcasecmp(found.CStr(), extension) == 0;
}

// Uses the steady clock, so a change of the system time cannot distort a measurement. The duration
// is cut to whole microseconds: 1500000 of them give 1.5.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return double(
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                   .count()) *
           1e-6;
}

void ResetCellBox(CellBox &box) {
    box.Clear();
}

} // namespace

// Feeds what the sector itself lists before asking the derived producer for more through
// ProduceSectorInputs(). The first file that fails ends the call, and whatever was consumed up to
// then stays in the consumer.
bool GeneratorInputProducer::PushSectorInputs(GeneratorSector &sector, ClientInputConsumer &consumer) {
    for (const ClientInputTagVolume &volume : sector.m_tagVolumes)
        consumer.ConsumeTagVolume(volume);
    for (const Vec3f &seed : sector.m_seedPoints)
        consumer.ConsumeSeedPoint(seed);
    for (const String &file : sector.m_inputFileNames) {
        // Starts as true so that a file with another extension is passed over and does not count
        // as a failure.
        bool consumed = true;
        if (HasExtensionNoCase(file, ".HeightField"))
            consumed = consumer.ConsumeHeightFieldFile(file.CStr()) != 0;
        else if (HasExtensionNoCase(file, ".IndexedMesh"))
            consumed = consumer.ConsumeIndexedMeshFile(file.CStr());
        if (!consumed) return false;
    }
    return ProduceSectorInputs(sector, consumer);
}

GeneratorSectorBuilder::GeneratorSectorBuilder(GeneratorSystem &system, GeneratorSector &sector)
    : m_system(system), m_elements(GuidCompoundMap<GeneratorNavDataElement>::Create()) {
    // The sector is set first because UpdateGenerationFlags() and the report lines below depend on
    // it. The report takes its name, guid and patch flag now, so later changes to the sector do
    // not reach it.
    m_owner.m_sector = &sector;
    ResetCellBox(m_owner.m_inputCellBox);
    UpdateGenerationFlags();
    m_report.m_sectorName = sector.m_sectorName;
    m_report.m_sectorGuid = sector.m_sectorGuid;
    m_report.m_isPatch = u8(sector.m_isPatch);
}

GeneratorSectorBuilder::~GeneratorSectorBuilder() {
    // The elements go before the map, since the map is what lists them for deletion.
    ReleaseNavDataElements();
    GuidCompoundMap<GeneratorNavDataElement>::Destroy(m_elements);
    delete m_inputData;
}

// The flags are a snapshot of the sector, so this has to run again after its patch state, change
// state or ColData switch is altered. A non-patch sector marked Change_Unchanged or Change_Removed
// gives m_toBuild false. The ColData switch is inverted: 0 turns the output on.
void GeneratorSectorBuilder::UpdateGenerationFlags() {
    const GeneratorSector &sector = GetSector();
    m_toBuild = sector.m_isPatch != 1 && sector.m_sectorChange == GeneratorSector::Change_Changed;
    m_makeColData = sector.m_colDataSwitch == 0;
}

String GeneratorSectorBuilder::GetOutputFileName(const char *suffix) const {
    const String name(GetSector().m_sectorName.CStr(), suffix, "");
    return m_system.GetFileSystem().GetAbsolutePath(name.CStr());
}

// Each failure only sets result to false, and later steps test it, so all paths reach the single
// delete of the consumer and the timing at the end.
bool GeneratorSectorBuilder::ProduceInputs(GeneratorInputProducer *producer) {
    const auto start = std::chrono::steady_clock::now();
    m_report.m_inputConsumptionTime = 0.0f;
    GeneratorSector &sector = GetSector();
    bool result = true;
    ClientInputConsumer *consumer = new ClientInputConsumer(
        m_system, sector, &m_seedPoints, &m_tagVolumes, &m_collisionMesh, &m_indexedMeshes, &m_heightField);
    // InputSource_ClientInputFile reads the saved file whatever the change state, and
    // InputSource_Producer never does. InputSource_Auto reads it only for an unchanged sector; a
    // changed one goes to the producer.
    const bool readsFile = sector.m_inputSource == GeneratorSector::InputSource_ClientInputFile ||
                           (sector.m_inputSource == GeneratorSector::InputSource_Auto &&
                            sector.m_sectorChange == GeneratorSector::Change_Unchanged);
    if (readsFile) {
        const String path = GetOutputFileName(".ClientInput");
        if (!InputProducerFromClientInput::Produce(path.CStr(), *consumer)) {
            OSTRA_LOG_ERROR("InputProducerFromClientInput::Produce(%s) FAILED", path.CStr());
            result = false;
        } else {
            m_report.m_inputLoadedFromClientInput = 1;
            m_report.m_loadedClientInputFileName = path;
        }
    } else if (!producer) {
        OSTRA_LOG_ERROR("Sector [%s] has no input producer and reads no ClientInput file",
                        sector.m_sectorName.CStr());
        result = false;
    } else if (!producer->PushSectorInputs(sector, *consumer)) {
        OSTRA_LOG_ERROR("producer->ProduceSectorInputs() FAILED");
        result = false;
    } else {
        m_report.m_inputGeneratedByProducer = 1;
    }
    // A tile part that could not be written leaves the sector's input incomplete.
    if (result && !consumer->FinishConsumption()) {
        OSTRA_LOG_ERROR("Could not finish the input of sector [%s]", sector.m_sectorName.CStr());
        result = false;
    }
    if (result) {
        // A repeated call replaces the data of the one before. The consumer must be finished by
        // now, because Init() takes its input from it.
        delete m_inputData;
        m_inputData = new SectorInputData();
        result = m_inputData->Init(m_system, m_owner, *consumer);
    }
    if (result) {
        m_report.m_inputTriangleCount = consumer->GetTriangleCount();
        for (u32 i = 0; i < 3; ++i) {
            // Indexing from x reads x, y and z in turn, which relies on the three floats lying
            // next to each other in the vector.
            m_report.m_inputBoxMin[i] = (&consumer->GetBoxMin().x)[i];
            m_report.m_inputBoxMax[i] = (&consumer->GetBoxMax().x)[i];
        }
        m_report.m_inputCellCount = m_owner.m_producedCellCount;
        m_inputsProduced = 1;
    }
    // Only changed sectors save their input, under the same path that the file branch above reads,
    // so a later run that finds the sector unchanged can load it. A failed save fails the whole
    // call, even though m_inputsProduced is already 1.
    if (result && sector.m_isClientInputSaveEnabled == 1 &&
        sector.m_sectorChange == GeneratorSector::Change_Changed) {
        const String path = GetOutputFileName(".ClientInput");
        if (!consumer->SaveClientInput(path.CStr())) {
            OSTRA_LOG_ERROR("Could not save ClientInput for sector [%s]", sector.m_sectorName.CStr());
            result = false;
        } else {
            m_report.m_savedClientInputFileName = path;
            sector.m_clientInputAbsoluteFileName = path;
        }
    }
    delete consumer;
    m_report.m_inputConsumptionTime += float(SecondsSince(start));
    return result;
}

// Returns the one element for this combination of sector guids, creating it on first use. Callers
// must be ready for null.
GeneratorNavDataElement *GeneratorSectorBuilder::GetOrCreateNavDataElement(const GuidCompound &key) {
    if (GeneratorNavDataElement *found = m_elements->Find(key)) return found;
    GeneratorNavDataElement *element = new GeneratorNavDataElement(m_system, key, *this);
    m_elements->Add(element);
    // The result of Add() is not used here, so a second lookup shows whether the map really holds
    // the new element.
    if (m_elements->Find(key) != element) {
        delete element; // refused by the map: nothing may own it
        return nullptr;
    }
    return element;
}

// Stops at the first element that fails. Elements before it are already registered with the system
// and stay there, and the time spent is added to the report in either case.
bool GeneratorSectorBuilder::GenerateCells(GeneratorTileInputLoader *loader) {
    const auto start = std::chrono::steady_clock::now();
    bool result = true;
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues()) {
        if (!element->GenerateCells(loader)) {
            result = false;
            break;
        }
        // Registered only after its cells succeeded. The system gets the same pointer, while
        // deletion stays with this builder.
        m_system.GetNavDataElements().Add(element);
    }
    m_report.m_generationTime += float(SecondsSince(start));
    return result;
}

// A failure stops the pass, and the elements handled before it keep their integrated volumes.
bool GeneratorSectorBuilder::IntegrateTagVolumes() {
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues())
        if (!element->IntegrateTagVolumes()) return false;
    return true;
}

bool GeneratorSectorBuilder::FilterSeedOrSurface() {
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues())
        if (!element->FilterSeedOrSurface()) return false;
    return true;
}

// Needs the cells in their final state, since they are cleared here once the blobs exist. ColData
// is built only if NavData succeeded.
bool GeneratorSectorBuilder::AggregateNavDataElements() {
    const Array<GeneratorNavDataElement *> &elements = m_elements->GetSortedValues();
    for (GeneratorNavDataElement *element : elements)
        if (!element->BuildNavMeshElementBlob(1)) {
            OSTRA_LOG_ERROR("Could not Aggregate NavMeshElement for sector [%s]",
                            GetSector().m_sectorName.CStr());
            return false;
        }
    // A separate loop, so that a failed blob above leaves the cells of all elements in place.
    for (GeneratorNavDataElement *element : elements)
        element->ClearCells();
    return BuildNavData() && BuildColData();
}

// Writes in the byte order chosen in the run options. The error here names the file, and the
// caller adds a line that names the sector.
bool GeneratorSectorBuilder::SaveNavData(const char *fileName, BlobAggregate &aggregate) {
    if (m_system.SaveBlobAggregate(fileName, aggregate, m_system.GetRunOptions().m_outputFilesEndianness))
        return true;
    OSTRA_LOG_ERROR("Could not save NavData [%s]", fileName);
    return false;
}

bool GeneratorSectorBuilder::SaveColData(const char *fileName, BlobAggregate &aggregate) {
    if (m_system.SaveBlobAggregate(fileName, aggregate, m_system.GetRunOptions().m_outputFilesEndianness))
        return true;
    OSTRA_LOG_ERROR("Could not save ColData [%s]", fileName);
    return false;
}

// Packs the element blobs and a sector descriptor into one aggregate and attaches it to the sector
// as regular or patch NavData, depending on the generation mode. Having no elements is only a
// warning: the aggregate then holds just the descriptor.
bool GeneratorSectorBuilder::BuildNavData() {
    GeneratorSector &sector = GetSector();
    const Array<GeneratorNavDataElement *> &elements = m_elements->GetSortedValues();
    if (elements.IsEmpty())
        OSTRA_LOG_WARNING(
            "No NavDataElement has been generated, there is nothing worth saving for this sector. "
            "[%s.NavData] will be empty",
            sector.m_sectorName.CStr());
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    for (GeneratorNavDataElement *element : elements) {
        BlobHandler *blob = element->GetNavMeshElementBlob();
        // An element without a finished blob adds nothing to the aggregate and is not an error.
        if (blob && blob->GetBlob()) aggregate->AddBlobHandler(blob);
    }
    SectorDescriptor descriptor;
    descriptor.m_sectorName = sector.m_sectorName;
    descriptor.m_generatorRelativeOutputDirectory = m_system.GetFileSystem().GetOutputDirectory();
    descriptor.m_databaseIndex = m_system.GetInputOutput() ? m_system.GetInputOutput()->m_databaseIndex : 0;
    Ptr<BlobHandler> descriptorBlob;
    descriptorBlob.Adopt(new TypedBlobHandler<SectorDescriptorBlob>());
    if (!SectorDescriptorBlobBuilder(descriptor).Build(*descriptorBlob)) {
        OSTRA_LOG_ERROR("Could not Save NavData for sector [%s]", sector.m_sectorName.CStr());
        return false;
    }
    aggregate->AddBlobHandler(descriptorBlob.Get());

    Ptr<NavData> navData;
    navData.Adopt(new NavData());
    navData->SetBlobAggregate(aggregate.Get());
    const bool regular = m_system.GetGenerationMode() == GeneratorSystem::Mode_RegularSectors;
    char suffix[48];
    if (regular) {
        // Attached before any writing, so the NavData is available in memory even when file output
        // is off or the save fails. The file names further down are set only after a successful
        // save.
        sector.m_navData = navData;
        m_report.m_navDataGenerated = 1;
        std::snprintf(suffix, sizeof(suffix), ".NavData");
    } else {
        sector.m_patchNavData = navData;
        m_report.m_patchNavDataGenerated = 1;
        // Revision 3 gives ".Patch.3.NavData". The largest 32-bit revision needs 26 characters
        // with the NUL, so the buffer of 48 is enough.
        std::snprintf(suffix, sizeof(suffix), ".Patch.%u.NavData",
                      unsigned(m_system.GetRunOptions().m_generationRevision));
    }
    if (!m_system.GetRunOptions().m_doWriteNavDataFiles) return true;
    const String fileName = GetOutputFileName(suffix);
    if (!SaveNavData(fileName.CStr(), *aggregate)) {
        OSTRA_LOG_ERROR("Could not Save NavData for sector [%s]", sector.m_sectorName.CStr());
        return false;
    }
    if (regular) {
        m_report.m_navDataFileName = fileName;
        sector.m_navDataAbsoluteFileName = fileName;
    } else {
        m_report.m_patchNavDataFileName = fileName;
        sector.m_navDataPatchAbsoluteFileName = fileName;
    }
    return true;
}

// Does nothing, successfully, unless the sector asked for ColData. The object is attached to the
// sector before it is filled, so after a failure the sector still holds what was built so far.
bool GeneratorSectorBuilder::BuildColData() {
    if (!m_makeColData) return true;
    GeneratorSector &sector = GetSector();
    Ptr<ColData> colData;
    colData.Adopt(new ColData());
    sector.m_colData = colData;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    colData->SetBlobAggregate(aggregate.Get());
    // Every input mesh, then the collision triangles the sector consumed, in one array blob.
    if (m_collisionMesh.GetTriangleCount() > 0) {
        Ptr<SharedIndexedMesh> own;
        own.Adopt(new SharedIndexedMesh());
        own->m_mesh->m_vertices = m_collisionMesh.m_vertices;
        own->m_mesh->m_indices = m_collisionMesh.m_indices;
        // The consumed triangles become the last mesh: with two input meshes they are at index 2.
        // Clearing m_collisionMesh afterwards keeps another call from adding them a second time.
        m_indexedMeshes.PushBack(own);
        m_collisionMesh.Clear();
    }
    if (!m_indexedMeshes.IsEmpty()) {
        // These are plain pointers into the shared meshes, valid because m_indexedMeshes keeps its
        // references during the build.
        Array<IndexedMesh *> meshes;
        for (const Ptr<SharedIndexedMesh> &mesh : m_indexedMeshes)
            meshes.PushBack(mesh->m_mesh);
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<IndexedMeshArrayBlob>());
        if (!IndexedMeshArrayBlobBuilder(meshes.GetData(), u32(meshes.GetSize())).Build(*handler)) {
            OSTRA_LOG_ERROR("Could not Save ColData for sector [%s]", sector.m_sectorName.CStr());
            return false;
        }
        aggregate->AddBlobHandler(handler.Get());
    }
    if (m_heightField) colData->SetHeightField(m_heightField.Get());
    // The descriptor fields are filled in before AddSectorDescriptor(), which takes no arguments
    // and so has to find them in the object.
    colData->m_sectorDescriptor.m_sectorName = sector.m_sectorName;
    colData->m_sectorDescriptor.m_generatorRelativeOutputDirectory =
        m_system.GetFileSystem().GetOutputDirectory();
    colData->m_sectorDescriptor.m_sectorGuid = sector.m_sectorGuid;
    colData->AddSectorDescriptor();
    // An unchanged sector still gets its ColData in memory, but no file is written and the file
    // names stay as they were.
    if (!m_system.GetRunOptions().m_doWriteColDataFiles ||
        sector.m_sectorChange == GeneratorSector::Change_Unchanged)
        return true;
    const String fileName = GetOutputFileName(".ColData");
    if (!SaveColData(fileName.CStr(), *aggregate)) {
        OSTRA_LOG_ERROR("Could not Save ColData for sector [%s]", sector.m_sectorName.CStr());
        return false;
    }
    m_report.m_colDataFileName = fileName;
    sector.m_colDataAbsoluteFileName = fileName;
    return true;
}

// Clearing the map after the deletes leaves no dangling pointers in it, so the destructor can call
// this again after an earlier release. Pointers to these elements held elsewhere, such as those
// given to the system in GenerateCells(), must not be used afterwards.
void GeneratorSectorBuilder::ReleaseNavDataElements() {
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues())
        delete element;
    m_elements->Clear();
}

// Reads positions from the finished blobs, not from the working cells, so elements whose blob is
// not built yet do not count.
void GeneratorSectorBuilder::ComputeCellBox(CellBox &box) const {
    ResetCellBox(box);
    bool any = false;
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues()) {
        const BlobHandler *handler = element->GetNavMeshElementBlob();
        if (!handler || !handler->GetBlob()) continue;
        const auto &blob = *static_cast<const NavMeshElementBlob *>(handler->GetBlob());
        for (u32 c = 0; c < blob.GetCellCount(); ++c)
            if (const NavCellBlob *cell = blob.GetCell(c)) {
                box.ExpandByPos(cell->m_cellPos.x, cell->m_cellPos.y);
                any = true;
            }
    }
    // With no cell found, the box stays as the reset left it and its counts are not derived from
    // its limits.
    if (any) box.UpdateCounts();
}

// Gives minimum x, minimum y, maximum x and maximum y in world units. The maximum cell is part of
// the box, hence the + 1: cells 2 to 4 with a cell size of 10 span 20 to 50.
void GeneratorSectorBuilder::ComputeExtent(float extent[4]) const {
    CellBox box;
    ComputeCellBox(box);
    const float c = m_system.GetParameters().m_effectiveCellSize;
    extent[0] = float(box.m_minX) * c;
    extent[1] = float(box.m_minY) * c;
    extent[2] = float(box.m_maxX + 1) * c;
    extent[3] = float(box.m_maxY + 1) * c;
}

// Counts from the finished blobs, so it belongs after AggregateNavDataElements(). Elements without
// a blob are left out of every figure.
void GeneratorSectorBuilder::FillReport() {
    m_report.m_navDataElementCount = 0;
    m_report.m_navDataCellCount = 0;
    m_report.m_mainCellCount = 0;
    m_report.m_overlapCellCount = 0;
    for (GeneratorNavDataElement *element : m_elements->GetSortedValues()) {
        const BlobHandler *handler = element->GetNavMeshElementBlob();
        if (!handler || !handler->GetBlob()) continue;
        const auto &blob = *static_cast<const NavMeshElementBlob *>(handler->GetBlob());
        const u32 cells = blob.GetCellCount();
        ++m_report.m_navDataElementCount;
        m_report.m_navDataCellCount += cells;
        // A key with more than one guid marks an overlap between sectors. With 10 cells under {A}
        // and 4 under {A, B}, the main count is 10, the overlap count 4 and the total 14.
        if (element->GetGuidCompound().m_guids.GetSize() > 1) {
            m_report.m_overlapCellCount += cells;
            m_report.m_overlapNavMeshSize += handler->GetDeepSize();
        } else {
            m_report.m_mainCellCount += cells;
            m_report.m_navMeshSize += handler->GetDeepSize();
        }
    }
}

// Each sector has its own folder below the temporary tiles directory, named after the sector, so
// sectors need distinct names to keep their folders apart.
String GeneratorSectorBuilder::GetSectorTempDirectory() const {
    return String(m_system.GetTempTilesDirectory().CStr(), "/", GetSector().m_sectorName.CStr());
}

String GeneratorSectorBuilder::GetTileFileName(i32 x, i32 y) const {
    return m_owner.GetTileFileName(m_system, x, y);
}

} // namespace Ostra
