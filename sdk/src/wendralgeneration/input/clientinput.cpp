/*
 * Builds, saves and reads back the input of one sector as an aggregate of typed blobs. On the way
 * out, Init or InitWithChunk binds the object to a generator system, nested builders turn pending
 * input into one chunk blob, and Save gathers that chunk with the parameters, GUID, database index
 * and part names. On the way in, ReadFromFile takes the same blobs apart and admits a chunk only
 * after its arrays have been checked, which lets ComputeBoundingBox read chunks without checks of
 * its own. Load picks the way the file is opened, and LoadPartFiles merges the chunks of the
 * listed parts into this object.
 */
#include "wendralgeneration/input/clientinput.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

#include <cstring>

namespace Ostra {

namespace {
// All bytes 0xFF stand for "no GUID": the constructor, Init and Clear set this value, and
// GetSectorGuid turns it into null.
OvGuid InvalidGuid() {
    OvGuid g;
    std::memset(g.m_bytes, 0xFF, sizeof(g.m_bytes));
    return g;
}

// Shared by the builder and by ReadFromFile, so the field's name and type cannot drift apart
// between saving and loading. The mapping keeps working on the caller's variable, which must
// outlive it.
void FillSectorDescriptorMapping(BlobFieldsMapping &mapping, u32 *databaseIndex) {
    mapping.AddField32(BlobFieldsMapping::FieldType_UInt, "Database index", databaseIndex);
}

class SectorDescriptorBuilder final : public BlobBuilder<ClientInputSectorDescriptorBlob> {
public:
    explicit SectorDescriptorBuilder(u32 databaseIndex) : m_databaseIndex(databaseIndex) {}
    void DoBuild() override {
        BlobFieldsMapping mapping;
        FillSectorDescriptorMapping(mapping, &m_databaseIndex);
        BlobFieldArrayBuilder fields("ClientInputSectorDescriptor", mapping);
        BuildContentWith(fields);
    }

private:
    u32 m_databaseIndex;
};

class PartNameBuilder final : public BlobBuilder<ClientInputDescriptorBlob> {
public:
    // Keeps only the pointer, so the text must stay alive until Build has returned.
    explicit PartNameBuilder(const char *name) : m_name(name) {}
    void DoBuild() override {
        CopyString(BlobField(GetRoot(), &ClientInputDescriptorBlob::m_partFileName), m_name);
    }

private:
    const char *m_name;
};

class PendingTriangleBuilder final : public BlobBuilder<ClientInputTriangle> {
public:
    explicit PendingTriangleBuilder(const ClientInputPendingTriangle &t) : m_triangle(t) {}
    void DoBuild() override {
        NavTagBlobBuilder tag(m_triangle.m_navTag);
        BuildRecordWith(tag, BlobField(GetRoot(), &ClientInputTriangle::m_navTag));
        // Plain stores into the record belong to the writing state only, while the tag builder
        // above has to run in either state.
        if (IsWriting()) {
            for (u32 v = 0; v < 3; ++v)
                GetRoot()->m_vertices[v] = m_triangle.m_vertices[v];
            GetRoot()->m_unused = -1;
        }
    }

private:
    const ClientInputPendingTriangle &m_triangle;
};

BlobBounds BoundsOf(const BlobHandler &handler) {
    const u8 *blob = static_cast<const u8 *>(handler.GetBlob());
    return {blob, blob + handler.GetDeepSize()};
}

// The name stored in a descriptor, or null when it is not a terminated text inside the blob.
const char *PartNameIn(const BlobHandler &handler) {
    if (!handler.GetBlob() || handler.GetDeepSize() < sizeof(ClientInputDescriptorBlob)) return nullptr;
    const auto &blob = *static_cast<const ClientInputDescriptorBlob *>(handler.GetBlob());
    // The array is checked against the blob before its text is touched. The search for the zero
    // then stops at the stored count: four characters "abcd" without a zero give null instead of a
    // read past the array.
    const char *text = BoundsOf(handler).Values(blob.m_partFileName);
    if (!text || std::memchr(text, 0, blob.m_partFileName.GetCount()) == nullptr) return nullptr;
    return text;
}

// The folder of a path (before its last separator), or empty.
String FolderOf(const char *path) {
    const char *cut = nullptr;
    // Both separators count, whatever the platform: "a/b\c.x" gives "a/b", and "c.x" gives an
    // empty folder.
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    return cut ? String(path, uptr(cut - path)) : String();
}
} // namespace

// Each array is allocated in the chunk first, then a nested builder fills each element in place,
// because triangles and volumes own further arrays (tag words, contours). Seed points are flat and
// are copied in one go.
void ClientInputChunkBuilder::DoBuild() {
    ClientInputChunk *root = GetRoot();
    const u32 triangleCount = u32(m_pending.m_triangles.GetSize());
    ClientInputTriangle *triangles =
        AllocArray(BlobField(root, &ClientInputChunk::m_triangles), triangleCount);
    for (u32 i = 0; i < triangleCount; ++i) {
        PendingTriangleBuilder triangle(m_pending.m_triangles[i]);
        BuildRecordWith(triangle, BlobElement(triangles, i));
    }
    const u32 volumeCount = u32(m_pending.m_tagVolumes.GetSize());
    ClientInputTagVolumeBlob *volumes =
        AllocArray(BlobField(root, &ClientInputChunk::m_tagVolumes), volumeCount);
    for (u32 i = 0; i < volumeCount; ++i) {
        ClientInputTagVolumeBlobBuilder volume(m_pending.m_tagVolumes[i]);
        BuildRecordWith(volume, BlobElement(volumes, i));
    }
    const u32 seedCount = u32(m_pending.m_seedPoints.GetSize());
    CopyArray(BlobField(root, &ClientInputChunk::m_seedPoints),
              seedCount ? m_pending.m_seedPoints.GetData() : nullptr, seedCount);
}

// Checks from the outside in: the size of the root, then each array, then what its elements refer
// to. An inner array may be looked at only after the array holding it has passed. A null from
// Values means damage only when the count is not zero, so a chunk with three empty arrays is
// readable.
bool IsClientInputChunkReadable(const BlobHandler &handler) {
    if (!handler.GetBlob() || handler.GetDeepSize() < sizeof(ClientInputChunk)) return false;
    const BlobBounds bounds = BoundsOf(handler);
    const auto &chunk = *static_cast<const ClientInputChunk *>(handler.GetBlob());
    const ClientInputTriangle *triangles = bounds.Values(chunk.m_triangles);
    if (chunk.m_triangles.GetCount() && !triangles) return false;
    for (u32 i = 0; i < chunk.m_triangles.GetCount(); ++i)
        if (triangles[i].m_navTag.m_words.GetCount() && !bounds.Values(triangles[i].m_navTag.m_words))
            return false;
    const ClientInputTagVolumeBlob *volumes = bounds.Values(chunk.m_tagVolumes);
    if (chunk.m_tagVolumes.GetCount() && !volumes) return false;
    for (u32 i = 0; i < chunk.m_tagVolumes.GetCount(); ++i) {
        // Reading the volume into a throwaway object is itself the check of its tag words and
        // contour.
        ClientInputTagVolume probe;
        if (!ReadClientInputTagVolume(volumes[i], bounds, probe)) return false;
    }
    return chunk.m_seedPoints.GetCount() == 0 || bounds.Values(chunk.m_seedPoints);
}

ClientInput::ClientInput() : m_sectorGuid(InvalidGuid()) {}

ClientInput::~ClientInput() {
    Clear();
    m_partFileNames.ClearAndRelease();
    m_chunks.ClearAndRelease();
}

// Drops the GUID and chunks of earlier use, so a GUID has to be set after this call, not before.
// Without an input/output record the graph parameters take their defaults and the database index
// becomes 0.
void ClientInput::Init(GeneratorSystem &system) {
    m_sectorGuid = InvalidGuid();
    m_chunks.Clear();
    m_system = &system;
    m_parameters = system.GetParameters();
    const GeneratorInputOutput *record = system.GetInputOutput();
    if (record) {
        m_abstractGraphParameters = record->m_abstractGraphParameters;
        m_databaseIndex = record->m_databaseIndex;
    } else {
        m_abstractGraphParameters.SetDefaultValues();
        m_databaseIndex = 0;
    }
}

// On success the input holds exactly one chunk, even when nothing was pending. When the build
// fails it stays bound to the system with no chunk.
bool ClientInput::InitWithChunk(GeneratorSystem &system, const ClientInputPending &pending) {
    Init(system);
    Ptr<BlobHandler> chunk;
    chunk.Adopt(new TypedBlobHandler<ClientInputChunk>());
    ClientInputChunkBuilder builder(pending);
    if (!builder.Build(*chunk)) return false;
    return m_chunks.PushBack(chunk);
}

bool ClientInput::Save(const char *fileName) {
    if (!m_system) return false;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());

    Ptr<BlobHandler> parameters, abstractGraph, guid, descriptor;
    parameters.Adopt(new TypedBlobHandler<GeneratorParametersBlob>());
    abstractGraph.Adopt(new TypedBlobHandler<GeneratorAbstractGraphParametersBlob>());
    guid.Adopt(new TypedBlobHandler<OvGuid>());
    descriptor.Adopt(new TypedBlobHandler<ClientInputSectorDescriptorBlob>());
    GeneratorParametersBlobBuilder parametersBuilder(m_parameters);
    GeneratorAbstractGraphParametersBlobBuilder abstractGraphBuilder(m_abstractGraphParameters);
    SectorDescriptorBuilder descriptorBuilder(m_databaseIndex);
    // All fixed blobs are built before anything is written, so a failure up to here leaves no file
    // behind.
    if (!parametersBuilder.Build(*parameters) || !abstractGraphBuilder.Build(*abstractGraph) ||
        !descriptorBuilder.Build(*descriptor))
        return false;
    void *guidBytes = guid->AllocateBlob(sizeof(OvGuid), sizeof(OvGuid));
    if (!guidBytes) return false;
    // An invalid GUID is stored as its 0xFF bytes too and reads back as "no GUID".
    std::memcpy(guidBytes, m_sectorGuid.m_bytes, sizeof(OvGuid));

    aggregate->AddBlobHandler(parameters.Get());
    aggregate->AddBlobHandler(abstractGraph.Get());
    aggregate->AddBlobHandler(guid.Get());
    aggregate->AddBlobHandler(descriptor.Get());
    // One blob for each part name; ReadFromFile collects them again into m_partFileNames.
    for (const String &name : m_partFileNames) {
        Ptr<BlobHandler> part;
        part.Adopt(new TypedBlobHandler<ClientInputDescriptorBlob>());
        PartNameBuilder builder(name.CStr());
        if (!builder.Build(*part)) return false;
        aggregate->AddBlobHandler(part.Get());
    }
    for (const Ptr<BlobHandler> &chunk : m_chunks)
        aggregate->AddBlobHandler(chunk.Get());
    return m_system->SaveBlobAggregate(fileName, *aggregate, 1);
}

// Only the generator parameters are required. Missing graph parameters fall back to defaults,
// while a missing or short GUID or sector descriptor leaves the member as it was. On false,
// members read before the failure keep their new values.
bool ClientInput::ReadFromFile(File *file, const char *fileName) {
    if (!file) return false;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate->Load(file)) return false;
    if (!m_parameters.ReadFromAggregate(*aggregate)) return false;
    if (!m_abstractGraphParameters.ReadFromAggregate(*aggregate)) {
        OSTRA_LOG_WARNING("Cannot read AbstractGraph parameters. They will be set to default.");
        m_abstractGraphParameters.SetDefaultValues();
    }
    if (const BlobCollection *guids = aggregate->FindCollection(BlobTypeTraits<OvGuid>::typeId)) {
        const BlobHandler *first = guids->GetCount() ? guids->GetHandler(0) : nullptr;
        if (first && first->GetBlob() && first->GetDeepSize() >= sizeof(OvGuid))
            std::memcpy(m_sectorGuid.m_bytes, first->GetBlob(), sizeof(OvGuid));
    }
    if (const BlobHandler *descriptor =
            aggregate->FindSingleHandler(BlobTypeTraits<ClientInputSectorDescriptorBlob>::typeId)) {
        if (descriptor->GetBlob() && descriptor->GetDeepSize() >= sizeof(ClientInputSectorDescriptorBlob)) {
            BlobFieldsMapping mapping;
            FillSectorDescriptorMapping(mapping, &m_databaseIndex);
            // The mapping points at m_databaseIndex, so the value found in the blob lands directly
            // in the member.
            mapping.ReadFromBlob(
                static_cast<const ClientInputSectorDescriptorBlob *>(descriptor->GetBlob())->m_fields,
                descriptor->GetDeepSize());
        }
    }
    if (const BlobCollection *parts =
            aggregate->FindCollection(BlobTypeTraits<ClientInputDescriptorBlob>::typeId)) {
        for (uptr i = 0; i < parts->GetCount(); ++i) {
            const char *name = PartNameIn(*parts->GetHandler(i));
            // A part is looked for beside its main file, never elsewhere.
            if (!name || !GeneratorFileSystem::IsPlainFileName(name)) {
                OSTRA_LOG_ERROR("ClientInput file [%s] lists a part file whose name is not a plain file name",
                                fileName);
                // One bad name fails the whole load, unlike a part that merely cannot be read,
                // which LoadPartFiles skips. The chunk list has not been touched yet at this
                // point.
                return false;
            }
            m_partFileNames.PushBack(String(name));
        }
    }
    m_chunks.Clear();
    if (const BlobCollection *chunks = aggregate->FindCollection(BlobTypeTraits<ClientInputChunk>::typeId)) {
        for (uptr i = 0; i < chunks->GetCount(); ++i) {
            BlobHandler *chunk = chunks->GetHandler(i);
            // This check upholds the rule on m_chunks that each entry is readable. One damaged
            // chunk empties the list, so no partial sector is left behind.
            if (!IsClientInputChunkReadable(*chunk)) {
                OSTRA_LOG_ERROR("ClientInput file [%s] holds a damaged ClientInputChunk", fileName);
                m_chunks.Clear();
                return false;
            }
            // The reference taken here keeps the chunk alive once the local aggregate is gone.
            m_chunks.PushBack(Ptr<BlobHandler>(chunk));
        }
    }
    return true;
}

bool ClientInput::Load(const char *fileName, FileOpener *opener) {
    if (m_system) {
        GeneratorFile file(*m_system, fileName, OpenMode_Read, 0);
        // A failed open needs no test of its own, since ReadFromFile answers a null file with
        // false.
        const bool read = ReadFromFile(file.Open(), fileName);
        file.Close();
        return read;
    }
    Ptr<File> file;
    DefaultFileOpener(opener).OpenFile(file, fileName, OpenMode_Read);
    const bool read = ReadFromFile(file.Get(), fileName);
    if (file) file->Close();
    // Parts are looked for only after the main file was read, because their names come from it.
    return read && LoadPartFiles(fileName, opener);
}

// Reads each part into a temporary input and takes over only its chunks; the part's parameters,
// GUID and own list of names are ignored, so parts are not followed further. A part that cannot be
// read costs a warning and its chunks, and the result is still true. With the main file
// "out/s.ClientInput", the name "s.part.0.ClientInput" becomes "out/s.part.0.ClientInput".
bool ClientInput::LoadPartFiles(const char *mainFileName, FileOpener *opener) {
    const String folder = FolderOf(mainFileName);
    for (const String &name : m_partFileNames) {
        const String path = folder.IsEmpty() ? name : String(folder.CStr(), "/", name.CStr());
        Ptr<ClientInput> part;
        part.Adopt(new ClientInput());
        Ptr<File> file;
        DefaultFileOpener(opener).OpenFile(file, path.CStr(), OpenMode_Read);
        const bool read = part->ReadFromFile(file.Get(), path.CStr());
        if (file) file->Close();
        if (!read) {
            OSTRA_LOG_WARNING("Could not load: %s", name.CStr());
            continue;
        }
        // The chunks are shared, not rebuilt, and survive the temporary part through these
        // references.
        for (const Ptr<BlobHandler> &chunk : part->m_chunks)
            m_chunks.PushBack(chunk);
    }
    return true;
}

// Also unbinds the system: afterwards Save returns false, and Load goes through the opener and
// follows part files. Parameters, database index and part names stay.
void ClientInput::Clear() {
    m_sectorGuid = InvalidGuid();
    m_chunks.Clear();
    m_system = nullptr;
}

// Covers triangle vertices only, not tag volumes or seed points. Without triangles the box stays
// inverted, its minimum above its maximum, which callers can test for. The first vertex, say (1,
// 2, 3), replaces both corners.
ClientInputBox ClientInput::ComputeBoundingBox() const {
    ClientInputBox box;
    for (const Ptr<BlobHandler> &handler : m_chunks) {
        const auto &chunk = *static_cast<const ClientInputChunk *>(handler->GetBlob());
        const ClientInputTriangle *triangles = chunk.m_triangles.GetValues();
        for (u32 i = 0; i < chunk.m_triangles.GetCount(); ++i)
            for (const Vec3f &v : triangles[i].m_vertices) {
                box.m_min = {v.x < box.m_min.x ? v.x : box.m_min.x, v.y < box.m_min.y ? v.y : box.m_min.y,
                             v.z < box.m_min.z ? v.z : box.m_min.z};
                box.m_max = {v.x > box.m_max.x ? v.x : box.m_max.x, v.y > box.m_max.y ? v.y : box.m_max.y,
                             v.z > box.m_max.z ? v.z : box.m_max.z};
            }
    }
    return box;
}

// The pointer refers to the member, so it is good only while this object lives and shows later
// changes of the GUID.
const OvGuid *ClientInput::GetSectorGuid() const {
    return m_sectorGuid == InvalidGuid() ? nullptr : &m_sectorGuid;
}

} // namespace Ostra
