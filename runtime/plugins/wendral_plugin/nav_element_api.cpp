/*
 * Creates, places and destroys the elements scripts add to a navigation world: smart object
 * intervals, tag volumes, box and cylinder obstacles, and navigation graphs. Positions come in
 * engine space and pass through the world's to_nav on the way in, and interval positions pass
 * through to_engine on the way out. Each create function registers its object as a handle and each
 * destroy function releases that handle before it lets the object go. Functions that add, remove
 * or destroy world elements first ask the update guard and do nothing when refused.
 */
#include "nav_element_api.h"

#include "handle_registry.h"
#include "nav_c_api_guard.h"
#include "nav_world.h"

#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

namespace wendral_plugin {

namespace {
// The plug-in world an obstacle was made for.
const NavWorld &world_of(const Ostra::WorldElement &element) {
    // Valid only for boxes and cylinders, whose create functions store the world as user data; tag
    // volumes get none here. The pointer is followed without a test.
    return *static_cast<const NavWorld *>(element.GetUserData());
}

// Both arguments must be string literals, as they are joined at compile time: "navgraph_api" and
// "create" give "wendral_plugin::navgraph_api::create". The line reported is that of the guarded
// function.
#define GUARD(family, name) WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::" family "::" name)
} // namespace

namespace navsmartobjectinterval_api {

NavSmartObjectInterval *create(NavWorld *world) {
    auto *interval = new NavSmartObjectInterval();
    if (interval) interval->world = world;
    register_handle(interval, HandleType::SmartObjectInterval);
    return interval;
}

void destroy(NavSmartObjectInterval *interval) {
    // The address has to be marked released while it still belongs to this object; after the
    // delete the allocator may hand it to another one.
    release_handle(interval);
    delete interval;
}

bool entrance_position(NavSmartObjectInterval *interval, float *position) {
    // The position is written whatever the result: false means that the interval does not start at
    // the bot, not that the call failed.
    store(interval->world->to_engine.transform_point(interval->interval.m_entrance), position);
    return interval->interval.m_startsAtBot != 0;
}

bool exit_position(NavSmartObjectInterval *interval, float *position) {
    store(interval->world->to_engine.transform_point(interval->interval.m_exit), position);
    return interval->interval.m_endsAtPathEnd != 0;
}

int32_t smartobject_id(NavSmartObjectInterval *interval) {
    // Word 1 of the navtag is the smart object id, the same word can_traverse_smartobject looks up
    // in the world's cost table.
    return int32_t(interval->interval.m_navTag.m_words[1]);
}

bool can_traverse_smartobject(NavSmartObjectInterval *interval) {
    return interval->world->cost_table->GetCost(interval->interval.m_navTag.m_words[1], nullptr);
}

} // namespace navsmartobjectinterval_api

namespace navtagvolume_api {

Ostra::TagVolume *create(NavWorld *world, const float *points, uint32_t count, float bottom, float top,
                         const NavTagData *navtag) {
    Ostra::TagVolumeInitConfig config;
    config.m_world = world->world;
    Ostra::Array<Ostra::Vec2f> contour;
    for (uint32_t i = 0; i < count; ++i) {
        // Each point is three floats, so points must hold 3 * count of them; point 2 starts at
        // float 6. The full point is transformed, but only its x and y make the contour.
        const Ostra::Vec3f p = world->to_nav.transform_point(vec(points + 3 * i));
        contour.PushBack(Ostra::Vec2f{p.x, p.y});
    }
    config.SetPoints(contour.GetData(), uint32_t(contour.GetSize()));
    to_kit_navtag(navtag, config.m_navTag);
    // Heights through the height row alone: the height coefficient and the translation.
    config.m_altitudeMin = bottom * world->to_nav.r2.z + world->to_nav.t.z;
    // With a height coefficient of 1 and a translation of 5, a top of 3 becomes 8.
    config.m_altitudeMax = top * world->to_nav.r2.z + world->to_nav.t.z;
    auto *volume = new Ostra::TagVolume();
    // The handle is registered only after Init succeeds, so a failed volume is let go here and
    // never becomes known to scripts.
    if (volume && !volume->Init(config)) {
        volume->Release();
        return nullptr;
    }
    register_handle(volume, HandleType::TagVolume);
    return volume;
}

void destroy(Ostra::TagVolume *volume) {
    // The guard stands before the handle is released: a refused destroy leaves the volume and its
    // handle live, and the script can call again after the update.
    if (GUARD("navtagvolume_api", "destroy")) return;
    release_handle(volume);
    volume->RemoveFromWorld();
    volume->Release();
}

void add_to_world(Ostra::TagVolume *volume) {
    if (GUARD("navtagvolume_api", "add_to_world")) return;
    volume->AddToWorld();
}

void remove_from_world(Ostra::TagVolume *volume, NavWorld *) {
    if (GUARD("navtagvolume_api", "remove_from_world")) return;
    // The volume got its world from the config in create, so the world argument is not needed.
    volume->RemoveFromWorld();
}

void navtag(NavTagData *out, Ostra::TagVolume *volume) {
    *out = from_kit_navtag(volume->m_navTag);
}

} // namespace navtagvolume_api

namespace navobstacle_api {

// a becomes the position, b the local centre and c the local half extents.
Ostra::BoxObstacle *create_box_obstacle(NavWorld *world, const float *a, const float *b, const float *c,
                                        const NavTagData *navtag) {
    Ostra::BoxObstacleInitConfig config;
    config.m_world = world->world;
    to_kit_navtag(navtag, config.m_navTag);
    config.m_localCenter = world->to_nav.transform_point(vec(b));
    config.m_localHalfExtents = world->to_nav.transform_point(vec(c));
    config.m_position = world->to_nav.transform_point(vec(a));
    auto *box = new Ostra::BoxObstacle(config);
    // The setters below find their transform through this pointer, so it must be in place before
    // the box is handed out.
    if (box) box->SetUserData(world);
    register_handle(box, HandleType::BoxObstacle);
    return box;
}

void destroy_box_obstacle(Ostra::BoxObstacle *box) {
    if (GUARD("navobstacle_api", "destroy_box_obstacle")) return;
    release_handle(box);
    box->RemoveFromWorld();
    box->Release();
}

void add_box_to_world(Ostra::BoxObstacle *box) {
    if (GUARD("navobstacle_api", "add_box_to_world")) return;
    box->AddToWorld();
}

void remove_box_from_world(Ostra::BoxObstacle *box, NavWorld *) {
    if (GUARD("navobstacle_api", "remove_box_from_world")) return;
    box->RemoveFromWorld();
}

void set_box_does_trigger_tagvolume(Ostra::BoxObstacle *box, bool trigger) {
    box->SetDoesTriggerTagVolume(trigger);
}

void set_box_rotation_mode_around_yaw_only(Ostra::BoxObstacle *box, bool yaw_only) {
    box->SetRotationModeAroundYawOnly(yaw_only);
}

void set_box_transform(Ostra::BoxObstacle *box, const float *matrix) {
    Transform3x4 placed;
    // The matrix places the box in engine space, so it is combined with to_nav first, and the rows
    // of the product become the axes and translation of the box.
    world_of(*box).to_nav.multiply(placed, Transform3x4::from_matrix4x4(matrix));
    Ostra::Transform transform;
    transform.m_axes[0] = placed.r0;
    transform.m_axes[1] = placed.r1;
    transform.m_axes[2] = placed.r2;
    transform.m_translation = placed.t;
    box->SetTransform(transform);
}

void set_box_linear_velocity(Ostra::BoxObstacle *box, const float *velocity) {
    // A velocity has no place in space, so it is transformed as a direction, not as a point.
    box->SetLinearVelocity(world_of(*box).to_nav.transform_direction(vec(velocity)));
}

void set_box_angular_velocity(Ostra::BoxObstacle *box, const float *velocity) {
    box->SetAngularVelocity(world_of(*box).to_nav.transform_direction(vec(velocity)));
}

Ostra::CylinderObstacle *create_cylinder_obstacle(NavWorld *world, const float *position, float a, float b,
                                                  const NavTagData *navtag) {
    Ostra::CylinderObstacleInitConfig config;
    config.m_world = world->world;
    to_kit_navtag(navtag, config.m_navTag);
    config.m_position = world->to_nav.transform_point(vec(position));
    // The height comes before the radius in the arguments: a of 2 and b of 0.5 make a cylinder 2
    // high with a radius of 0.5.
    config.m_radius = b;
    config.m_height = a;
    auto *cylinder = new Ostra::CylinderObstacle(config);
    if (cylinder) cylinder->SetUserData(world);
    register_handle(cylinder, HandleType::CylinderObstacle);
    return cylinder;
}

void destroy_cylinder_obstacle(Ostra::CylinderObstacle *cylinder) {
    if (GUARD("navobstacle_api", "destroy_cylinder_obstacle")) return;
    // Same order as for the other elements: guard, handle, removal from the world, and Release
    // last, since the object must not be touched after it.
    release_handle(cylinder);
    cylinder->RemoveFromWorld();
    cylinder->Release();
}

void add_cylinder_to_world(Ostra::CylinderObstacle *cylinder) {
    if (GUARD("navobstacle_api", "add_cylinder_to_world")) return;
    cylinder->AddToWorld();
}

void remove_cylinder_from_world(Ostra::CylinderObstacle *cylinder, NavWorld *) {
    if (GUARD("navobstacle_api", "remove_cylinder_from_world")) return;
    cylinder->RemoveFromWorld();
}

void set_cylinder_does_trigger_tagvolume(Ostra::CylinderObstacle *cylinder, bool trigger) {
    cylinder->SetDoesTriggerTagVolume(trigger);
}

void set_cylinder_position(Ostra::CylinderObstacle *cylinder, const float *position) {
    cylinder->SetPosition(world_of(*cylinder).to_nav.transform_point(vec(position)));
}

void set_cylinder_velocity(Ostra::CylinderObstacle *cylinder, const float *velocity) {
    cylinder->SetVelocity(world_of(*cylinder).to_nav.transform_direction(vec(velocity)));
}

} // namespace navobstacle_api

namespace navgraph_api {

Ostra::NavData *create(NavWorld *world, bool bidirectional, const float *points, uint32_t count,
                       const NavTagData *navtag) {
    if (GUARD("navgraph_api", "create")) return nullptr;
    Ostra::DynamicNavTag kit; // the builder keeps its address until the build
    Ostra::NavGraphBlobBuilder builder;
    // The tag index the edges get when the caller passes no navtag.
    uint32_t tag = 0;
    if (navtag) {
        to_kit_navtag(navtag, kit);
        tag = builder.AddNavTag(kit); // Invalid for an exclusive tag, which graphs refuse
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t vertex = builder.AddVertex(world->to_nav.transform_point(vec(points + 3 * i)));
        // The first vertex has nothing before it to join. Three points thus give two edges, first
        // to second and second to third, and a single point gives none. Without bidirectional the
        // edges run only in the order of the points.
        if (i == 0) continue;
        if (bidirectional)
            builder.AddBidirectionalEdge(vertex - 1, vertex, tag);
        else
            builder.AddEdge(vertex - 1, vertex, tag);
    }
    auto *graph = new Ostra::NavData();
    // AddNavGraph runs only if Init succeeded. A failure of either lets the graph go before any
    // handle exists for it.
    if (graph && (!graph->Init(world->world->GetDatabase(0)) || !graph->AddNavGraph(builder))) {
        graph->Release();
        return nullptr;
    }
    register_handle(graph, HandleType::NavData);
    return graph;
}

void destroy(Ostra::NavData *graph) {
    if (GUARD("navgraph_api", "destroy")) return;
    release_handle(graph);
    // A graph that was never added, or was already removed, skips the removal and is just
    // released.
    if (is_in_database(graph)) graph->RemoveFromDatabaseImmediate();
    graph->Release();
}

bool add_to_database(Ostra::NavData *graph) {
    // A refused call gives the same false as a failed one, so the result alone does not tell them
    // apart.
    if (GUARD("navgraph_api", "add_to_database")) return false;
    return graph->AddToDatabaseImmediate();
}

bool remove_from_database(Ostra::NavData *graph, void *) {
    if (GUARD("navgraph_api", "remove_from_database")) return false;
    return graph->RemoveFromDatabaseImmediate();
}

bool is_in_database(Ostra::NavData *graph) {
    // A graph whose removal is requested or under way still counts as being in the database, so
    // destroy takes it out at once instead of releasing it halfway.
    const int32_t status = graph->GetStatus();
    return status == Ostra::NavDataStatus_InDatabase || status == Ostra::NavDataStatus_RemoveRequested ||
           status == Ostra::NavDataStatus_BeingRemoved;
}

} // namespace navgraph_api

} // namespace wendral_plugin
#undef GUARD
