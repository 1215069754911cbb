#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

class NavCell;

// Makes the rebuilt floors of one NavCell meet the current floors of its neighbours. Its results,
// one blob per floor of the NavCell (null where the floor has, or goes back to, its generated
// blob), are put in place by the cell grid once every query of the update has reported back.
//
// Floors are not cut again here: the results are the NavCell's rebuilt floors as they stand (those
// its rebuild query just made, or those it already uses), so neighbours that changed are met only
// through static links until floors are re-cut at run time.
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
    NavCell *m_navCell = nullptr;
    u32 m_result = 0;
};

} // namespace Ostra
