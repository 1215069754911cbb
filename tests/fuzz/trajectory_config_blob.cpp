// Arbitrary bytes as a trajectory configuration blob (the spline computation part, then the seven
// words), as the visual-debug link may deliver one. Both readers must refuse or accept it without
// reading outside the bytes; an accepted configuration then evaluates its function.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/pathfollower/splinecomputationconfig.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    const void *image = exact.Data();
    {
        SplineComputationConfig spline;
        if (spline.InitFromBlob(*static_cast<const SplineComputationConfigBlob *>(image), u32(size)))
            spline.GetDistanceToBorder(1.0f);
        TrajectoryConfig trajectory;
        // Profiles of one radius each, so that a blob of the same shape is read into them.
        RadiusProfile profile;
        profile.m_name = "p";
        profile.m_values.PushBack(1.0f);
        trajectory.m_radiusProfiles.Add(profile);
        if (trajectory.InitFromBlob(*static_cast<const TrajectoryConfigBlob *>(image), u32(size)))
            trajectory.GetDistanceToBorder(0.5f);
    }
    return 0;
}
