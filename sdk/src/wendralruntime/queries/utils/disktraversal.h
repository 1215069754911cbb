#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

class Database;
class QueryDynamicOutputCollector;
class WorkingMemory;

// What the disk collision query hands to a disk traversal: the disk (a still one when the distance is 0),
// where it starts and where the visited triangles go (mode bit 0x04).
struct DiskTraversalInput {
    Database *m_database = nullptr;
    WorkingMemory *m_workingMemory = nullptr;
    void *m_traverseLogicUserData = nullptr;
    const NavTrianglePtr *m_startTriangle = nullptr;
    Vec3f m_center;
    WorldIntegerPos m_centerIntegerPos;
    float m_radius = 0.0f;
    Vec2f m_direction;
    float m_distance = 0.0f;
    u32 m_dynamicOutputMode = 0;
    QueryDynamicOutputCollector *m_collector = nullptr;
};

// What it gives back: a failure with its code, or whether (and where first) a border touched the
// disk.
struct DiskTraversalOutput {
    bool m_failed = false;
    u32 m_failureCode = 0;
    bool m_collision = false;
    Vec3f m_collisionPos;
    NavHalfEdgeRawPtr m_collisionHalfEdge;
};

// The triangle walk under a still disk that the disk collision query runs per traverse logic.
class IDiskTraversal {
public:
    virtual ~IDiskTraversal() = default;
    virtual void TraverseDisk(const DiskTraversalInput &input, DiskTraversalOutput &output) = 0;
};

} // namespace Ostra
