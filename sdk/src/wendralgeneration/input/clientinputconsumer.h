#pragma once

#include "wendralgeneration/input/clientinput.h"
#include "wendralgeneration/input/spatializedsectorinput.h"
#include "wendralruntime/base/visualcolor.h"

namespace Ostra {

class GeneratorSector;
class GeneratorSystem;
class HeightField;
class IndexedMesh;
struct CoordSystem;
struct InputVertex;
struct TagVolumeInitConfig;

// An indexed mesh handed to a consumer, kept by it for the sector's lifetime.
struct SharedIndexedMesh : RefCountNTSImpl {
    IndexedMesh *m_mesh = nullptr; // owned
    SharedIndexedMesh();
    ~SharedIndexedMesh() override;
};

// What every input of one sector goes through: walkability and colour, the coordinate range,
// quantisation and splitting, the collision mesh, the spatialised cells; and, when the sector keeps
// its input, the raw input, written to ".part." ClientInput files every 64 MiB.
class ClientInputConsumer {
public:
    static constexpr u32 PartThreshold = 67108864;

    // Every output may be null: it is then not filled.
    ClientInputConsumer(GeneratorSystem &system, GeneratorSector &sector, Array<Vec3f> *seedPoints,
                        Array<TagVolumeInitConfig> *tagVolumes, IndexedMesh *collisionMesh,
                        Array<Ptr<SharedIndexedMesh>> *indexedMeshes, Ptr<HeightField> *heightField);
    ClientInputConsumer(const ClientInputConsumer &) = delete;
    ClientInputConsumer &operator=(const ClientInputConsumer &) = delete;
    ~ClientInputConsumer();

    // Positions in navigation space; 1 on success, 0 when the triangle is refused.
    int ConsumeTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const DynamicNavTag &navTag);
    // Positions in client space; vertices 2 and 3 swap for a left-handed system.
    int ConsumeClientTriangle(const float *a, const float *b, const float *c, const DynamicNavTag &navTag,
                              const CoordSystem &system);
    int ConsumeSeedPoint(const Vec3f &position);
    int ConsumeTagVolume(const ClientInputTagVolume &volume);
    int ConsumeIndexedMesh(const Ptr<SharedIndexedMesh> &mesh);
    // Files resolved against the run's output folder, read through the bounded blob readers; false
    // (the file named) when one cannot be loaded or holds a damaged blob.
    bool ConsumeIndexedMeshFile(const char *path);
    int ConsumeHeightField(const Ptr<HeightField> &field);
    int ConsumeHeightFieldFile(const char *path);
    // In limited-memory mode writes the last tile parts; false when one could not be written.
    bool FinishConsumption();
    // False also when a part file could not be written earlier: the saved input is incomplete.
    bool SaveClientInput(const char *path);
    // 64 MiB unless changed.
    void SetPartThreshold(u32 bytes) { m_partThreshold = bytes; }

    VisualColor ComputeNavTagColor(const DynamicNavTag &navTag) const;
    bool IsWalkable(const Vec3f &a, const Vec3f &b, const Vec3f &c) const;

    u32 GetTriangleCount() const { return m_triangleCount; }
    const Vec3f &GetBoxMin() const { return m_boxMin; }
    const Vec3f &GetBoxMax() const { return m_boxMax; }
    const DynamicNavTag &GetDefaultNavTag() const { return m_defaultNavTag; }
    u32 GetPartCount() const { return m_partCount; }
    u32 GetPendingSize() const { return m_pendingSize; }
    const ClientInputPending &GetPending() const { return m_pending; }
    SpatializedSectorInput &GetSpatializedInput() { return m_spatialized; }
    GeneratorSystem &GetSystem() { return m_system; }
    GeneratorSector &GetSector() { return *m_sector; }
    // "<sector name>.part.<n>.ClientInput", without the sector name's folders.
    String GetPartFileName(u32 n) const;

private:
    bool KeepsInput() const;
    bool WritePart();
    bool PushPiece(const InputVertex *piece, const DynamicNavTag &tag);
    u8 MarkedFlags(const DynamicNavTag &navTag) const;

    u32 m_triangleCount = 0;
    Vec3f m_boxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vec3f m_boxMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    GeneratorSystem &m_system;
    Ptr<GeneratorSector> m_sector;
    DynamicNavTag m_defaultNavTag;
    u8 m_backFaceTrianglesWalkable = 0;
    float m_walkableThreshold = 0.0f;
    ClientInputPending m_pending;
    u32 m_partCount = 0;
    u32 m_partThreshold = PartThreshold;
    u32 m_pendingSize = 0;
    bool m_partFailed = false; // the saved input would lack a part
    SpatializedSectorInput m_spatialized;
    Array<Vec3f> *m_seedPoints;
    Array<TagVolumeInitConfig> *m_tagVolumes;
    IndexedMesh *m_collisionMesh;
    Array<Ptr<SharedIndexedMesh>> *m_indexedMeshes;
    Ptr<HeightField> *m_heightField;
};

} // namespace Ostra
