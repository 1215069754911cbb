#pragma once

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralgeneration/input/clientinputtagvolume.h"
#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class BlobAggregate;
class File;
class FileOpener;
class GeneratorSystem;

// A triangle as the game pushed it: three world positions and its tag; the last word is -1.
struct ClientInputTriangle {
    Vec3f m_vertices[3];
    NavTag m_navTag;
    i32 m_unused = -1;
};
static_assert(sizeof(ClientInputTriangle) == 52);

// One block of a sector's pushed input.
struct ClientInputChunk {
    BlobArray<ClientInputTriangle> m_triangles;
    BlobArray<ClientInputTagVolumeBlob> m_tagVolumes;
    BlobArray<Vec3f> m_seedPoints;
};
static_assert(sizeof(ClientInputChunk) == 24);

// The name of one part file, with its terminating zero.
struct ClientInputDescriptorBlob {
    BlobArray<char> m_partFileName;
};
static_assert(sizeof(ClientInputDescriptorBlob) == 8);

// "ClientInputSectorDescriptor": its one field "Database index".
struct ClientInputSectorDescriptorBlob {
    BlobFieldArray m_fields;
};
static_assert(sizeof(ClientInputSectorDescriptorBlob) == 32);

// The input a consumer keeps until it goes into a chunk.
struct ClientInputPendingTriangle {
    Vec3f m_vertices[3];
    DynamicNavTag m_navTag;
};
struct ClientInputPending {
    Array<ClientInputPendingTriangle> m_triangles;
    Array<ClientInputTagVolume> m_tagVolumes;
    Array<Vec3f> m_seedPoints;

    void Clear() {
        m_triangles.Clear();
        m_tagVolumes.Clear();
        m_seedPoints.Clear();
    }
};

class ClientInputChunkBuilder final : public BlobBuilder<ClientInputChunk> {
public:
    explicit ClientInputChunkBuilder(const ClientInputPending &pending) : m_pending(pending) {}
    void DoBuild() override;

private:
    const ClientInputPending &m_pending;
};

// Whether every array of a loaded chunk, down to tag words and contours, lies inside it at its
// alignment: only then may it be read.
bool IsClientInputChunkReadable(const BlobHandler &chunk);

struct ClientInputBox {
    Vec3f m_min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vec3f m_max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};

// Everything the game pushed for one sector, with the run's parameters and the sector's identity,
// as kept in a ".ClientInput" file. Large inputs list further part files, each a complete
// ClientInput of one chunk, named without folder.
class ClientInput : public RefCountNTSImpl {
public:
    ClientInput();
    ~ClientInput() override;

    void Init(GeneratorSystem &system);
    bool InitWithChunk(GeneratorSystem &system, const ClientInputPending &pending);
    // Resolved against the run's output folder; false without a generator system.
    bool Save(const char *fileName);
    // Bound to a generator system: through it, without following part files. Otherwise through the
    // opener (null: the default one), then the part files.
    bool Load(const char *fileName, FileOpener *opener = nullptr);
    // The name only names the file in messages.
    bool ReadFromFile(File *file, const char *fileName = "");
    bool LoadPartFiles(const char *mainFileName, FileOpener *opener);
    void Clear();

    ClientInputBox ComputeBoundingBox() const;
    // Null while the GUID is the invalid one.
    const OvGuid *GetSectorGuid() const;
    void SetSectorGuid(const OvGuid &guid) { m_sectorGuid = guid; }

    GeneratorParameters m_parameters;
    GeneratorAbstractGraphParameters m_abstractGraphParameters;
    OvGuid m_sectorGuid;
    u32 m_databaseIndex = 0;
    // Each readable (IsClientInputChunkReadable).
    Array<Ptr<BlobHandler>> m_chunks;
    Array<String> m_partFileNames;
    GeneratorSystem *m_system = nullptr;
};

} // namespace Ostra
