#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

class NavCell;

enum MakeNavFloorStitchQueryResult : u32 {
    MakeNavFloorStitchQueryResult_NotInitialized = 0,
    MakeNavFloorStitchQueryResult_NotProcessed = 1,
    MakeNavFloorStitchQueryResult_Stitching = 2, // floors being stitched, one a call
    MakeNavFloorStitchQueryResult_Done = 5,
};

// Makes the rebuilt floors of one NavCell meet the floors of its neighbours as they will be once
// the update is applied: every border vertex of a linked neighbour floor that lies strictly inside
// one of the floor's link half-edges is inserted into it, and a floor that received vertices gets
// a new blob. Its results, one blob per floor of the NavCell (null where the floor has, or goes
// back to, its generated blob), start as the rebuild query's and are put in place by the cell
// grid once every query of the update has reported back. Each ProcessAPI call stitches one floor, so
// that a queue spreads a cell over frames.
class MakeNavFloorStitchQuery : public IQuery {
public:
    u32 GetType() const override { return QueryType_RuntimeStitch; }
    void ProcessAPI(WorkingMemory *workingMemory) override;

    void BindToDatabase(Database *database) { BindToDatabaseBase(database); }
    // Keeps the NavCell, empties the results; result 1.
    void Initialize(NavCell *navCell);

    NavCell *GetNavCell() const { return m_navCell; }
    u32 GetResult() const { return m_result; }
    // False when the NavCell keeps its floors as they are.
    bool HasProducedFloors() const { return !m_results.IsEmpty(); }

    Array<Ptr<BlobHandler>> m_results;

private:
    // Inserts the neighbours' vertices into floor f's link half-edges; a new blob in slot f when
    // any was inserted and the triangulation stayed sound.
    void StitchFloor(u32 floorIdx);

    NavCell *m_navCell = nullptr;
    u32 m_result = MakeNavFloorStitchQueryResult_NotInitialized;
    u32 m_floorIdx = 0; // the next floor to stitch
};

} // namespace Ostra
