/*
 * Fills the version blob by copying the library's full version text into its character array.
 */
#include "wendralruntime/blob/sdkversionblob.h"

#include "wendralruntime/base/sdkversion.h"

namespace Ostra {

void SdkVersionBlobBuilder::DoBuild() {
    CopyString(BlobField(GetRoot(), &SdkVersionBlob::m_version), SdkVersion::GetFullVersionText());
}

} // namespace Ostra
