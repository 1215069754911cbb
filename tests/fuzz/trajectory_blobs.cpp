// Arbitrary bytes as the two trajectory blobs, as the visual-debug link may deliver them: each swap
// must take a blob of any length without reading or writing outside its bytes.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/pathfollower/shortcuttrajectoryblob.h"
#include "wendralruntime/pathfollower/trajectoryblob.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > 4096) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    SwapBlobOfType<TrajectoryBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<ShortcutTrajectoryBlob>(Endianness_ForeignToNative, image, u32(size));
    return 0;
}
