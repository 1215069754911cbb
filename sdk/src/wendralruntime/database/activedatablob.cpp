/*
 * Flattens the NavData of a database that have a sector name into one blob, with a nested builder
 * filling each entry. Plain fields are stored only while IsWriting() holds, whereas the array and
 * string calls are made either way.
 */
#include "wendralruntime/database/activedatablob.h"

#include "wendralruntime/database/database.h"

namespace Ostra {

namespace {
bool IsListed(const NavData &navData) {
    return navData.GetSectorName().GetLength() != 0;
}

bool HasBlobs(const BlobCollection *collection) {
    return collection && collection->GetCount() != 0;
}
} // namespace

void ActiveDataBlobBuilder::DoBuild() {
    ActiveDataBlob *root = GetRoot();
    if (IsWriting()) root->m_databaseIndex = m_database.m_databaseIndex;
    // The array is allocated with its final size, so the entries are counted first. Both loops
    // must apply the same IsListed test, or e would no longer match count.
    u32 count = 0;
    for (const Ptr<NavData> &navData : m_database.m_inDatabase)
        if (IsListed(*navData)) ++count;
    ActiveDataEntryBlob *entries = AllocArray(BlobField(root, &ActiveDataBlob::m_entries), count);
    u32 e = 0;
    for (const Ptr<NavData> &navData : m_database.m_inDatabase) {
        if (!IsListed(*navData)) continue;
        ActiveDataEntryBuilder entry(*navData);
        BuildRecordWith(entry, BlobElement(entries, e++));
    }
}

void ActiveDataEntryBuilder::DoBuild() {
    ActiveDataEntryBlob *entry = GetRoot();
    CopyString(BlobField(entry, &ActiveDataEntryBlob::m_sectorName), m_navData.GetSectorName().CStr());
    CopyString(BlobField(entry, &ActiveDataEntryBlob::m_generatorRelativeOutputDirectory),
               m_navData.GetGeneratorRelativeOutputDirectory().CStr());
    if (!IsWriting()) return;
    if (!m_navData.GetMainGuid(entry->m_guid)) entry->m_guid = OvGuid::GetInvalidGuid();
    // The first collection with blobs decides: a NavData with both navmesh elements and nav graphs
    // gets 0, not 1.
    entry->m_contentKind = HasBlobs(m_navData.GetNavMeshElementCollection())  ? 0
                           : HasBlobs(m_navData.GetNavGraphCollection())      ? 1
                           : HasBlobs(m_navData.GetAbstractGraphCollection()) ? 2
                                                                              : 255;
}

} // namespace Ostra
