#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/navmeshelement.h"

namespace Ostra {

class Database;

// Inserts and removes a database's navigation-mesh elements, keeps the sorted GUIDs of the loaded
// single-sector elements and decides which elements are active: a multi-sector element only while
// all its sectors are loaded on their own.
class NavMeshElementManager {
public:
    explicit NavMeshElementManager(Database *database) : m_database(database) {}
    ~NavMeshElementManager() { Clear(); }
    NavMeshElementManager(const NavMeshElementManager &) = delete;
    NavMeshElementManager &operator=(const NavMeshElementManager &) = delete;

    // The blob is checked first (bounds and indices within byteSize, then its own rules); a damaged
    // one is refused with a message and nothing changes. The first element sets the database's
    // metrics; one generated with other parameters is refused.
    NavMeshElement *InsertNavMeshElement(const NavMeshElementBlob &blob, u32 byteSize);
    // One element in or out of the database with its cell grid brought up to date at once, without
    // a NavData: for a database of its own (the generator's). With singleElement an element alone
    // in the database is active whatever its GUIDs. Null when the blob is refused.
    NavMeshElement *AddNavMeshToDatabase(const NavMeshElementBlob &blob, u32 byteSize, bool singleElement);
    // A null element does nothing.
    void RemoveNavMeshFromDatabase(NavMeshElement *element);
    bool IsCompatibleWithDatabase(const NavMeshGenParameters &parameters) const;
    // Counts the GUID among the loaded sectors' (kept sorted) without an element of its own: what
    // makes a multi-sector element active in a database that holds it alone.
    void AddActiveGuid(const OvGuid &guid);
    // Out of the GUID list and the ranked list; the element stays in the database.
    void UnregisterNavMeshElement(NavMeshElement *element);
    // Releases the element's cells and drops it from the owning list.
    void RemoveNavMeshElement(NavMeshElement *element);
    // Ranks the elements and updates their activity; box grows by the cell box of every element
    // whose activity changed.
    void UpdateActiveElements(CellBox &box, bool singleElement);
    void Clear();

    // Ascending by GUID count, then GUIDs byte-wise, then stamp.
    static bool IsRankedBefore(const NavMeshElement *a, const NavMeshElement *b);

    const Array<OvGuid> &GetGuids() const { return m_guids; }
    const Array<NavMeshElement *> &GetRankedElements() const { return m_rankedElements; }
    const Array<Ptr<NavMeshElement>> &GetElements() const { return m_elements; }

private:
    bool IsElementActive(const NavMeshElementBlob &blob) const;
    void SortGuids();

    Database *m_database;
    Array<OvGuid> m_guids;
    Array<NavMeshElement *> m_rankedElements;
    Array<Ptr<NavMeshElement>> m_elements;
};

} // namespace Ostra
