#pragma once

#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/guidcompound.h"
#include "wendralruntime/containers/hashtable.h"

namespace Ostra {

// The saved form of a run's sectors and its compounds.
struct GeneratorSectorListBlob {
    BlobArray<GeneratorSectorBlob> m_sectors;
    BlobArray<GuidCompoundBlob> m_guidCompounds;
};
static_assert(sizeof(GeneratorSectorListBlob) == 16);

// The sectors of a run in insertion order, indexed by GUID and by name; a GUID or a name is listed
// once. Names compare exactly ("A" and "a" are two names).
class GeneratorSectorList {
public:
    // Takes its own reference; refuses (0) a sector whose GUID or name is taken or whose name is not a
    // plain file name (it names the sector's files and folders).
    u32 AddSector(Ptr<GeneratorSector> sector);
    uptr GetSectorCount() const { return m_sectors.GetSize(); }
    GeneratorSector *GetSector(uptr index) const {
        return index < m_sectors.GetSize() ? m_sectors[index].Get() : nullptr;
    }
    // 0xFFFFFFFF when absent.
    u32 GetSectorIndexByGuid(const OvGuid &guid) const;
    Ptr<GeneratorSector> GetSectorByGuid(const OvGuid &guid) const;
    Ptr<GeneratorSector> GetSectorByName(const char *name) const;
    uptr GetGuidIndexSlotCount() const { return m_indexByGuid.GetBucketCount(); }

    void Clear();
    void ShareSectorsOf(const GeneratorSectorList &other);
    // Copies of the other list's sectors (sharing their counted members), with ReleaseInputs(flags).
    void CopySectorsOf(const GeneratorSectorList &other, u32 flags);
    // Adds a sector per record; refused records are dropped with AddSector's message. False when a
    // record does not lie inside the bounds (the sectors read before it stay).
    bool InitFromBlob(const GeneratorSectorListBlob &blob, const BlobBounds &bounds);

private:
    struct GuidHasher {
        static u64 Hash(const OvGuid &guid);
    };
    struct NameHasher {
        static u64 Hash(const String &name) { return String::HashNoCase(name.CStr(), name.GetSize(), 5381); }
    };
    void Index(GeneratorSector &sector, u32 position);

    Array<Ptr<GeneratorSector>> m_sectors;
    HashTable<OvGuid, u32, GuidHasher> m_indexByGuid;
    HashTable<String, u32, NameHasher> m_indexByName;
};

// A run's GUID compounds.
struct GuidCompoundArray {
    Array<GuidCompound> m_compounds;
    // False (and the array as it was) when a compound does not lie inside the bounds.
    bool InitFromBlob(const GeneratorSectorListBlob &blob, const BlobBounds &bounds);
};

class GeneratorSectorListBlobBuilder final : public BlobBuilder<GeneratorSectorListBlob> {
public:
    GeneratorSectorListBlobBuilder(const GeneratorSectorList &sectors, const GuidCompoundArray &compounds)
        : m_sectors(sectors), m_compounds(compounds) {}
    void DoBuild() override;

private:
    const GeneratorSectorList &m_sectors;
    const GuidCompoundArray &m_compounds;
};

} // namespace Ostra
