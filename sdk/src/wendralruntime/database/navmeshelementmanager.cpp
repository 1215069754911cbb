/*
 * Keeps the mesh elements of a database in three lists: the owning one, a ranked one of raw
 * pointers, and the sorted GUIDs that decide activity. Insertion checks a blob, sets or compares
 * the metrics, then appends to the lists; ranks and activity are settled later by
 * UpdateActiveElements. Removal takes two steps: unregistering, which needs the blob, then
 * releasing the cells and the owning reference. The two database-level methods wrap these steps
 * with the cell grid passes in the order the grid expects.
 */
#include "wendralruntime/database/navmeshelementmanager.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdateprogress.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <cstring>

namespace Ostra {

namespace {

// Gives a byte order, which the sorted list, the ranking and the activity test all share.
i32 CompareGuids(const OvGuid &a, const OvGuid &b) {
    return std::memcmp(a.m_bytes, b.m_bytes, sizeof(a.m_bytes));
}

// Takes the box by value so that its counts can be recomputed without touching the caller's. An
// empty box adds nothing; for others the two extreme corners are enough to cover the whole area.
void WidenBox(CellBox &box, Box2i by) {
    by.UpdateCounts();
    if (by.IsEmpty()) return;
    box.ExpandByPos(by.m_minX, by.m_minY);
    box.ExpandByPos(by.m_maxX, by.m_maxY);
}

} // namespace

NavMeshElement *NavMeshElementManager::InsertNavMeshElement(const NavMeshElementBlob &blob, u32 byteSize) {
    // Comes first because the later checks follow counts and arrays inside the blob, which must
    // lie within byteSize.
    if (!blob.IsStructurallySound(byteSize)) return nullptr;
    if (!blob.IsValid()) {
        OSTRA_LOG_ERROR("NavMeshElementBlob refused: it breaks the navigation mesh rules. It won't be added");
        return nullptr;
    }
    // The cell grid is sized from the box: a cell outside it would be written nowhere.
    Box2i box = blob.m_cellBox;
    box.UpdateCounts(); // the stored counts are not trusted
    for (u32 c = 0; c < blob.GetCellCount(); ++c) {
        const CellPos &pos = blob.GetCell(c)->m_cellPos;
        // Both limits are inclusive: with x from 0 to 3, a cell at x = 3 passes and one at x = 4
        // refuses the whole blob.
        if (box.IsEmpty() || pos.x < box.m_minX || pos.x > box.m_maxX || pos.y < box.m_minY ||
            pos.y > box.m_maxY) {
            OSTRA_LOG_ERROR(
                "NavMeshElementBlob refused: cell %u lies outside its cell box. It won't be added", c);
            return nullptr;
        }
    }
    if (!m_database->m_genMetrics.IsDefined()) {
        if (!m_database->SetupGenMetrics(blob.m_genParameters)) return nullptr;
    } else if (!IsCompatibleWithDatabase(blob.m_genParameters)) {
        OSTRA_LOG_ERROR(
            "Input NavMeshElement is not compatible with the current generation parameters of the "
            "database. It won't be added");
        OSTRA_LOG_ERROR(
            "If you are trying to add a NavData after a database became empty, you should probably "
            "call the World::ClearDatabase() function before beeing able to add navData with "
            "different generation parameters");
        return nullptr;
    }
    NavMeshElement *element = NavMeshElement::Create(blob, m_database);
    if (!element) {
        OSTRA_LOG_ERROR("Error while allocating and initialising memory for the navMeshElementBlob");
        return nullptr;
    }
    // The smart pointer has to take its reference before the creation count is released, or the
    // element would drop to zero and be destroyed.
    Ptr<NavMeshElement> owned(element);
    element->Release(); // the list's reference is the creation count
    m_elements.PushBack(owned);
    element->m_indexInCollection = i32(m_elements.GetSize() - 1);
    // Only a blob with exactly one GUID counts as a loaded sector. A blob with several is tested
    // against this list and adds nothing to it.
    if (blob.m_guids.GetCount() == 1) {
        m_guids.PushBack(blob.m_guids.GetValues()[0]);
        SortGuids();
    }
    // Appended out of order; its rank is assigned by the next UpdateActiveElements.
    m_rankedElements.PushBack(element);
    return element;
}

bool NavMeshElementManager::IsCompatibleWithDatabase(const NavMeshGenParameters &parameters) const {
    if (parameters.IsCompatibleWith(m_database->m_genMetrics)) return true;
    OSTRA_LOG_ERROR(
        "Difference in generation parameters prevents to load the NavMeshElementBlob with the data "
        "currently in the Database");
    return false;
}

// Duplicates are kept as separate entries, and unregistering an element takes out just one of
// them.
void NavMeshElementManager::AddActiveGuid(const OvGuid &guid) {
    m_guids.PushBack(guid);
    SortGuids();
}

void NavMeshElementManager::SortGuids() {
    if (m_guids.GetSize() > 1)
        QuickSort(m_guids.GetData(), 0, m_guids.GetSize(),
                  [](const OvGuid &a, const OvGuid &b) { return CompareGuids(a, b) < 0; });
}

void NavMeshElementManager::UnregisterNavMeshElement(NavMeshElement *element) {
    const NavMeshElementBlob *blob = element->m_navMeshElementBlob;
    if (!blob) {
        OSTRA_LOG_ERROR("NavMeshElement has not been added or has been already removed");
        return;
    }
    if (blob->m_guids.GetCount() == 1) {
        const OvGuid &guid = blob->m_guids.GetValues()[0];
        for (uptr i = 0; i < m_guids.GetSize(); ++i) {
            if (!(m_guids[i] == guid)) continue;
            // The entry is overwritten, sorted to the end and cut off by the Resize. This relies
            // on the invalid GUID sorting after the real ones, since the Resize drops whatever is
            // last.
            m_guids[i] = OvGuid::GetInvalidGuid();
            SortGuids();
            m_guids.Resize(m_guids.GetSize() - 1);
            break;
        }
    }
    const i32 rank = element->m_rank;
    // The rank is trusted only if that slot really holds this element, as it may not have been
    // ranked yet.
    if (rank >= 0 && uptr(rank) < m_rankedElements.GetSize() && m_rankedElements[uptr(rank)] == element) {
        // The slot is nulled, not closed up, so the ranks of the other elements still match their
        // slots until the next UpdateActiveElements compacts the list.
        m_rankedElements[uptr(rank)] = nullptr;
        return;
    }
    // Not ranked yet: find it where it was appended.
    for (NavMeshElement *&entry : m_rankedElements)
        if (entry == element) entry = nullptr;
}

void NavMeshElementManager::RemoveNavMeshElement(NavMeshElement *element) {
    if (!element->m_navMeshElementBlob)
        OSTRA_LOG_ERROR("NavMeshElement has not been added or has been already removed");
    if (element->m_database != m_database)
        OSTRA_LOG_ERROR(
            "You are trying to remove a NavMeshElement that has not been inserted in this database");
    const i32 index = element->m_indexInCollection;
    // Guards the swap below: an element of another database, or one already dropped with index -1,
    // ends here with the lists untouched.
    if (index < 0 || uptr(index) >= m_elements.GetSize() || m_elements[uptr(index)].Get() != element) {
        OSTRA_LOG_ERROR("Error of index in collection");
        return; // nothing of ours to drop
    }
    if (element->m_navMeshElementBlob) element->ReleaseCells();
    // Holds the element while the list's reference goes away, because its index is still written
    // afterwards.
    Ptr<NavMeshElement> keep(element);
    const uptr last = m_elements.GetSize() - 1;
    if (uptr(index) != last) {
        m_elements[uptr(index)] = m_elements[last];
        m_elements[uptr(index)]->m_indexInCollection = index;
    }
    m_elements.Resize(last);
    element->m_indexInCollection = -1;
}

// Reads both blobs without a null test, so an element must leave the ranked list before it loses
// its blob. One GUID ranks before two; at equal counts {A, B} ranks before {A, C}; the stamp
// settles full ties.
bool NavMeshElementManager::IsRankedBefore(const NavMeshElement *a, const NavMeshElement *b) {
    const NavMeshElementBlob &x = *a->m_navMeshElementBlob;
    const NavMeshElementBlob &y = *b->m_navMeshElementBlob;
    if (x.m_guids.GetCount() != y.m_guids.GetCount()) return x.m_guids.GetCount() < y.m_guids.GetCount();
    for (u32 i = 0; i < x.m_guids.GetCount(); ++i) {
        const i32 c = CompareGuids(x.m_guids.GetValues()[i], y.m_guids.GetValues()[i]);
        if (c != 0) return c < 0;
    }
    return x.m_guidStamp < y.m_guidStamp;
}

// Walks both GUID lists once, which works only if both ascend. With [A, B, D] loaded, {A, D}
// matches A, skips B and finds D, so it is active; {B, C} runs off the end looking for C and is
// not. Blobs with no GUID or one are active without a search.
bool NavMeshElementManager::IsElementActive(const NavMeshElementBlob &blob) const {
    const u32 count = blob.m_guids.GetCount();
    if (count <= 1) return true;
    uptr from = 0;
    for (u32 g = 0; g < count; ++g) {
        const OvGuid &guid = blob.m_guids.GetValues()[g];
        while (from < m_guids.GetSize() && !(m_guids[from] == guid))
            ++from;
        if (from == m_guids.GetSize()) return false;
        ++from; // the next GUID must come later in the list
    }
    return true;
}

void NavMeshElementManager::UpdateActiveElements(CellBox &box, bool singleElement) {
    // From the last entry to the first, a null one takes the current last entry.
    uptr size = m_rankedElements.GetSize();
    // Entries between i and size are already non-null, so the one moved in is valid, or is the
    // null slot itself when it is last. [a, null, b, null] first shrinks to three entries, then b
    // moves to slot 1 and two remain.
    for (uptr i = size; i-- > 0;) {
        if (m_rankedElements[i]) continue;
        m_rankedElements[i] = m_rankedElements[--size];
    }
    m_rankedElements.Resize(size);
    if (m_rankedElements.IsEmpty()) return;
    QuickSort(m_rankedElements.GetData(), 0, m_rankedElements.GetSize(), &IsRankedBefore);
    // UnregisterNavMeshElement uses this rank to find the slot directly.
    for (uptr i = 0; i < m_rankedElements.GetSize(); ++i)
        m_rankedElements[i]->m_rank = i32(i);

    // An element alone in the database skips the GUID test, so a multi-sector one becomes active
    // without its sectors. If it is already active the box does not grow.
    if (m_rankedElements.GetSize() == 1 && singleElement) {
        NavMeshElement *element = m_rankedElements[0];
        if (!element->m_isActive) {
            element->m_isActive = 1;
            WidenBox(box, element->m_navMeshElementBlob->m_cellBox);
        }
        return;
    }
    for (NavMeshElement *element : m_rankedElements) {
        const bool active = IsElementActive(*element->m_navMeshElementBlob);
        // Only a change of state widens the box, so the grid passes that follow also cover
        // elements switched on or off by another one's arrival or departure.
        if (active == (element->m_isActive != 0)) continue;
        WidenBox(box, element->m_navMeshElementBlob->m_cellBox);
        element->m_isActive = active ? 1 : 0;
    }
}

void NavMeshElementManager::Clear() {
    for (Ptr<NavMeshElement> &element : m_elements) {
        // Cells are released while the list still keeps the elements alive; the index is reset for
        // those held elsewhere.
        if (element->m_navMeshElementBlob) element->ReleaseCells();
        element->m_indexInCollection = -1;
    }
    m_elements.ClearAndRelease();
    m_guids.ClearAndRelease();
    // Elements that were never unregistered would leave stale entries behind.
    m_rankedElements.ClearAndRelease();
}

namespace {
// The update steps the cell grid checks for, as a NavData update takes them, over one box.
void UpdateCellGridOverBox(Database &database, NavMeshElementManager &manager, const CellBox &elementBox,
                           bool singleElement) {
    DatabaseUpdateProgress &progress = *database.m_updateProgress;
    NavCellGrid &grid = *database.m_navCellGrid;
    CellBox box = elementBox;
    // Has to run first: it may widen the box, and the grid passes below work on the widened one.
    manager.UpdateActiveElements(box, singleElement);
    grid.UpdateActiveness(box, false);
    progress.m_step = 3;
    // Cells on their way out are unstitched before the changed ones are stitched, and the new
    // activeness is applied only after both.
    grid.UnstitchLeavingNavCells(box);
    grid.StitchChangedCells(box);
    grid.LaunchRuntimeStitchQueriesAroundBox(box, false);
    progress.m_step = 5;
    grid.ApplyActivenessChanges(box);
    progress.m_step = 0;
}
} // namespace

NavMeshElement *NavMeshElementManager::AddNavMeshToDatabase(const NavMeshElementBlob &blob, u32 byteSize,
                                                            bool singleElement) {
    NavMeshElement *element = InsertNavMeshElement(blob, byteSize);
    if (!element) return nullptr;
    CellBox box = blob.m_cellBox;
    box.UpdateCounts();
    m_database->m_updateProgress->m_step = 1;
    // The grid must cover the box before the cells are inserted. A refused blob has already
    // returned, leaving the grid and the update step alone.
    m_database->m_navCellGrid->Resize(box);
    m_database->m_navCellGrid->InsertNavMeshElementCells(*element);
    UpdateCellGridOverBox(*m_database, *this, box, singleElement);
    return element;
}

void NavMeshElementManager::RemoveNavMeshFromDatabase(NavMeshElement *element) {
    if (!element || !element->m_navMeshElementBlob) return;
    // Copied now, since the blob is needed for it and the element is gone by the end.
    CellBox box = element->m_navMeshElementBlob->m_cellBox;
    box.UpdateCounts();
    // Unregistering before the update lets the activity test see the GUID list without this
    // element, so multi-sector elements that needed its sector turn inactive in the same pass.
    UnregisterNavMeshElement(element);
    m_database->m_updateProgress->m_step = 1;
    m_database->m_navCellGrid->MarkElementCellsForRemoval(*element);
    UpdateCellGridOverBox(*m_database, *this, box, false);
    // Comes last, because the grid passes above still handle the cells marked for removal.
    RemoveNavMeshElement(element);
}

} // namespace Ostra
