#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

class NavFloor;
class NavGraph;

// A nav-graph vertex's link to one triangle of a floor; owned by the nav graph. Connected while it
// has an index in the floor's collection.
struct NavFloorToNavGraphConnection {
    u16 m_indexInCollection = 0xFFFF;
    u16 m_triangleIdx = 0xFFFF;
    NavGraph *m_navGraph = nullptr;
    u16 m_vertexIdx = 0xFFFF;
    NavFloor *m_navFloor = nullptr;

    bool IsConnected() const { return m_indexInCollection != 0xFFFF; }
};

// The connections of one floor, followed in the floor's block by one bit per triangle, set while
// some connection links to that triangle.
struct NavFloorToNavGraphLinks {
    i32 m_bitArrayOffset = 0; // from this record to the bit array
    Array<NavFloorToNavGraphConnection *> m_connections;

    u32 *GetBits() { return reinterpret_cast<u32 *>(reinterpret_cast<char *>(this) + m_bitArrayOffset); }
    bool IsTriangleConnected(u32 t) { return (GetBits()[t / 32] >> (t % 32)) & 1; }
    bool AddConnection(NavFloorToNavGraphConnection *connection);
    // Logs and leaves the collection as it is when the connection is not in it.
    void RemoveConnection(NavFloorToNavGraphConnection *connection);
    // Forgets every connection (memory kept) and clears every triangle bit.
    void Clear(u32 triangleCount);
};

} // namespace Ostra
