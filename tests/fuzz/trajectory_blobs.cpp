// Arbitrary bytes as the trajectory blobs, as the visual-debug link may deliver them: each swap
// must take a blob of any length without reading or writing outside its bytes, and a spline read
// back from them refuses sections outside them.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/pathfollower/circlearcsplineblob.h"
#include "wendralruntime/pathfollower/shortcuttrajectoryblob.h"
#include "wendralruntime/pathfollower/splineinputblob.h"
#include "wendralruntime/pathfollower/splinetrajectoryblob.h"
#include "wendralruntime/pathfollower/trajectoryblob.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > 4096) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    SwapBlobOfType<TrajectoryBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<ShortcutTrajectoryBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<PositionOnCircleArcSplineBlob>(Endianness_ForeignToNative, image, u32(size));
    {
        const navtest::ExactImage spline(data, size);
        SwapBlobOfType<SplineTrajectoryBlob>(Endianness_ForeignToNative, spline.Data(), u32(size));
    }
    {
        const navtest::ExactImage input(data, size);
        SwapBlobOfType<CircleArcSplineComputerInputBlob>(Endianness_ForeignToNative, input.Data(), u32(size));
    }
    {
        const navtest::ExactImage spline(data, size);
        CircleArcSpline read;
        InitCircleArcSplineFromBlob(read, *static_cast<const CircleArcSplineBlob *>(spline.Data()),
                                    u32(size));
        SwapBlobOfType<CircleArcSplineBlob>(Endianness_ForeignToNative, spline.Data(), u32(size));
    }
    return 0;
}
