#pragma once

#include "wendralruntime/world/spatializedcylinderblobs.h"

namespace Ostra {

class BoxObstacle;
class DatabaseBinding;
class CylinderObstacle;

struct BoxObstacleBlob {
    Vec3f m_localCenter;
    Vec3f m_localHalfExtents;
    float m_transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; // rows of the rotation, translation
    Vec3f m_linearVelocity;
    Vec3f m_angularVelocity;
    u32 m_rotationMode = 0;
    u32 m_tagVolumeIntegrationStatus = 0; // 0 without a tag volume
    u32 m_visualDebugId = 0;              // as the array writer leaves it without a source
};
static_assert(sizeof(BoxObstacleBlob) == 108);

// The box's cylinders in use: its bounding cylinder in free mode, else its row.
struct BoxObstacleSpatializedCylindersBlob {
    u32 m_visualDebugId = 0xFFFFFFFFu;
    BlobArray<SpatializedCylinderBlob> m_cylinders;
};
static_assert(sizeof(BoxObstacleSpatializedCylindersBlob) == 12);

struct BoxObstacleSpatializedCylinderConfigsBlob {
    u32 m_visualDebugId = 0xFFFFFFFFu;
    BlobArray<SpatializedCylinderConfigBlob> m_configs;
    BlobArray<u32> m_databaseIndices;
};
static_assert(sizeof(BoxObstacleSpatializedCylinderConfigsBlob) == 20);

struct BoxObstacleSpatializationResultsBlob {
    u32 m_visualDebugId = 0xFFFFFFFFu;
    BlobArray<SpatializationResultBlob> m_results;
};
static_assert(sizeof(BoxObstacleSpatializationResultsBlob) == 12);

struct CylinderObstacleBlob {
    u32 m_tagVolumeIntegrationStatus = 0; // 0 without a tag volume
    u32 m_visualDebugId = 0xFFFFFFFFu;
    BlobArray<u32> m_databaseIndices;
    u32 m_doesTriggerTagVolume = 0;
};
static_assert(sizeof(CylinderObstacleBlob) == 20);

// Every box obstacle of a list, in list order.
struct BoxObstaclesCollectionBlob {
    BlobArray<BoxObstacleBlob> m_boxObstacles;
};
static_assert(sizeof(BoxObstaclesCollectionBlob) == 8);

template <typename Root, typename Element> class ElementBlobBuilder : public BlobBuilder<Root> {
public:
    explicit ElementBlobBuilder(const Element &element) : m_element(element) {}

protected:
    const Element &m_element;
};

#define OSTRA_OBSTACLE_BLOB_BUILDER(Name, Root, Element)                                                     \
    class Name final : public ElementBlobBuilder<Root, Element> {                                            \
    public:                                                                                                  \
        using ElementBlobBuilder::ElementBlobBuilder;                                                        \
        void DoBuild() override;                                                                             \
    };

OSTRA_OBSTACLE_BLOB_BUILDER(BoxObstacleBlobBuilder, BoxObstacleBlob, BoxObstacle)
OSTRA_OBSTACLE_BLOB_BUILDER(BoxObstacleSpatializedCylindersBlobBuilder, BoxObstacleSpatializedCylindersBlob,
                            BoxObstacle)
OSTRA_OBSTACLE_BLOB_BUILDER(BoxObstacleSpatializedCylinderConfigsBlobBuilder,
                            BoxObstacleSpatializedCylinderConfigsBlob, BoxObstacle)
OSTRA_OBSTACLE_BLOB_BUILDER(BoxObstacleSpatializationResultsBlobBuilder, BoxObstacleSpatializationResultsBlob,
                            BoxObstacle)
OSTRA_OBSTACLE_BLOB_BUILDER(CylinderObstacleBlobBuilder, CylinderObstacleBlob, CylinderObstacle)

#undef OSTRA_OBSTACLE_BLOB_BUILDER

class BoxObstacleArrayBlobBuilder final : public BlobBuilder<BoxObstaclesCollectionBlob> {
public:
    BoxObstacleArrayBlobBuilder(const Ptr<BoxObstacle> *boxes, u32 count) : m_boxes(boxes), m_count(count) {}
    void DoBuild() override;

private:
    const Ptr<BoxObstacle> *m_boxes;
    u32 m_count;
};

// Over a checked results blob: the cylinders that found no triangle in the database (no record
// for it, or one with found 0), and the records of all databases that found none.
u32 CountCylindersWithoutTriangleIn(const BoxObstacleSpatializationResultsBlob &blob, u32 databaseIndex);
u32 CountResultsWithoutTriangle(const BoxObstacleSpatializationResultsBlob &blob);

// Each bound database's index in the world, in binding order, into an array of
// GetBoundDatabaseCount entries (nothing for null).
u32 GetBoundDatabaseCount(const DatabaseBinding *binding);
void WriteDatabaseIndices(const DatabaseBinding *binding, u32 *indices);

} // namespace Ostra
