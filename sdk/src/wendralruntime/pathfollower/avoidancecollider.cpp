/*
 * Maps a result value to its printed name; the table must keep the enum's order, and values past
 * its end give "Unknown".
 */
#include "wendralruntime/pathfollower/avoidancecollider.h"

namespace Ostra {

const char *GetAvoidanceResultName(u32 result) {
    static const char *const Names[] = {"NoAvoidance", "SlowDown",         "Accelerate",   "Turn",
                                        "Stop",        "SolutionNotFound", "ForcePassage", "WaitForcePassage",
                                        "NoTrajectory"};
    return result < sizeof(Names) / sizeof(Names[0]) ? Names[result] : "Unknown";
}

} // namespace Ostra
