#pragma once

#include "wendralruntime/navgraph/navgraphptr.h"
#include "wendralruntime/navmesh/identifiers/navfloorptr.h"
#include "wendralruntime/path/positiononpath.h"

namespace Ostra {

struct NavTag;

// What happens at a path event.
enum PathEventType : i32 {
    PathEventType_Undefined = 0,
    PathEventType_NavGraphVertex = 1,
    PathEventType_NavTagSwitch = 2,      // inside a navmesh edge
    PathEventType_EnterNavMesh = 3,      // the end of an edge coming from outside
    PathEventType_LeaveNavMesh = 4,      // a navmesh node followed by an edge going outside
    PathEventType_OutsideNavMesh = 5,    // a node off the mesh
    PathEventType_OnNavMesh = 6,         // a node of a navmesh stretch
    PathEventType_InsideNavMeshEdge = 7, // a lower bound inside a navmesh edge
};

enum PathEventStatusInList : i32 {
    PathEventStatusInList_Undefined = 0,
    PathEventStatusInList_InList = 1,
    PathEventStatusInList_LowerBound = 2,
    PathEventStatusInList_FinalUpperBound = 3,      // the path end, or validation blocked
    PathEventStatusInList_ExtendableUpperBound = 4, // more path beyond that may still be validated
};

// The NavTag of the interval ending at an event: entry `index` of the floor's NavTags when a floor
// is held, else of the nav graph's. Copies count the new holders before releasing the old ones.
struct PathEventNavTag {
    NavFloorPtr m_navFloor;
    NavGraphHolderPtr m_navGraph;
    i32 m_navTagIdx = -1;

    // Null without a holder or an index.
    const NavTag *GetNavTag() const;
};

// A point of a followed path where something happens, and the NavTag of the interval before it.
// Destroying it releases the graph holder, the floor holder, then the path.
struct PathEvent {
    PositionOnPath m_positionOnPath;
    PathEventType m_eventType = PathEventType_Undefined;
    PathEventStatusInList m_statusInList = PathEventStatusInList_Undefined;
    i32 m_stopFlag = 0; // 1: event-by-event moves stop here
    u64 m_eventData64 = 0;
    u32 m_eventData32 = 0;
    PathEventNavTag m_navTag;

    bool IsUpperBound() const {
        return m_statusInList == PathEventStatusInList_FinalUpperBound ||
               m_statusInList == PathEventStatusInList_ExtendableUpperBound;
    }
    bool IsLowerBound() const { return m_statusInList == PathEventStatusInList_LowerBound; }
};

} // namespace Ostra
