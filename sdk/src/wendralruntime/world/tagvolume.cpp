/*
 * Carries a tagged volume through its integration into the navigation mesh and out again. Three
 * values drive it: the world status, the integration status, and a request that remembers an add
 * or remove made while work is running. AddToWorld and RemoveFromWorld act at once where they can
 * and otherwise leave a request, which the On... callbacks settle when the running step ends or is
 * cancelled. The world's three lists mirror the integration status, so status and list must change
 * together. Changes also raise flags that make DoSendVisualDebug resend the geometry or the
 * context.
 */
#include "wendralruntime/world/tagvolume.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/polygonoutline.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolumeblobs.h"
#include "wendralruntime/world/world.h"

#include <cmath>

namespace Ostra {

namespace {

bool IsFinite(const Vec2f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Clockwise seen from above: the turn at the lowest vertex (smallest x, then smallest y) is not
// counter-clockwise. A closing point is not a vertex; fewer than 3 vertices are not clockwise.
bool IsClockwise(const Vec2f *points, uptr n) {
    // If the closing point stayed, a closed outline starting at its lowest vertex would find that
    // same point as the previous neighbour, and the turn would come out as 0 whatever the real
    // order.
    if (n > 1 && points[n - 1].x == points[0].x && points[n - 1].y == points[0].y) --n;
    if (n < 3) return false;
    uptr lowest = 0;
    for (uptr i = 1; i < n; ++i)
        if (points[i].x < points[lowest].x ||
            (points[i].x == points[lowest].x && points[i].y < points[lowest].y))
            lowest = i;
    // The lowest vertex lies on the convex hull, so its turn gives the order of the whole outline
    // even when other corners are concave. For (0,0), (0,1), (1,1), (1,0) the lowest is (0,0), a
    // is (1,0) and c is (0,1): cross is -1, so clockwise. The modulo wraps the neighbours round
    // the ends.
    const Vec2f &a = points[(lowest + n - 1) % n], &b = points[lowest], &c = points[(lowest + 1) % n];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    return cross <= 0.0f;
}

} // namespace

// Returns string literals, so the caller frees nothing; a value outside the listed ones gives
// "Unknown" instead of null.
const char *GetIntegrationStatusName(u32 status) {
    switch (status) {
    case TagVolumeStatus_NotIntegrated:
        return "Not Integrated";
    case TagVolumeStatus_ToBeIntegrated:
        return "To be Integrated";
    case TagVolumeStatus_IntegrationInProcess:
        return "Integration in process";
    case TagVolumeStatus_Integrated:
        return "Integrated";
    case TagVolumeStatus_ToBeDeIntegrated:
        return "To be DeIntegrated";
    case TagVolumeStatus_DeIntegrationInProcess:
        return "DeIntegration in process";
    default:
        return "Unknown";
    }
}

const char *GetWorldStatusName(u32 status) {
    switch (status) {
    case TagVolumeWorldStatus_NotInitialized:
        return "Not Initialized";
    case TagVolumeWorldStatus_AddedToWorld:
        return "Added To World";
    case TagVolumeWorldStatus_NotAddedToWorld:
        return "Not Added To World";
    case 3:
        return "";
    default:
        return "Unknown";
    }
}

const char *GetObstacleTypeName(u32 type) {
    switch (type) {
    case TagVolumeObstacleType_Undefined:
        return "Undefined";
    case TagVolumeObstacleType_BoxObstacle:
        return "Box obstacle";
    case TagVolumeObstacleType_CylinderObstacle:
        return "Cylinder obstacle";
    default:
        return "Unknown";
    }
}

// An orange default, which Init replaces with the config's colour.
TagVolume::TagVolume() {
    m_navTag.SetColor(255, 140, 0);
}

TagVolume::~TagVolume() {
    m_dbData.Release();
}

// Logs a broken status rule and hands the condition back. The callers here do not branch on it, so
// a transition carries on after a failed check.
bool TagVolume::CheckStatus(bool condition) const {
    if (!condition) OSTRA_LOG_ERROR("Error in TagVolume status management");
    return condition;
}

// Sets the volume up, or sets it up again, from a config. A false return leaves the tag, contour
// and box as they were, because both refusals come before the first of these is written.
bool TagVolume::Init(const TagVolumeInitConfig &config) {
    // Script values reach here unchecked: a NaN or infinity would poison the box and the cells.
    bool finite = std::isfinite(config.m_altitudeMin) && std::isfinite(config.m_altitudeMax);
    for (const Vec2f &p : config.m_points)
        finite = finite && IsFinite(p);
    if (!finite) {
        OSTRA_LOG_ERROR("TagVolume::Init: every point and altitude must be a finite value");
        return false;
    }
    Ptr<TagVolume> keep(this);
    // A volume still waiting for integration can be pulled out immediately: RemoveFromWorld ends
    // in LeaveWorld, which changes the world status and so ends the loop. In the other integration
    // states the mesh may hold it or be at work on it, so Init refuses.
    while (m_worldStatus == TagVolumeWorldStatus_AddedToWorld) {
        if (m_integrationStatus != TagVolumeStatus_ToBeIntegrated) {
            OSTRA_LOG_ERROR(
                "TagVolume must be removed and fully DeIntegrated from world before initializing it "
                "with an other TagVolumeInitConfig.");
            return false;
        }
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
        RemoveFromWorld();
    }
    CheckStatus(m_worldStatus <= TagVolumeWorldStatus_NotAddedToWorld);
    CheckStatus(m_integrationStatus == TagVolumeStatus_NotIntegrated);
    if (m_worldStatus == TagVolumeWorldStatus_NotInitialized)
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_NeverInitialized);
    else if (m_worldStatus == TagVolumeWorldStatus_NotAddedToWorld)
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);

    m_world = config.m_world;
    // Cleared first, so that a volume initialized again does not keep words of its earlier tag.
    m_navTag.m_words.Clear();
    for (u32 word : config.m_navTag.m_words)
        m_navTag.m_words.PushBack(word);
    m_navTag.m_flags = config.m_navTag.m_flags;
    m_navTag.SetColor(config.m_navTag.m_colorR, config.m_navTag.m_colorG, config.m_navTag.m_colorB);
    m_extentFlags = config.m_altitudeExtension;

    m_box = Box3f();
    m_box.m_min.z = config.m_altitudeMin;
    m_box.m_max.z = config.m_altitudeMax;
    const Vec2f *points = config.m_points.GetData();
    const uptr n = config.m_points.GetSize();
    const bool clockwise = IsClockwise(points, n);
    m_contour.Resize(n);
    for (uptr i = 0; i < n; ++i) {
        // The contour is stored clockwise whatever order the config uses. A counter-clockwise
        // outline is read backwards: with n = 4, entry 0 takes points[3] and entry 3 takes
        // points[0].
        const Vec2f &p = points[clockwise ? i : n - 1 - i];
        m_contour[i] = p;
        m_box.m_min.x = p.x < m_box.m_min.x ? p.x : m_box.m_min.x;
        m_box.m_min.y = p.y < m_box.m_min.y ? p.y : m_box.m_min.y;
        m_box.m_max.x = p.x > m_box.m_max.x ? p.x : m_box.m_max.x;
        m_box.m_max.y = p.y > m_box.m_max.y ? p.y : m_box.m_max.y;
    }
    // Inverted altitudes collapse to a flat box at the minimum: min 5 and max 2 give 5 and 5.
    if (m_box.m_max.z < m_box.m_min.z) m_box.m_max.z = m_box.m_min.z;

    // Without a world nothing is bound. Init still succeeds, but AddToWorld will refuse the volume
    // until an Init supplies a world.
    if (m_world)
        m_dbData.Bind(config.m_databaseBinding ? config.m_databaseBinding.Get()
                                               : m_world->GetDatabaseBinding());
    m_worldStatus = TagVolumeWorldStatus_NotAddedToWorld;
    m_worldRequest = TagVolumeWorldRequest_None;
    m_integrationStatus = TagVolumeStatus_NotIntegrated;
    m_contextChanged = m_geometryChanged = true;
    return true;
}

// Queues a volume that is outside the world, or takes back a removal that has not finished. The
// integration itself happens later and reports through the callbacks.
void TagVolume::AddToWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the TagVolume before calling AddToWorld");
        return;
    }
    Ptr<TagVolume> keep(this);
    if (m_worldStatus == TagVolumeWorldStatus_AddedToWorld) {
        if (m_worldRequest == TagVolumeWorldRequest_Remove) {
            switch (m_integrationStatus) {
            // The integration is still running, so dropping the request is enough:
            // OnIntegrationDone will then file the volume as integrated.
            case TagVolumeStatus_IntegrationInProcess:
                m_worldRequest = TagVolumeWorldRequest_None;
                break;
            // De-integration has not begun, so the volume goes straight back to the integrated
            // list with no work on the mesh.
            case TagVolumeStatus_ToBeDeIntegrated:
                m_worldRequest = TagVolumeWorldRequest_None;
                m_integrationStatus = TagVolumeStatus_Integrated;
                World::TakeTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
                World::PushTagVolume(m_world->m_integratedTagVolumes, this);
                break;
            // The running de-integration is left to finish; the Add request makes
            // OnDeIntegrationDone queue the volume again.
            case TagVolumeStatus_DeIntegrationInProcess:
                m_worldRequest = TagVolumeWorldRequest_Add;
                break;
            default:
                CheckStatus(false);
                return;
            }
            m_contextChanged = true;
        } else if (m_worldRequest == TagVolumeWorldRequest_Add ||
                   m_worldRequest == TagVolumeWorldRequest_None) {
            OSTRA_LOG_WARNING("This tagVolume is already added to the world");
        } else {
            CheckStatus(false);
        }
        return;
    }
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_NotAddedToWorld);
    CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
    CheckStatus(m_integrationStatus == TagVolumeStatus_NotIntegrated);
    // Done only on a fresh add, and before the volume enters the queue. The paths above that
    // withdraw a removal keep what was computed earlier.
    m_dbData.Compute(m_box, m_extentFlags);
    World::PushTagVolume(m_world->m_tagVolumesToIntegrate, this);
    m_worldStatus = TagVolumeWorldStatus_AddedToWorld;
    m_integrationStatus = TagVolumeStatus_ToBeIntegrated;
    RegisterInWorld();
}

// Leaves at once if integration has not started; otherwise records a Remove request and lets the
// callbacks complete the exit. Until then the world status stays AddedToWorld.
void TagVolume::RemoveFromWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the TagVolume before calling AddToWorld() or RemoveFromWorld()");
        return;
    }
    if (m_worldStatus == TagVolumeWorldStatus_NotAddedToWorld) {
        OSTRA_LOG_WARNING("This tagVolume has not been added to the world");
        return;
    }
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    // A removal is already under way, so repeating the call changes nothing.
    if (m_worldRequest == TagVolumeWorldRequest_Remove) return;
    Ptr<TagVolume> keep(this);
    switch (m_integrationStatus) {
    case TagVolumeStatus_ToBeIntegrated:
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
        World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
        LeaveWorld();
        break;
    // Only marked here: the volume stays on its list until OnIntegrationDone or
    // OnIntegrationCancelled acts on the request.
    case TagVolumeStatus_IntegrationInProcess:
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
        m_worldRequest = TagVolumeWorldRequest_Remove;
        m_contextChanged = true;
        break;
    // The request is set along with the new status because OnDeIntegrationStart checks for both.
    case TagVolumeStatus_Integrated:
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
        m_worldRequest = TagVolumeWorldRequest_Remove;
        m_integrationStatus = TagVolumeStatus_ToBeDeIntegrated;
        World::TakeTagVolume(m_world->m_integratedTagVolumes, this);
        World::PushTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
        m_contextChanged = true;
        break;
    // Reached after an AddToWorld made during de-integration; replacing its Add request lets the
    // volume leave when the work ends.
    case TagVolumeStatus_DeIntegrationInProcess:
        CheckStatus(m_worldRequest == TagVolumeWorldRequest_Add);
        m_worldRequest = TagVolumeWorldRequest_Remove;
        m_contextChanged = true;
        break;
    // ToBeDeIntegrated goes with a Remove request, so it has already returned above.
    default:
        break;
    }
}

// Out of the world once nothing of it is left in the mesh; the world and the bound list stay, so
// that the volume can be added again.
void TagVolume::LeaveWorld() {
    // None of the world's lists is touched here: each caller takes the volume off its list first.
    m_worldStatus = TagVolumeWorldStatus_NotAddedToWorld;
    m_carriedByMesh = false;
    m_integrationStatus = TagVolumeStatus_NotIntegrated;
    m_worldRequest = TagVolumeWorldRequest_None;
    m_contextChanged = true;
    UnregisterFromWorld();
}

// The volume stays on the to-integrate list while the work runs; only OnIntegrationDone or a
// cancellation with a pending removal takes it off.
void TagVolume::OnIntegrationStart() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_ToBeIntegrated);
    CheckStatus(m_worldRequest == TagVolumeWorldRequest_None);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    m_integrationStatus = TagVolumeStatus_IntegrationInProcess;
    m_carriedByMesh = false;
    m_contextChanged = true;
}

// As with integration, the list does not change at the start, so the to-de-integrate list holds
// both waiting and running volumes.
void TagVolume::OnDeIntegrationStart() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_ToBeDeIntegrated);
    CheckStatus(m_worldRequest == TagVolumeWorldRequest_Remove);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    m_integrationStatus = TagVolumeStatus_DeIntegrationInProcess;
    m_carriedByMesh = false;
    m_contextChanged = true;
}

void TagVolume::OnIntegrationDone() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_IntegrationInProcess);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    Ptr<TagVolume> keep(this);
    World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
    // A removal asked for during the work sends the volume straight on to de-integration. The
    // request stays Remove, as OnDeIntegrationStart expects.
    if (m_worldRequest == TagVolumeWorldRequest_Remove) {
        m_integrationStatus = TagVolumeStatus_ToBeDeIntegrated;
        World::PushTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
    } else {
        m_integrationStatus = TagVolumeStatus_Integrated;
        World::PushTagVolume(m_world->m_integratedTagVolumes, this);
    }
    m_contextChanged = true;
    // Once the mesh carries the owner its points leave the floors; until then they go on feeding
    // avoidance.
    if (IsCarriedByMesh()) DropOwnerSpatialization();
}

// Ends either with the volume out of the world or, if it was added again meanwhile, back in the
// integration queue.
void TagVolume::OnDeIntegrationDone() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_DeIntegrationInProcess);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    CheckStatus(m_worldRequest != TagVolumeWorldRequest_None);
    Ptr<TagVolume> keep(this);
    World::TakeTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
    if (m_worldRequest == TagVolumeWorldRequest_Remove) {
        LeaveWorld();
    } else if (m_worldRequest == TagVolumeWorldRequest_Add) {
        // The world status stays AddedToWorld throughout, so there is no second RegisterInWorld.
        m_integrationStatus = TagVolumeStatus_ToBeIntegrated;
        World::PushTagVolume(m_world->m_tagVolumesToIntegrate, this);
    }
    // The Add request has been met by queuing; left set, it would fail the check in
    // OnIntegrationStart.
    m_worldRequest = TagVolumeWorldRequest_None;
    m_contextChanged = true;
}

// A cancelled integration goes back to waiting, unless a removal was requested, in which case the
// volume leaves without passing through de-integration.
void TagVolume::OnIntegrationCancelled() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_IntegrationInProcess);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    CheckStatus(m_worldRequest != TagVolumeWorldRequest_Add);
    Ptr<TagVolume> keep(this);
    if (m_worldRequest == TagVolumeWorldRequest_Remove) {
        World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
        LeaveWorld();
    } else {
        // Already on the to-integrate list, so only the status goes back.
        m_integrationStatus = TagVolumeStatus_ToBeIntegrated;
    }
    m_worldRequest = TagVolumeWorldRequest_None;
    m_contextChanged = true;
}

void TagVolume::OnDeIntegrationCancelled() {
    CheckStatus(m_integrationStatus == TagVolumeStatus_DeIntegrationInProcess);
    CheckStatus(m_worldStatus == TagVolumeWorldStatus_AddedToWorld);
    CheckStatus(m_worldRequest != TagVolumeWorldRequest_None);
    Ptr<TagVolume> keep(this);
    if (m_worldRequest == TagVolumeWorldRequest_Remove) {
        // The Remove request and the list entry are both kept, so de-integration can start again.
        m_integrationStatus = TagVolumeStatus_ToBeDeIntegrated;
    } else if (m_worldRequest == TagVolumeWorldRequest_Add) {
        // The volume had been added again during the work, so the cancellation already gives the
        // wanted result: it counts as integrated and the request is spent.
        m_integrationStatus = TagVolumeStatus_Integrated;
        World::TakeTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
        World::PushTagVolume(m_world->m_integratedTagVolumes, this);
        m_worldRequest = TagVolumeWorldRequest_None;
    }
    m_contextChanged = true;
}

// The type must match the pointer, because DropOwnerSpatialization picks its cast by it. The shape
// is stored for ComputeExtrudedContour.
void TagVolume::SetBoxObstacle(BoxObstacle *box, const OrientedBox &shape) {
    m_owner = box;
    m_obstacleType = TagVolumeObstacleType_BoxObstacle;
    m_ownerShape.m_box = shape;
    m_geometryChanged = true;
}

void TagVolume::SetCylinderObstacle(CylinderObstacle *cylinder, const Vec2f &centre) {
    m_owner = cylinder;
    m_obstacleType = TagVolumeObstacleType_CylinderObstacle;
    m_ownerShape.m_hasCentre = true;
    m_ownerShape.m_centre = centre;
    m_geometryChanged = true;
}

// The stored shape stays, but with an Undefined type ComputeExtrudedContour no longer reads it and
// returns 0.
void TagVolume::DetachFromObstacle() {
    m_owner = nullptr;
    m_obstacleType = TagVolumeObstacleType_Undefined;
    m_geometryChanged = true;
}

// Writes the outline grown by the margin and returns 1, or returns 0 with out untouched when the
// volume has no obstacle type. The tolerance matters only for boxes.
u32 TagVolume::ComputeExtrudedContour(float margin, float tolerance, Array<Vec2f> &out) const {
    switch (m_obstacleType) {
    case TagVolumeObstacleType_CylinderObstacle: {
        PolygonOutline source, grown;
        for (const Vec2f &p : m_contour)
            source.m_points.PushBack(p);
        source.m_centre = m_ownerShape.m_centre;
        source.m_hasCentre = m_ownerShape.m_hasCentre;
        PolygonOutline::ComputeInflated(&source, margin, grown);
        out.Clear();
        // If inflating yields no points, the contour is handed out at its original size.
        for (const Vec2f &p : grown.m_points.IsEmpty() ? source.m_points : grown.m_points)
            out.PushBack(p);
        return 1;
    }
    case TagVolumeObstacleType_BoxObstacle:
        m_ownerShape.m_box.ComputeEnlargedFootprint(margin, tolerance, out);
        return 1;
    default:
        return 0;
    }
}

// Does nothing for a volume without an owner; otherwise the obstacle type decides which class the
// owner is cast to.
void TagVolume::DropOwnerSpatialization() {
    if (!m_owner) return;
    if (m_obstacleType == TagVolumeObstacleType_BoxObstacle)
        static_cast<BoxObstacle *>(m_owner)->DropSpatialization();
    else if (m_obstacleType == TagVolumeObstacleType_CylinderObstacle)
        static_cast<CylinderObstacle *>(m_owner)->DropSpatialization();
}

// Geometry and context have separate flags, so a status change does not resend the outline. A full
// send ignores the flags, and each flag is lowered once its blob has been handed over.
void TagVolume::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
    const bool full = sendKind == SendKind_Everything;
    if (m_geometryChanged || full) {
        TagVolumeBlobBuilder geometry(*this);
        server->BuildAndSend(geometry);
        m_geometryChanged = false;
    }
    if (m_contextChanged || full) {
        TagVolumeContextBlobBuilder context(*this);
        server->BuildAndSend(context);
        m_contextChanged = false;
    }
}

} // namespace Ostra
