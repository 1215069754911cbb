#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/navdata/activeguidsblob.h"

namespace Ostra {

// The saved form of a compound: its GUIDs, then its stamp.
struct GuidCompoundBlob {
    ActiveGuidsBlob m_guids;
    u32 m_timeStamp;
};
static_assert(sizeof(GuidCompoundBlob) == 12);

// The name of a piece of generated data: the GUIDs of the sectors it covers, kept sorted by the
// generator, and the stamp of the generation that made it. GUIDs compare as 16 unsigned bytes.
class GuidCompound {
public:
    bool Contains(const OvGuid &guid) const;
    // Appends the GUID when it is not there yet.
    void AddGuid(const OvGuid &guid);
    void AppendGuid(const OvGuid &guid) { m_guids.PushBack(guid); }
    void Sort();
    // The same GUIDs in the same order; the stamp does not count.
    bool IsEqual(const GuidCompound &other) const;
    // Fewer GUIDs first, then the first differing GUID, then the smaller stamp.
    bool IsLess(const GuidCompound &other) const;
    void InitFromBlob(const GuidCompoundBlob &blob);
    // 5381, then h * 65599 + byte over the GUIDs' bytes from the last to the first; not the stamp.
    u64 GetHash() const;

    Array<OvGuid> m_guids;
    u32 m_timeStamp = 0;
};

class GuidCompoundBlobBuilder final : public BlobBuilder<GuidCompoundBlob> {
public:
    explicit GuidCompoundBlobBuilder(const GuidCompound &compound) : m_compound(compound) {}
    void DoBuild() override;

private:
    const GuidCompound &m_compound;
};

} // namespace Ostra
