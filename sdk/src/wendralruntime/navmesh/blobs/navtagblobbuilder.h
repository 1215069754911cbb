#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

namespace Ostra {

// Writes a NavTag blob from an editable NavTag: its words, then its four flag bytes unchanged.
class NavTagBlobBuilder final : public BlobBuilder<NavTag> {
public:
    explicit NavTagBlobBuilder(const DynamicNavTag &tag) : m_tag(tag) {}
    void DoBuild() override;

private:
    const DynamicNavTag &m_tag;
};

} // namespace Ostra
