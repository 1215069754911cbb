// For the blob fuzz targets: whether a blob that a reader accepted keeps every array inside its
// bytes. The walk runs over an exact copy, so that the sanitizer sees any byte it reads past the
// end.
#pragma once

#include "wendralruntime/blob/blobhandler.h"

#include <cstdlib>
#include <cstring>

namespace navtest {

inline bool BlobStaysInside(const Ostra::BlobHandler &handler) {
    using namespace Ostra;
    const u32 size = handler.GetDeepSize();
    if (!handler.GetBlob() || size == 0) return false;
    u8 *exact = static_cast<u8 *>(std::malloc(size));
    std::memcpy(exact, handler.GetBlob(), size);
    const bool ok = handler.IsNativeBlobIntact(exact, size);
    std::free(exact);
    return ok;
}

} // namespace navtest
