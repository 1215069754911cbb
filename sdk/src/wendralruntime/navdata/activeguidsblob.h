#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"

namespace Ostra {

// The GUIDs of the sectors a piece of navigation data was generated from.
struct ActiveGuidsBlob {
    BlobArray<OvGuid> m_guids;
};
static_assert(sizeof(ActiveGuidsBlob) == 8);

class ActiveGuidsBlobBuilder final : public BlobBuilder<ActiveGuidsBlob> {
public:
    ActiveGuidsBlobBuilder(const OvGuid *guids, u32 count) : m_guids(guids), m_count(count) {}
    void DoBuild() override {
        CopyArray(BlobField(GetRoot(), &ActiveGuidsBlob::m_guids), m_count ? m_guids : nullptr, m_count);
    }

private:
    const OvGuid *m_guids;
    u32 m_count;
};

} // namespace Ostra
