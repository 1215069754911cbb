/*
 * Keeps sectors in one array, with two hash tables that turn a GUID or a name into a position in
 * it. The array only grows at its end or is cleared together with both tables, which keeps the
 * stored positions valid. AddSector checks a sector before listing it, while ShareSectorsOf and
 * CopySectorsOf skip the checks because the source list already passed them. The blob builder
 * writes sectors and compounds in list order, and the two InitFromBlob methods read them back
 * after bounds checks.
 */
#include "wendralgeneration/generator/generatorsectorlist.h"

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

// The same recurrence as GuidCompound::GetHash, so a compound of one GUID hashes like that GUID.
u64 GeneratorSectorList::GuidHasher::Hash(const OvGuid &guid) {
    u64 h = 5381;
    for (int i = 15; i >= 0; --i)
        h = h * 65599 + guid.m_bytes[i];
    return h;
}

void GeneratorSectorList::Index(GeneratorSector &sector, u32 position) {
    m_indexByGuid.Insert(sector.m_sectorGuid, position);
    // The name hash ignores case, so "A" and "a" get the same hash and only the key comparison
    // tells them apart.
    m_indexByName.Insert(sector.m_sectorName, position);
}

// Returns 1 when the sector was added. Every test comes before the first change, so a refusal
// leaves the array and both tables as they were.
u32 GeneratorSectorList::AddSector(Ptr<GeneratorSector> sector) {
    if (!sector) return 0;
    if (!GeneratorFileSystem::IsPlainFileName(sector->m_sectorName.CStr())) {
        OSTRA_LOG_ERROR("Sector name [%s] is not a plain file name ", sector->m_sectorName.CStr());
        return 0;
    }
    if (m_indexByGuid.Find(sector->m_sectorGuid)) {
        char text[OvGuid::TextSize + 1];
        sector->m_sectorGuid.ToString(text);
        OSTRA_LOG_WARNING("Sector with Guid [%s] is already in the list ", text);
        return 0;
    }
    if (m_indexByName.Find(sector->m_sectorName)) {
        OSTRA_LOG_WARNING("Sector with Name [%s] is already in the list ", sector->m_sectorName.CStr());
        return 0;
    }
    // The position is the size before the push: with three sectors listed, the new one is indexed
    // at 3 and then lands there.
    Index(*sector, u32(m_sectors.GetSize()));
    m_sectors.PushBack(sector);
    return 1;
}

u32 GeneratorSectorList::GetSectorIndexByGuid(const OvGuid &guid) const {
    const u32 *position = m_indexByGuid.Find(guid);
    return position ? *position : 0xFFFFFFFFu;
}

Ptr<GeneratorSector> GeneratorSectorList::GetSectorByGuid(const OvGuid &guid) const {
    const u32 *position = m_indexByGuid.Find(guid);
    return position ? m_sectors[*position] : Ptr<GeneratorSector>();
}

Ptr<GeneratorSector> GeneratorSectorList::GetSectorByName(const char *name) const {
    const u32 *position = m_indexByName.Find(String(name));
    return position ? m_sectors[*position] : Ptr<GeneratorSector>();
}

void GeneratorSectorList::Clear() {
    m_indexByGuid.Clear();
    m_indexByName.Clear();
    m_sectors.Clear();
}

void GeneratorSectorList::ShareSectorsOf(const GeneratorSectorList &other) {
    // Clear would otherwise empty the very list the loop is about to read.
    if (&other == this) return;
    Clear();
    // Both lists then hold the same sector objects, so a change made through one shows in the
    // other.
    for (const Ptr<GeneratorSector> &sector : other.m_sectors) {
        Index(*sector, u32(m_sectors.GetSize()));
        m_sectors.PushBack(sector);
    }
}

void GeneratorSectorList::CopySectorsOf(const GeneratorSectorList &other, u32 flags) {
    if (&other == this) return;
    Clear();
    const uptr count = other.m_sectors.GetSize();
    // Asks for a quarter more slots than entries before inserting: 100 sectors ask for 125.
    m_indexByGuid.Rehash(count * 5 / 4);
    m_indexByName.Rehash(count * 5 / 4);
    for (const Ptr<GeneratorSector> &sector : other.m_sectors) {
        Ptr<GeneratorSector> copy;
        copy.Adopt(new GeneratorSector(*sector));
        // Called on the copy, not on the sector object the other list holds.
        copy->ReleaseInputs(flags);
        Index(*copy, u32(m_sectors.GetSize()));
        m_sectors.PushBack(copy);
    }
}

bool GeneratorSectorList::InitFromBlob(const GeneratorSectorListBlob &blob, const BlobBounds &bounds) {
    if (!bounds.Contains(&blob, sizeof(blob))) return false;
    const GeneratorSectorBlob *records = bounds.Values(blob.m_sectors);
    // Null records with a count of zero mean an empty list, which is a success; null with a count
    // means the array is out of bounds.
    if (!records && blob.m_sectors.GetCount()) return false;
    for (u32 i = 0; records && i < blob.m_sectors.GetCount(); ++i) {
        Ptr<GeneratorSector> sector;
        sector.Adopt(new GeneratorSector());
        if (!sector->InitFromBlob(records[i], bounds)) return false;
        // The result is ignored, so a refused record does not fail the load. Positions can then
        // differ from record numbers: of records A, A, B, sector B ends at position 1.
        AddSector(sector);
    }
    return true;
}

bool GuidCompoundArray::InitFromBlob(const GeneratorSectorListBlob &blob, const BlobBounds &bounds) {
    if (!bounds.Contains(&blob, sizeof(blob))) return false;
    const GuidCompoundBlob *records = bounds.Values(blob.m_guidCompounds);
    const u32 count = records ? blob.m_guidCompounds.GetCount() : 0;
    if (!records && blob.m_guidCompounds.GetCount()) return false;
    // All GUID arrays are checked before Resize touches m_compounds, and
    // GuidCompound::InitFromBlob relies on this check. A compound without GUIDs passes.
    for (u32 i = 0; i < count; ++i)
        if (records[i].m_guids.m_guids.GetCount() && !bounds.Values(records[i].m_guids.m_guids)) return false;
    m_compounds.Resize(count);
    for (u32 i = 0; i < count; ++i)
        m_compounds[i].InitFromBlob(records[i]);
    return true;
}

void GeneratorSectorListBlobBuilder::DoBuild() {
    const u32 sectorCount = u32(m_sectors.GetSectorCount());
    GeneratorSectorBlob *sectors =
        AllocArray(BlobField(GetRoot(), &GeneratorSectorListBlob::m_sectors), sectorCount);
    for (u32 i = 0; i < sectorCount; ++i) {
        GeneratorSectorBlobBuilder sector(*m_sectors.GetSector(i));
        BuildRecordWith(sector, BlobElement(sectors, i));
    }
    const u32 compoundCount = u32(m_compounds.m_compounds.GetSize());
    GuidCompoundBlob *compounds =
        AllocArray(BlobField(GetRoot(), &GeneratorSectorListBlob::m_guidCompounds), compoundCount);
    for (u32 i = 0; i < compoundCount; ++i) {
        GuidCompoundBlobBuilder compound(m_compounds.m_compounds[i]);
        BuildRecordWith(compound, BlobElement(compounds, i));
    }
}

} // namespace Ostra
