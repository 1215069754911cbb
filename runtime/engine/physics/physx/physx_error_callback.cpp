/*
 * Receives each PhysX error report and turns it into at most one log call. reportError replaces
 * null strings, asks classify for a Line, then either stops or prints with that Line's format.
 * classify keeps no state: it looks for known message texts first and falls back to the error
 * code, so its verdict depends only on its two arguments.
 */
#include "engine/physics/physx/physx_error_callback.h"

#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "Physx";
// The formats in classify all take the message, the file and the line number in this order,
// because reportError passes the same three arguments to whichever one was picked.
const char *const PLAIN = "PhysX: %s %s %i";

bool has(const char *message, const char *text) {
    return strstr(message, text) != nullptr;
}

// A dropped line has a null format, so test dropped before using the other two fields.
struct Line {
    bool dropped;
    u32 level;
    const char *format;
};

// The first two texts are matched before the switch, so they win over whatever code comes with
// them. Matching is by substring: extra text around a phrase does no harm, but a reworded phrase
// falls through to its code.
Line classify(u32 code, const char *m) {
    if (has(m,
            "Cloth complexity in scene is too high to be simulated in real time for 10 consecutive frames."))
        return {true, 0, nullptr};
    if (has(m, "Dropping contacts in solver because we exceeded limit of 32 friction patches."))
        return {false, LOG_INFO, PLAIN};
    switch (code) {
    case physx::PxErrorCode::eDEBUG_INFO:
        return {false, LOG_INFO, PLAIN};
    case physx::PxErrorCode::eDEBUG_WARNING:
        return {false, LOG_WARNING, PLAIN};
    case physx::PxErrorCode::eINVALID_PARAMETER:
        if (has(m, "PxScene::raycast(): maxDist is negative.")) return {true, 0, nullptr};
        if (has(m, "This asset contains regular collision volumes and new ones.") ||
            has(m, "PxScene::sweep(): sweep distance must be >=0 or >0 with eASSUME_NO_INITIAL_OVERLAP.") ||
            has(m,
                "RigidBody::setRigidBodyFlag: kinematic bodies with CCD enabled are not supported! CCD will "
                "be ignored."))
            return {false, LOG_WARNING, PLAIN};
        return {false, LOG_ERROR, "PhysX: [invalid parameter] %s %s %i"};
    case physx::PxErrorCode::eINVALID_OPERATION:
        return {false,
                has(m, "Adjacencies::CreateDatabase: can't work on non-manifold meshes. Try to use the "
                       "PxConvexFlag::eINFLATE_CONVEX flag. (see PxToolkit::createConvexMeshSafe)")
                    ? u32(LOG_WARNING)
                    : u32(LOG_ERROR),
                "PhysX: [invalid operation] %s %s %i"};
    case physx::PxErrorCode::eOUT_OF_MEMORY:
        return {false, LOG_ERROR, "PhysX: [out of memory] %s %s %i"};
    case physx::PxErrorCode::eINTERNAL_ERROR:
        if (has(m, "Dropping contacts in sphere vs mesh")) return {false, LOG_WARNING, PLAIN};
        if (has(m, "Gu::ConvexMesh::loadConvexHull: convex hull init failed! Try to use the "
                   "PxConvexFlag::eINFLATE_CONVEX flag. (see PxToolkit::createConvexMeshSafe)"))
            return {false, LOG_WARNING, "PhysX [internal error]: %s %s %i"};
        return {false, LOG_ERROR, "PhysX: [internal error] %s %s %i"};
    case physx::PxErrorCode::eABORT:
        return {false, LOG_ERROR, "PhysX: [abort] %s %s %i"};
    case physx::PxErrorCode::ePERF_WARNING:
        return {false, LOG_WARNING, "PhysX: [performance warning] %s %s %i"};
    // A code without a case of its own, eNO_ERROR included, is logged as an error.
    default:
        return {false, LOG_ERROR, "PhysX: [unknown error] %s %s %i"};
    }
}

} // namespace

void PhysxErrorCallback::reportError(physx::PxErrorCode::Enum code, const char *message, const char *file,
                                     int line) {
    // strstr needs a real string. An empty one matches none of the known texts, so the code alone
    // decides.
    if (!message) message = "";
    const Line l = classify(u32(code), message);
    if (l.dropped) return;
    const char *text = temp_printf(l.format, message, file ? file : "", line);
    logging::log(l.level, CHANNEL, text);
}

} // namespace tarrowen
