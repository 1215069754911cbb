// Arbitrary bytes as a navigation-mesh element image. The structural check must refuse or accept
// without reading outside the bytes or misaligned; an accepted image must then pass through the
// validity rules and a byte-order round trip without a fault.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    auto *element = static_cast<NavMeshElementBlob *>(image);
    if (element->IsStructurallySound(u32(size))) {
        element->IsValid();
        // Arrays may overlap in a crafted image: a swap then rewrites a header another part reads,
        // so the round trip may refuse or not restore every byte; it must stay inside.
        SwapBlobOfType<NavMeshElementBlob>(Endianness_NativeToForeign, image, u32(size));
        SwapBlobOfType<NavMeshElementBlob>(Endianness_ForeignToNative, image, u32(size));
    }
    return 0;
}
