/*
 * Sends a bot's state to the visual debug server as a series of blobs, one builder for each. Some
 * go out on each call, others only when their dirty flag is set or everything is asked for, so a
 * receiver that has just joined can be given the full state. Path finder failures take another
 * way, as a named display list on the world's manager. The sending is compiled in only with
 * WENDRAL_DEV.
 */
#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/pathfollower/pathfollowerblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/botconfigblob.h"
#include "wendralruntime/world/botfrontdirectionblob.h"
#include "wendralruntime/world/spatializedcylinderblobs.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

void FrontDirectionBlobBuilder::DoBuild() {
    FrontDirectionBlob *root = GetRoot();
    // Null while counting; the record has no arrays, so there is nothing further to count.
    if (!root) return;
    root->m_visualDebugId = m_visualDebugId;
    root->m_frontDirection = m_frontDirection;
}

void Bot::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
#ifdef WENDRAL_DEV
    if (!server) return;
    const bool full = sendKind == SendKind_Everything;
    const u32 id = GetRegistryIndex();
    // The configuration is sent only with a full send, so a change made in between is not seen
    // until the next one.
    if (full && m_config) {
        BotConfigBlobBuilder config(*this);
        server->BuildAndSend(config);
    }
    PathFollowerBlobBuilder follower(*this);
    server->BuildAndSend(follower);
    SpatializedCylinderBlobBuilder cylinder(id, m_spatializedCylinder);
    server->BuildAndSend(cylinder);
    FrontDirectionBlobBuilder front(id, m_frontDirection);
    server->BuildAndSend(front);
    if (full) {
        SpatializedCylinderConfigBlobBuilder cylinderConfig(id, m_spatializedCylinder);
        server->BuildAndSend(cylinderConfig);
    }
    if (m_spatializationBlobDirty || full) {
        SpatializationResultBlobBuilder results(id, m_spatializedCylinder);
        server->BuildAndSend(results);
    }
    const u32 frame = m_world ? m_world->GetFrameIndex() : 0;
    // The trajectory kept by ClearFollowedPath goes out once, ahead of the current one. Releasing
    // it here frees the slot, which that method fills only when it is empty.
    if (m_previousTrajectory) {
        m_previousTrajectory->SendVisualDebugBlob(server, frame);
        m_previousTrajectory.Reset();
    }
    if (m_trajectory) m_trajectory->SendVisualDebugBlob(server, frame);
    // The bounds display is refreshed along with the live path blob, as both depend on the path
    // finder's state.
    if (m_livePath.m_visualDebugDirty || full) {
        LivePathBlobBuilder livePath(*this);
        server->BuildAndSend(livePath);
        m_livePath.m_visualDebugDirty = false;
        SendPathFinderBoundsDisplay();
    }
    if (m_pathBlobDirty || full) {
        PathBlobBuilder path(id, m_livePath.GetPath());
        server->BuildAndSend(path);
        m_pathBlobDirty = false;
    }
    Vec3f label{0.0f, 0.0f, 0.0f};
    // At any other level the label stays at the origin. At level 2 it sits one radius along x and
    // 1.5 heights up: radius 0.5 and height 2 give an offset of 0.5 and 3. Without a spatialized
    // point the height counts as 0.
    if (m_visualDebugLevel == 2) {
        const float radius = m_spatializedCylinder.m_radius;
        const SpatializedPoint *point = GetSpatializedPoint();
        const float height = point ? point->GetHeight() : 0.0f;
        label = Vec3f{m_position.x + radius, m_position.y, m_position.z + 1.5f * height};
    }
    SendLodMaxBlob(server, label);
#else
    (void)server, (void)sendKind;
#endif
}

void Bot::SendPathFinderBoundsDisplay() {
    const BaseAStarQuery *query = m_pathFinderQuery.Get();
    DisplayListManager *manager = m_world ? m_world->GetDisplayListManager() : nullptr;
    if (!query || !manager) return;
    const u32 category = query->GetResultCategory();
    // Only these two categories have something to draw. Any other result removes the list an
    // earlier failure may have left, which would otherwise stay on display.
    if (category != PathFinderResult_Failure && category != PathFinderResult_NavDataChanged) {
        manager->RemoveDisplayListFromName("PathFinderBoundsError", "", GetRegistryIndex());
        return;
    }
    DisplayListScope scope(manager, true);
    // The name and the registry index must match those used for removal above; the index gives
    // each bot its own list.
    scope.SetNameGroupAndElement("PathFinderBoundsError", "", GetRegistryIndex());
    query->DisplayFailure(scope);
}

} // namespace Ostra
