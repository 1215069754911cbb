#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// The library's full version text; blob aggregates write it first.
struct SdkVersionBlob {
    BlobArray<char> m_version;
};

class SdkVersionBlobBuilder final : public BlobBuilder<SdkVersionBlob> {
public:
    void DoBuild() override;
};

} // namespace Ostra
