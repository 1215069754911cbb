/*
 * Implements a bot's lifetime, its configuration setters and its placement on the navigation mesh.
 * InitFromConfig must come first, then AddToDatabase; removal and Clear undo these in reverse.
 * Most setters store a value and raise request flags such as m_trajectoryFullUpdateRequested
 * instead of recomputing on the spot, and they do nothing without a configuration.
 * UpdateSpatialization compares the bot's position with the one held by its spatialized point,
 * refreshes one result per bound database, then moves the point. A collection index of -1 means
 * the bot is not in a database.
 */
#include "wendralruntime/world/bot.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>

namespace Ostra {

Bot::Bot() {
    // The progress keeps a pointer into this bot's own live path, so that event list must stay at
    // the same address. The other constructors delegate here to get the link.
    m_progressOnPath.SetEventList(&m_livePath.m_validityInterval.m_eventList);
}

Bot::Bot(const BotInitConfig &initConfig, const BotConfig &config) : Bot() {
    InitFromConfig(initConfig, config);
}

Bot::Bot(const BotInitConfig &initConfig) : Bot() {
    InitFromConfig(initConfig);
}

Bot::~Bot() {
    Clear();
}

void Bot::InitFromConfig(const BotInitConfig &initConfig) {
    InitFromConfig(initConfig, BotConfig());
}

void Bot::InitFromConfig(const BotInitConfig &initConfig, const BotConfig &config) {
    // Clear can take the bot out of its database; this reference keeps the object alive until
    // initialization is done.
    Ptr<Bot> keep(this);
    if (m_database) {
        Clear();
        // Clear resets m_database but not these two, so a bot that is initialized again drops its
        // old world and index here.
        m_world = nullptr;
        m_collectionIndex = -1;
    }
    m_database = initConfig.m_database;
    m_world = m_database ? m_database->GetWorld() : nullptr;
    m_userData = initConfig.m_userData;
    Ptr<DatabaseBinding> binding = initConfig.m_databaseBinding;
    // The configuration's own binding wins and the world's is the fallback. It can still be null
    // when there is neither, hence the binding test in the loop below.
    if (!binding && m_world) binding = m_world->GetDatabaseBinding();

    // Both positions start equal, so the first HasReachedPosition call sees no movement and tests
    // the spot itself.
    m_previousPosition = initConfig.m_position;
    m_position = initConfig.m_position;
    m_velocity = initConfig.m_velocity;
    m_frontDirection = initConfig.m_frontDirection;

    SpatializedPointConfig pointConfig;
    pointConfig.InitFromBot(binding.Get(), this, 0.0f);
    m_spatializedCylinder.InitFromConfig(pointConfig);
    m_spatializedCylinder.m_spatializedPoint->SetPosition(m_previousPosition);
    m_manualControlActive = false;
    m_spatializationResults.Clear();
    // One empty result per bound database, in binding order. UpdateSpatializationResults and
    // GetNavTrianglePtr rely on the same index in both lists.
    for (u32 i = 0; binding && i < binding->GetBoundDatabaseCount(); ++i)
        m_spatializationResults.PushBack(SpatializationResult());

    // The bot works on its own copy, so later changes to the caller's configuration have no
    // effect.
    m_config.Adopt(new BotConfig(config));
    // Needs the configuration and the spatialized cylinder in place, because it writes the checked
    // radius and height into the cylinder and its point.
    CheckRadiusAndHeight();
    m_navigationProfileId = initConfig.m_word;
    m_profileComponents.Bind(m_world);
    m_trajectoryFullUpdateRequested = true;
}

void Bot::AddToDatabase() {
    if (!m_database) {
        OSTRA_LOG_ERROR("You must initialize the Bot before calling AddToDatabase");
        return;
    }
    if (m_collectionIndex != -1) {
        OSTRA_LOG_WARNING("Bot has already been added to the Database");
        return;
    }
    m_database->AddBot(this);
    RegisterInWorld();
}

void Bot::RemoveFromDatabase() {
    if (!m_database) {
        OSTRA_LOG_ERROR("You must initialize the Bot before calling AddToWorld() or RemoveFromDatabase()");
        return;
    }
    // Not being in the database is no error here, which lets callers remove without checking
    // first.
    if (m_collectionIndex == -1) return;
    // The database may hold the last reference, so the bot keeps itself alive until RemoveBot
    // returns.
    Ptr<Bot> keep(this);
    // Everything that depends on the database is undone while the bot still belongs to it: the
    // path query, the followed path, the floor registration and the triangles found. RemoveBot
    // comes last.
    CancelPathComputation();
    ClearPathFollowing();
    if (SpatializedPoint *point = GetSpatializedPoint()) point->UnregisterFromAllFloors();
    InvalidateSpatializationResults();
    UnregisterFromWorld();
    m_database->RemoveBot(this);
}

void Bot::Clear() {
    // Must run first, as the removal needs m_database and the spatialized point, which are both
    // dropped below.
    if (m_database && m_collectionIndex != -1) RemoveFromDatabase();
    // Repeats the work for a bot that was never added, where RemoveFromDatabase did not run.
    ClearPathFollowing();
    m_spatializedCylinder.Release();
    m_spatializationResults.Clear();
    // From here on the setters return early, until InitFromConfig stores a new configuration.
    m_config.Reset();
    m_profileComponents.Clear();
    m_previousTrajectory.Reset();
    m_database = nullptr;
}

void Bot::CancelPathComputation() {
    if (m_livePath.GetPathFinderQueryStatus() == 1) m_livePath.CancelPathComputation();
}

void Bot::ClearPathFollowing() {
    ClearFollowedPath();
    m_livePath.Clear();
    m_pathFinderQuery.Reset();
    // The requests make the next updates start from scratch. In particular, m_positionChanged
    // forces a new triangle search even if the bot has not moved since.
    m_validityRecomputationRequested = true;
    m_avoidanceCollectorUpdateRequested = true;
    m_positionChanged = true;
    m_spatializationBlobDirty = false;
}

namespace {

// Outcome of comparing a dimension with the database's; it selects the warning, while
// CheckDimension itself adjusts the value.
enum class DimensionCheck { Kept, Negative, Greater };

// NaN counts as negative: the database's value replaces it.
DimensionCheck CheckDimension(float &value, float databaseValue) {
    const DimensionCheck check = value < 0.0f || std::isnan(value) ? DimensionCheck::Negative
                                 : databaseValue < value           ? DimensionCheck::Greater
                                                                   : DimensionCheck::Kept;
    // Zero is replaced as well, but reported as Kept, so no warning appears. With a database value
    // of 0.3: -1 becomes 0.3 and gives Negative, 0 becomes 0.3 and gives Kept, and 0.5 stays 0.5
    // and gives Greater. The negated test also catches NaN.
    if (!(value > 0.0f)) value = databaseValue;
    return check;
}

} // namespace

// Compares the configured size with the database's generation metrics, if they are defined, then
// copies it to the cylinder and the point. Run it after each change of radius or height, as
// SetRadius and SetHeight do, or these copies go stale.
void Bot::CheckRadiusAndHeight() {
    if (!m_config) return;
    if (m_database && m_database->m_genMetrics.IsDefined()) {
        const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
        // Saved before CheckDimension may overwrite the field, so that the warning shows the value
        // that was provided.
        const float radius = m_config->m_radius;
        switch (CheckDimension(m_config->m_radius, metrics.entityRadius)) {
        case DimensionCheck::Negative:
            OSTRA_LOG_WARNING(
                "Provided value for Radius (%f) is strictly negative, whereas it must be positive or "
                "null. Using database default value (%f).",
                double(radius), double(metrics.entityRadius));
            break;
        case DimensionCheck::Greater:
            OSTRA_LOG_WARNING(
                "Provided value for Radius (%f) is greater than the one used for the generation of "
                "the NavData database (%f). Beware that PathFinding and PathFollowing (except "
                "Avoidance) won't take this radius into account.",
                double(radius), double(metrics.entityRadius));
            break;
        case DimensionCheck::Kept:
            break;
        }
        const float height = m_config->m_height;
        switch (CheckDimension(m_config->m_height, metrics.entityHeight)) {
        case DimensionCheck::Negative:
            OSTRA_LOG_WARNING(
                "Provided value for Height (%f) is strictly negative, whereas it must be positive or "
                "null. Using database default value (%f).",
                double(height), double(metrics.entityHeight));
            break;
        case DimensionCheck::Greater:
            OSTRA_LOG_WARNING(
                "Provided value for Height (%f) is greater than the one used for the generation of "
                "the NavData database (%f). Beware that PathFinding and PathFollowing won't take "
                "this height into account.",
                double(height), double(metrics.entityHeight));
            break;
        case DimensionCheck::Kept:
            break;
        }
    }
    // Outside the metrics test, so the size reaches the cylinder even without a database to
    // compare with; it is then passed on unchecked.
    m_spatializedCylinder.m_radius = m_config->m_radius;
    if (SpatializedPoint *point = GetSpatializedPoint()) point->SetHeight(m_config->m_height);
}

// Stores when the value differs; true when it did.
template <typename T> static bool StoreChanged(T &stored, const T &value) {
    // NaN differs from itself, so storing a NaN float counts as a change each time.
    if (stored == value) return false;
    stored = value;
    return true;
}

// The value goes through the same check as at initialization: a radius of 0 takes the database's
// when metrics are defined.
void Bot::SetRadius(float radius) {
    if (!m_config) return;
    m_config->m_radius = radius;
    CheckRadiusAndHeight();
    ForceSendAllVisualDebug();
}

void Bot::SetHeight(float height) {
    if (!m_config) return;
    m_config->m_height = height;
    CheckRadiusAndHeight();
    ForceSendAllVisualDebug();
}

// Debug data is sent again only when the speed really changes, so setting the same value every
// frame costs little.
void Bot::SetMaxDesiredLinearSpeed(float speed) {
    if (m_config && StoreChanged(m_config->m_maxDesiredLinearSpeed, speed)) ForceSendAllVisualDebug();
}

void Bot::SetEnableAvoidance(bool enable) {
    if (m_config && StoreChanged(m_config->m_enableAvoidance, enable)) ForceSendAllVisualDebug();
}

void Bot::SetPathFinderConfig(const BotPathFinderConfig &config) {
    if (m_config && StoreChanged(m_config->m_pathFinderConfig, config)) ForceSendAllVisualDebug();
}

void Bot::SetChannelComputerConfig(const ChannelComputerConfig &config) {
    // The turn sampling angle divides each turn into steps: it must be a positive number.
    const float turnSamplingAngle = config.m_values[1];
    // Refuses zero, negatives, NaN and infinity. The test precedes the one on m_config, so a bad
    // angle is reported even before initialization.
    if (!std::isfinite(turnSamplingAngle) || !(turnSamplingAngle > 0.0f)) {
        OSTRA_LOG_WARNING("Channel computer configuration refused: the turn sampling angle must be positive");
        return;
    }
    if (!m_config || !StoreChanged(m_config->m_channelComputerConfig, config)) return;
    m_trajectoryFullUpdateRequested = true;
    ForceSendAllVisualDebug();
}

void Bot::SetPathFollowerConfig(const PathFollowerConfig &config) {
    if (!m_config) return;
    PathFollowerConfig &stored = m_config->m_pathFollowerConfig;
    // Only the two validity distances affect the computed interval and trajectory, so only they
    // raise requests. The comparison must precede the assignment below, because stored refers to
    // the live configuration.
    if (stored.m_validityBackwardDistance != config.m_validityBackwardDistance ||
        stored.m_validityForwardDistance != config.m_validityForwardDistance) {
        m_validityRecomputationRequested = true;
        m_trajectoryFullUpdateRequested = true;
    }
    stored = config;
    ForceSendAllVisualDebug();
}

void Bot::SetShortcutTrajectoryConfig(const ShortcutTrajectoryConfig &config) {
    if (!m_config || !StoreChanged(m_config->m_shortcutTrajectoryConfig, config)) return;
    m_trajectoryFullUpdateRequested = true;
    ForceSendAllVisualDebug();
}

void Bot::SetTrajectoryMode(u32 mode) {
    if (!m_config || !StoreChanged(m_config->m_trajectoryMode, mode)) return;
    m_trajectoryFullUpdateRequested = true;
    ForceSendAllVisualDebug();
}

void Bot::SetTrajectoryConfig(const TrajectoryConfig &config) {
    if (!m_config || m_config->m_trajectoryConfig == config) return;
    m_config->m_trajectoryConfig = config;
    m_trajectoryFullUpdateRequested = true;
    ForceSendAllVisualDebug();
}

void Bot::SetColliderCollectorConfig(const ColliderCollectorConfig &config) {
    if (!m_config || !StoreChanged(m_config->m_colliderCollectorConfig, config)) return;
    // The collector settings decide which colliders are gathered, so the collector is refreshed
    // along with the trajectory.
    m_avoidanceCollectorUpdateRequested = true;
    m_trajectoryFullUpdateRequested = true;
    ForceSendAllVisualDebug();
}

// Returns true when the configuration is valid, even if it equals the current one; false means it
// was refused or the bot has no configuration.
bool Bot::SetAvoidanceConfig(const AvoidanceConfig &config) {
    if (!m_config) return false;
    // Written so that NaN fails too: the solver divides by these.
    if (!(config.m_samplingAngle > 0.0f) || config.m_sampleCount < 1 ||
        !(config.m_minimalTimeToCollision > 0.0f)) {
        OSTRA_LOG_WARNING(
            "Invalid AvoidanceConfig (sampling angle %f, sample count %u, minimal time to collision "
            "%f): the current configuration is kept.",
            double(config.m_samplingAngle), config.m_sampleCount, double(config.m_minimalTimeToCollision));
        return false;
    }
    if (StoreChanged(m_config->m_avoidanceConfig, config)) ForceSendAllVisualDebug();
    return true;
}

void Bot::SetEndSwitch(u32 endSwitch) {
    if (!m_config) return;
    m_config->m_endSwitch = endSwitch;
    ForceSendAllVisualDebug();
}

// Changes one field of the path follower configuration without raising the recomputation requests
// that SetPathFollowerConfig may raise.
void Bot::SetEventLookAheadDistance(float distance) {
    if (!m_config) return;
    m_config->m_pathFollowerConfig.m_eventLookAheadDistance = distance;
    ForceSendAllVisualDebug();
}

void Bot::SetProgressRecomputationDistance(float distance) {
    if (!m_config) return;
    m_config->m_progressRecomputationDistance = distance;
    ForceSendAllVisualDebug();
}

void Bot::UpdateSpatialization() {
    SpatializedPoint *point = GetSpatializedPoint();
    if (!point) return;
    // Read before ApplySpatialization receives the new position, so that m_previousPosition and
    // m_position are the two ends of the latest move.
    m_previousPosition = point->GetPosition();
    // Must also run before the point is moved: the search for a new triangle starts from the
    // point's old position.
    UpdateSpatializationResults();
    point->ApplySpatialization(m_position, GetSpatializationResults());
    // The change flag is copied before ResetChanged clears it.
    m_spatializationBlobDirty = point->HasChanged();
    point->ResetChanged();
    m_spatializedCylinder.m_velocity = m_velocity;
}

// Resets the contents but keeps the number of entries, so the list still matches the binding.
void Bot::InvalidateSpatializationResults() {
    for (SpatializationResult &result : m_spatializationResults)
        result = SpatializationResult();
}

void Bot::UpdateSpatializationResults() {
    SpatializedPoint *point = GetSpatializedPoint();
    if (!point) return;
    // A bot outside the database must not keep triangles from an earlier stay.
    if (m_collectionIndex == -1) {
        InvalidateSpatializationResults();
        return;
    }
    DatabaseBinding *binding = point->GetDatabaseBinding();
    bool databaseChanged = false;
    for (u32 i = 0; binding && i < m_spatializationResults.GetSize(); ++i) {
        const Database *database = binding->GetBoundDatabase(i);
        // A stamp that differs from the one in the result means the database was updated since
        // that result was computed.
        databaseChanged |= database && database->m_updateStamp != m_spatializationResults[i].m_stamp;
    }
    // With no movement and no database update the previous results still hold. One changed
    // database is enough to recompute the results for all of them.
    if (!m_positionChanged && !databaseChanged) return;
    m_positionChanged = false;
    const float height = m_config ? m_config->m_height : 0.0f;
    const bool halved = IsFollowing();
    for (u32 i = 0; binding && i < m_spatializationResults.GetSize(); ++i) {
        Database *database = binding->GetBoundDatabase(i);
        if (!database) continue;
        const SpatializationAltitudeRange range = ComputeAltitudeRange(*database, halved, height);
        SpatializationResult &result = m_spatializationResults[i];
        // Copied by value because result is overwritten by the call below, while the old triangle
        // is one of its inputs.
        const SpatializationResult previous = result;
        // With a usable triangle, the new one is sought along the way from the old position to the
        // new. Otherwise it is searched for at the position alone.
        if (previous.IsTriangleUsable())
            SpatializedPoint::UpdateTriangleWithRayCanGo(result, database, range, point->GetPosition(),
                                                         previous.m_triangle, m_position);
        else
            SpatializedPoint::FindTriangleFromPos(result, database, range, m_position, nullptr);
    }
}

NavTrianglePtr Bot::GetNavTrianglePtr(const Database *database) {
    // Brings the results up to date first, so the triangle matches the current position even
    // between two spatialization updates.
    UpdateSpatializationResults();
    SpatializedPoint *point = GetSpatializedPoint();
    DatabaseBinding *binding = point ? point->GetDatabaseBinding() : nullptr;
    const i32 position = binding ? binding->GetBoundDatabaseIdx(database) : DatabaseBinding::NotBound;
    // NotBound is tested before the signed index is converted. An unbound database gives an empty
    // pointer.
    if (position == DatabaseBinding::NotBound || u32(position) >= m_spatializationResults.GetSize())
        return NavTrianglePtr();
    return NavTrianglePtr(m_spatializationResults[u32(position)].m_triangle);
}

bool Bot::HasReachedPosition(const Vec3f &position, float radius) const {
    if (m_database) {
        const SpatializationAltitudeRange range = ComputeAltitudeRange(*m_database, IsFollowing(), 0.0f);
        // Rejects a target on another level: the height difference may not exceed the two altitude
        // ranges together. Without a database, height is ignored and only the plan distance
        // counts.
        if (std::fabs(m_position.z - position.z) > range.m_rangeAbove + range.m_rangeBelow) return false;
    }
    // After a move, the whole step is tested, so a fast bot does not jump over its target. Going
    // from x = 0 to x = 10 with the target at x = 5 and radius 1 counts as reached, although the
    // bot ends 5 away.
    if (m_previousPosition.x != m_position.x || m_previousPosition.y != m_position.y)
        return Intersections::SegmentVsDisk2d(m_previousPosition, m_position, position, radius);
    const float dx = position.x - m_position.x;
    const float dy = position.y - m_position.y;
    // Squared lengths avoid a square root, and the border counts as reached.
    return radius * radius >= dx * dx + dy * dy;
}

const char *Bot::GetSpatializationStatusName(u32 status) {
    static const char *const names[] = {"NotInitialized", "Pending", "InInvalidNavData", "OutsideNavMesh",
                                        "OnNavMesh"};
    // The table order follows the status numbers, so a new status needs its name at the matching
    // place and a higher limit here.
    return status < 5 ? names[status] : "undefined status";
}

} // namespace Ostra
