#pragma once

#include "wendralruntime/database/navfloorstitcher.h"
#include "wendralruntime/database/pooledlistpool.h"
#include "wendralruntime/database/smallptrtrackedcollection.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class Database;
class NavGraph;
class NavMeshElement;
class TagVolume;

// A nav graph vertex as the cell grid keeps it; equal when both words are.
struct NavGraphVertexRawPtr {
    NavGraph *m_navGraph = nullptr;
    u16 m_vertexIdx = 0xFFFF;
    bool operator==(const NavGraphVertexRawPtr &o) const {
        return m_navGraph == o.m_navGraph && m_vertexIdx == o.m_vertexIdx;
    }
};

// All the NavCells of one cell position, and handles to its pooled lists.
struct NavCellGridEntry {
    SmallPtrTrackedCollection m_navCells;
    ChunkPool::Handle m_navGraphVertices;
    ChunkPool::Handle m_tagVolumes;
    u8 m_changed = 0;
    u8 m_floorsReplaced = 0;
    u8 m_toUpdate = 0; // the running tag-volume integration rebuilds its active NavCells
};

// Per cell of the database's cell box, every NavCell brought there (active or not), the nav graph
// vertices located in it and the tag volumes integrated in it. Its box and the active floor grid's
// are the same and only grow.
class NavCellGrid {
public:
    using VertexPool = PooledListPool<NavGraphVertexRawPtr>;
    using TagVolumePool = PooledListPool<TagVolume *>;

    explicit NavCellGrid(Database *database);
    ~NavCellGrid();
    NavCellGrid(const NavCellGrid &) = delete;
    NavCellGrid &operator=(const NavCellGrid &) = delete;

    void Clear();
    // Grows both grids to cover the box; entries keep their contents.
    void Resize(const CellBox &box);
    // A NavCell or vertex outside the box is reported and not written.
    void InsertNavCell(NavCell *cell);
    void InsertNavMeshElementCells(NavMeshElement &element);
    void AddNavGraphVertex(const NavGraphVertexRawPtr &vertex, const CellPos &pos);
    void RemoveNavGraphVertex(const NavGraphVertexRawPtr &vertex, const CellPos &pos);
    // Retries the cell's vertices that are not connected, once its mesh changed.
    void LinkNavGraphVerticesOfCell(NavCellGridEntry &entry);
    PooledList<TagVolume *> *CreateTagVolumeList(NavCellGridEntry &entry);
    void ReleaseTagVolumeList(NavCellGridEntry &entry);

    // Which NavCells are active, decided over every cell of the box at the start of an update, and
    // applied at its end: a NavCell's next status (1 active, 2 inactive, 3 removed) becomes its
    // status, and the active floor collections of changed cells are rebuilt.
    void UpdateActiveness(const CellBox &box, bool asynchronous);
    void UpdateActivenessOfCell(NavCellGridEntry &entry);
    void MarkElementCellsForRemoval(NavMeshElement &element);
    // Refused (reported, nothing changed) while rebuild or stitch queries are running on other
    // threads, since they read the floors that this replaces.
    void ApplyActivenessChanges(const CellBox &box);
    // The stitch pass of an update over the box, in this order.
    void UnstitchLeavingNavCells(const CellBox &box);
    void StitchChangedCells(const CellBox &box);
    void LaunchRuntimeStitchQueriesAroundBox(const CellBox &box, bool asynchronous);
    // NavCells becoming active in a cell holding tag volumes get their floors rebuilt around them.
    void LaunchDynamicQueriesForNewActiveCells(NavCellGridEntry &entry, bool asynchronous);
    // Switches the NavCell's floors: a rebuilt blob per floor, null where the floor keeps or gets
    // back its generated blob. An active NavCell leaves its cell's active floors and is unlinked
    // first.
    void ApplyRebuiltFloorsToNavCell(NavCell &cell, const Array<Ptr<BlobHandler>> &rebuiltFloors);
    // Nulls the NavCell's floors in its cell's active floor collection, before they are replaced.
    void ClearNavCellActiveFloors(NavCell &cell);
    // Builds the cell's rebuilt floors for the remote viewer and keeps the blob until the
    // database's next send; only while the world's server is connected.
    void QueueDynamicFloorsBlob(NavCell *const *navCells, u32 count);

    const CellBox &GetCellBox() const;
    // Null outside the box.
    NavCellGridEntry *GetEntry(const CellPos &pos);
    // The first NavCell brought to the cell; null outside the box or for a cell without any.
    NavCell *GetNavCellAtCellPos(const CellPos &pos);
    const PooledList<NavGraphVertexRawPtr> *GetNavGraphVertices(const NavCellGridEntry &entry) const {
        return entry.m_navGraphVertices.IsSet() ? m_vertexPool.Get(entry.m_navGraphVertices) : nullptr;
    }
    // The entry's tag-volume list; made when missing with create, else null.
    PooledList<TagVolume *> *GetTagVolumes(NavCellGridEntry &entry, bool create) {
        if (entry.m_tagVolumes.IsSet()) return m_tagVolumePool.Get(entry.m_tagVolumes);
        return create ? CreateTagVolumeList(entry) : nullptr;
    }
    MemoryHeap *GetArrayHeap() const { return m_arrayHeap; }
    const VertexPool &GetVertexPool() const { return m_vertexPool; }

    Database *m_database;
    NavCellGridEntry *m_entries = nullptr;
    NavFloorStitcher m_stitcher;

private:
    bool IsInside(const CellPos &pos) const;
    // Calls f(entry, position) for every cell of the box inside the grid, row by row.
    template <typename F> void ForEachCell(const CellBox &box, F f);
    // Unstitches and unlinks the NavCell and takes its floors out of the active set.
    void DeactivateNavCell(NavCell &cell);
    void RemoveDeactivatedNavCells(const CellBox &box);
    // Puts the results of the update manager's stitch queries for this database in place and
    // widens the box to the cells they changed.
    void ApplyRuntimeStitchResults(CellBox &box);
    // Over the box; during a NavData update the NavCells of statusBox take their next status.
    void RebuildActiveFloorCollections(const CellBox &box, const CellBox &statusBox);
    void StitchNewActiveCells(const CellBox &box);
    void DestroyArrays();

    MemoryHeap *m_arrayHeap;
    VertexPool m_vertexPool;
    TagVolumePool m_tagVolumePool;
    Array<NavCell *> m_candidates;
    Array<u8> m_candidateMarks;
};

} // namespace Ostra
