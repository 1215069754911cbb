#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

enum NavGraphVertexType : u16 {
    NavGraphVertexType_NotLinked = 0, // never connected to the navigation mesh
    NavGraphVertexType_Linked = 1,    // connected to the triangle at its position
};

struct NavGraphVertexBlob {
    Vec3f m_position; // z is the altitude
    u32 m_navTagIdx = 0;
    u16 m_type = NavGraphVertexType_NotLinked;
    u16 m_padding = 0;
    BlobArray<u16> m_neighbours;   // end vertex of each outgoing edge, in the order added
    BlobArray<u32> m_edgeNavTags; // NavTag index of each outgoing edge
};
static_assert(sizeof(NavGraphVertexBlob) == 36);

// A graph of vertices and directed edges stored beside the navigation mesh.
struct NavGraphBlob {
    u32 m_reserved = 0;
    BlobArray<char> m_name;
    BlobArray<NavGraphVertexBlob> m_vertices;
    BlobArray<NavTag> m_navTags; // entry 0 is the empty tag
    u32 m_edgeCount = 0;
    u32 m_linkableCount = 0; // vertices of type 1
};
static_assert(sizeof(NavGraphBlob) == 36);

} // namespace Ostra
