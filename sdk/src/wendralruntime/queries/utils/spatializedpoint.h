#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/world/databasebinding.h"

namespace Ostra {

class Database;

enum SpatializedPointObjectType : u32 {
    SpatializedPointObjectType_Undefined = 0,
    SpatializedPointObjectType_Bot = 1,
    SpatializedPointObjectType_CylinderObstacle = 2,
    SpatializedPointObjectType_BoxObstacle = 3,
    SpatializedPointObjectType_PointOfInterest = 4,
};

// "Unknown" past the known types.
const char *GetSpatializedPointObjectTypeName(u32 type);

// Where a point stands in one database: its triangle (not counted) and the database's stamp when
// it was found; never found: no triangle and 0xFFFFFFFF.
struct SpatializationResult {
    static constexpr u32 NeverFound = 0xFFFFFFFF;

    NavTriangleRawPtr m_triangle;
    u32 m_stamp = NeverFound;

    // Floor set and still over its blob and in its cell, index set.
    bool IsTriangleUsable() const;
    void ClearTriangle() { m_triangle = NavTriangleRawPtr(); }
};
static_assert(sizeof(SpatializationResult) == 24);

// How far above and below a position a database looks for the point's floor.
struct SpatializationAltitudeRange {
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
};

// The database's spatialization range with extraAbove added above; halved on request, but not
// below the database's altitude tolerance.
SpatializationAltitudeRange ComputeAltitudeRange(const Database &database, bool halved, float extraAbove);

// What the owner of a point fills in to set it up. The radius is the owner's own.
struct SpatializedPointConfig {
    Ptr<DatabaseBinding> m_databaseBinding;
    void *m_object = nullptr;
    u32 m_objectType = SpatializedPointObjectType_Undefined;
    u32 m_subIndex = 0;
    float m_height = 0.0f;
    float m_radius = 0.0f;

    void InitFromBot(DatabaseBinding *binding, void *bot, float height) {
        Init(binding, bot, SpatializedPointObjectType_Bot, 0, height);
    }
    void InitFromCylinderObstacle(DatabaseBinding *binding, void *obstacle, float height) {
        Init(binding, obstacle, SpatializedPointObjectType_CylinderObstacle, 0, height);
    }
    void InitFromBoxObstacle(DatabaseBinding *binding, void *obstacle, u32 subIndex, float height) {
        Init(binding, obstacle, SpatializedPointObjectType_BoxObstacle, subIndex, height);
    }
    void InitFromPointOfInterest(DatabaseBinding *binding, void *point, float height) {
        Init(binding, point, SpatializedPointObjectType_PointOfInterest, 0, height);
    }

private:
    void Init(DatabaseBinding *binding, void *object, u32 type, u32 subIndex, float height) {
        m_databaseBinding = binding;
        m_object = object;
        m_objectType = type;
        m_subIndex = subIndex;
        m_height = height;
    }
};

// A world object (bot, obstacle, point of interest) on the navigation mesh: its position and, per
// database of its binding, the triangle under it. Each floor lists the points standing on it, so
// that the collectors find the objects near a position through the floors.
class SpatializedPoint : public RefCountImpl {
public:
    SpatializedPoint() = default;
    ~SpatializedPoint() override { Clear(); }
    SpatializedPoint(const SpatializedPoint &) = delete;
    SpatializedPoint &operator=(const SpatializedPoint &) = delete;

    // Copies the config and takes its binding, with one fresh record per bound database.
    void InitFromConfig(const SpatializedPointConfig &config);
    void SetDatabaseBinding(DatabaseBinding *binding);
    // Leaves every floor's list, frees the records, lets go of the binding; object and type zeroed.
    void Clear();

    // The triangle in that database, counted; none for a database outside the binding.
    NavTrianglePtr GetNavTrianglePtr(const Database *database) const;
    // The database at that position of the binding changed since the record was made.
    bool NeedsUpdate(u32 boundDatabaseIdx) const;
    bool NeedsUpdateForAnyDatabase() const;
    // Out of the record's floor's list when the triangle is usable; the record's triangle cleared
    // either way.
    void ClearResult(u32 boundDatabaseIdx);
    void UnregisterFromAllFloors();
    // Every record's triangle cleared; the floors' lists are left as they are.
    void ResetResults();
    // The floor of this database's record is going away: record cleared, point to be updated.
    void InvalidateForDatabase(const Database *database);

    // Finds the point's triangle in every database of its binding for a new position: from the
    // previous triangle by a ray-can-go walk when the point moved, by a search otherwise or when
    // that fails. The point moves between floor lists, and the changed flag is set when a
    // triangle changed.
    void UpdateSpatialization(const Vec3f &newPosition);
    // The same with results computed elsewhere, one per bound database.
    void ApplySpatialization(const Vec3f &newPosition, const SpatializationResult *results);
    // Results for a position, from a reference point of the same world, into this point's records
    // without touching any floor's list. Altitude mode 1 halves the ranges.
    void ComputeSpatialization(const SpatializedPoint &reference, const Vec3f &position, u32 altitudeMode,
                               float extraHeight);

    // The arrival triangle of a ray-can-go walk from the previous position and triangle, or a
    // search at the new position when the walk fails. None without a navigation mesh.
    static void UpdateTriangleWithRayCanGo(SpatializationResult &result, Database *database,
                                           const SpatializationAltitudeRange &range,
                                           const Vec3f &previousPosition,
                                           const NavTriangleRawPtr &previousTriangle,
                                           const Vec3f &newPosition);
    // The triangle under the position (its integer form when the caller has it); none when not
    // found.
    static void FindTriangleFromPos(SpatializationResult &result, Database *database,
                                    const SpatializationAltitudeRange &range, const Vec3f &position,
                                    const WorldIntegerPos *integerPosition);
    // Off the old triangle's floor's list and onto the new one's; nothing when the floor is the same.
    static void ChangeFloor(SpatializedPoint *point, const NavTriangleRawPtr &oldTriangle,
                            const NavTriangleRawPtr &newTriangle);

    const Vec3f &GetPosition() const { return m_position; }
    void SetPosition(const Vec3f &position) { m_position = position; }
    DatabaseBinding *GetDatabaseBinding() const { return m_databaseBinding.Get(); }
    u32 GetResultCount() const { return u32(m_results.GetSize()); }
    // Null before the point has a binding.
    const SpatializationResult *GetResults() const {
        return m_results.IsEmpty() ? nullptr : m_results.GetData();
    }
    const SpatializationResult &GetResult(u32 boundDatabaseIdx) const { return m_results[boundDatabaseIdx]; }
    void *GetObject() const { return m_object; }
    u32 GetObjectType() const { return m_objectType; }
    u32 GetSubIndex() const { return m_subIndex; }
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }
    bool GetNeedsUpdate() const { return m_needsUpdate; }
    void SetNeedsUpdate(bool needsUpdate) { m_needsUpdate = needsUpdate; }
    bool HasChanged() const { return m_changed; }
    void ResetChanged() { m_changed = false; }

private:
    void AllocateResults();
    // The stored result replaced by a new one, with the floor lists and the changed flag.
    void ReplaceResult(SpatializationResult &stored, const SpatializationResult &result);
    // The database at that position of the binding and the range used there.
    Database *GetBoundDatabase(u32 boundDatabaseIdx) const;

    Vec3f m_position{0.0f, 0.0f, 0.0f};
    Ptr<DatabaseBinding> m_databaseBinding;
    Array<SpatializationResult> m_results;
    void *m_object = nullptr;
    u32 m_objectType = SpatializedPointObjectType_Undefined;
    u32 m_subIndex = 0;
    float m_height = 0.0f;
    bool m_needsUpdate = true;
    bool m_changed = false;
};

} // namespace Ostra
