/*
 * Gives the engine its handle on a navigation world: creating and updating it, setting smart
 * object costs and queue budgets, adding nav data and drawing debug output. Most of it forwards to
 * the world and the objects it holds, with the guard in front of calls that must not run beside
 * the update. Worlds and nav data are entered in the handle registry when made and taken out
 * before they are destroyed or removed. The debug parts do their work only in the development
 * build and otherwise do nothing or return 0 or false.
 */
#include "navworld_api.h"

#include "database_geometry.h"
#include "engine_apis.h"
#include "handle_registry.h"
#include "nav_c_api_guard.h"
#include "nav_tag_data.h"
#include "nav_world.h"
#include "navdata_image.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/querysystem/queryqueuearray.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wendral_plugin::navworld_api {

namespace {
// The first queue array's dynamic-navmesh and path-finder queues.
constexpr Ostra::u32 DYNAMIC_NAVMESH_QUEUE = 2;
constexpr Ostra::u32 PATHFINDER_QUEUE = 1;

#define GUARD(name) WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::navworld_api::" name)

// Development build only: the release build carries no texts.
void log_warning(const char *text) {
#ifdef WENDRAL_DEV
    // The engine may supply no logging table, or one without a warning function; the text is then
    // dropped.
    const LoggingApi *logging = engine_apis.logging;
    if (logging && logging->warning) logging->warning("Wendral", text);
#else
    (void)text;
#endif
}

// Both budget setters end here. A world without queue arrays, or whose first array is too short
// for the index, is left unchanged and the caller is not told.
void set_queue_budget(NavWorld *world, Ostra::u32 queue, float seconds) {
    Ostra::World::QueryQueueArrayList &arrays = world->world->GetQueryQueueArrays();
    if (arrays.IsEmpty() || !arrays[0] || queue >= arrays[0]->GetQueueCount()) return;
    // Callers give seconds and the queue takes milliseconds: 0.002 becomes 2.
    arrays[0]->GetQueue(queue)->SetBudgetMs(seconds * 1000.0f);
}

#ifdef WENDRAL_DEV
Ostra::Vec3f to_nav(const NavWorld *world, const float *p) {
    return world->to_nav.transform_point(Ostra::Vec3f{p[0], p[1], p[2]});
}

// Alpha, red, green, blue as floats to bytes, truncated.
Ostra::VisualColor to_colour(const float *argb) {
    // Alpha comes first in the input but last in the constructor, hence index 0 at the end.
    return Ostra::VisualColor(colour_channel(argb[1]), colour_channel(argb[2]), colour_channel(argb[3]),
                              colour_channel(argb[0]));
}

// A world without a collector has no tiles to offer, so callers get null and treat it as an empty
// tile.
const DatabaseGeometry *tile_of(NavWorld *world, uint32_t tile) {
    return world->collector ? world->collector->tile(tile) : nullptr;
}
#endif
} // namespace

NavWorld *create(const float *matrix) {
    NavWorld *world = NavWorld::create(matrix);
    register_handle(world, HandleType::World);
    return world;
}

void destroy(NavWorld *world) {
    // Must precede the destroy call, so the registry does not go on listing a world whose memory
    // is gone.
    release_handle(world); // its bots and nav data go with its database
    NavWorld::destroy(world);
}

void update(NavWorld *world, float time_step) {
    // The update and its asynchronous variants are forwarded without the guard, unlike the cost
    // and nav data calls further down.
    world->update(time_step);
}

int init_async_update(NavWorld *world) {
    return world->init_async_update();
}

void kick_async_update(NavWorld *world, float time_step) {
    world->kick_async_update(time_step);
}

void join_async_update(NavWorld *world) {
    world->join_async_update();
}

void set_smartobject_cost_multiplier(NavWorld *world, int32_t id, float multiplier) {
    if (GUARD("set_smartobject_cost_multiplier")) return;
    // Ids are signed in the C API and unsigned in the cost table. The cast wraps, so -1 becomes
    // 4294967295; all four smart object functions convert alike and therefore reach the same entry
    // for the same id.
    world->cost_table->SetCost(uint32_t(id), multiplier);
}

void unset_smartobject(NavWorld *world, int32_t id) {
    if (GUARD("unset_smartobject")) return;
    world->cost_table->Unset(uint32_t(id));
}

void allow_smartobject(NavWorld *world, int32_t id) {
    if (GUARD("allow_smartobject")) return;
    world->cost_table->Allow(uint32_t(id));
}

void forbid_smartobject(NavWorld *world, int32_t id) {
    if (GUARD("forbid_smartobject")) return;
    world->cost_table->Forbid(uint32_t(id));
}

void enable_crowd_dispersion(NavWorld *world) {
    // The two registration functions below need this registry and return null or 0 until it
    // exists. Calling this again puts a new registry in place of the old one, without the earlier
    // registrations.
    world->crowd_dispersion.Adopt(new Ostra::CrowdDispersionRegistry());
}

void *register_tagvolume_for_crowd_dispersion(NavWorld *world, Ostra::TagVolume *volume, float a, int32_t b,
                                              float c) {
    if (GUARD("register_tagvolume_for_crowd_dispersion")) return nullptr;
    if (!world->crowd_dispersion) return nullptr;
    // The registry's number is returned in the shape of a pointer. It is an opaque value and must
    // not be dereferenced; a number of 0 reaches the caller as null.
    return reinterpret_cast<void *>(
        uintptr_t(world->crowd_dispersion->RegisterTagVolume(volume, a, uint32_t(b), c)));
}

int register_all_navgraphedges_for_crowd_dispersion(NavWorld *world, Ostra::NavData *navdata, int32_t a,
                                                    float b) {
    if (GUARD("register_all_navgraphedges_for_crowd_dispersion")) return 0;
    if (!world->crowd_dispersion) return 0;
    world->crowd_dispersion->RegisterNavGraphEdges(navdata, uint32_t(a), b);
    // 1 says that a registry was there and the call was made, not how many edges were registered.
    return 1;
}

void init_visual_debug_server(NavWorld *world, int32_t port) {
#ifdef WENDRAL_DEV
    Ostra::VisualDebugServerConfig config;
    config.mode = Ostra::VisualDebugServerConfig::Mode_Network;
    config.serverPort = Ostra::u32(port);
    config.broadcastPort = 4887;
    // Loopback unless the developer asks for another interface.
    if (const char *address = std::getenv("WENDRAL_VISUAL_DEBUG_ADDRESS"); address && *address)
        config.bindAddress = address;
    // A failed start is only logged. The function returns nothing, so the caller carries on
    // without a server.
    if (!world->world->StartVisualDebug(config)) log_warning("The visual debug server could not be started");
#else
    (void)world;
    (void)port;
    // Static, so at most one warning is given in a run of the program, however many worlds ask for
    // a server.
    static bool warned = false;
    if (!warned && engine_apis.logging && engine_apis.logging->warning)
        engine_apis.logging->warning("Wendral",
                                     "The visual debug server is a development feature: nothing was started");
    warned = true;
#endif
}

Ostra::NavData *add_navdata(NavWorld *world, const char *name) {
    if (GUARD("add_navdata")) return nullptr;
    const ResourceManagerApi *resources = engine_apis.resources;
    // The null tests come before can_get uses the table and the name. Asking can_get first turns a
    // resource that is not loaded into a warning and a null result.
    if (!name || !resources || !resources->can_get("navdata", name)) {
        log_warning("NavData resource not loaded");
        // The name goes out as a second message, which spares building a combined text.
        if (name) log_warning(name);
        return nullptr;
    }
    const void *resource = resources->get("navdata", name);
    if (!resource) return nullptr;
    Ostra::Ptr<Ostra::NavData> navdata;
    // The local pointer owns the first reference, so every early return below drops the nav data
    // without an explicit delete.
    navdata.Adopt(new Ostra::NavData());
    // Read through a bounded file: the nav data keeps its own copy, so the resource may go.
    NavDataImageFile image(resource);
    if (!navdata) return nullptr;
    if (!navdata->Load(&image)) {
        char text[400];
        // The load error is read while the nav data still exists. A long name or error is cut to
        // 399 characters and the terminating zero.
        snprintf(text, sizeof text, "Could not add the nav data %s to the world: %s", name,
                 navdata->GetLoadError());
        log_error(text);
        return nullptr;
    }
    // Init ties the nav data to database 0 and must succeed before the add is tried; failure of
    // either ends in the same message.
    if (!navdata->Init(world->world->GetDatabase(0)) || !navdata->AddToDatabaseImmediate()) {
        // The nav data may already be tied to the database when a step fails. It is then taken out
        // again before the local reference goes, so that no half-added data stays behind.
        if (navdata->GetDatabase()) navdata->RemoveFromDatabaseImmediate();
        char text[400];
        snprintf(text, sizeof text, "Could not add the nav data %s to the world: its database refused it",
                 name);
        log_error(text);
        return nullptr;
    }
    // Registered with the world as its owner, so the entry goes when the world's handle is
    // released.
    register_handle(navdata.Get(), HandleType::NavData, world);
    return navdata.Get(); // the database keeps the only reference
}

bool remove_navdata(Ostra::NavData *navdata) {
    if (GUARD("remove_navdata")) return false;
    if (!navdata) return false;
    // The entry is released first because the database holds the reference that keeps the nav data
    // alive, and removal may free it. The pointer must not be used after this call.
    release_handle(navdata);
    return navdata->RemoveFromDatabaseImmediate();
}

void set_dynamicnavmesh_budget(NavWorld *world, float seconds) {
    set_queue_budget(world, DYNAMIC_NAVMESH_QUEUE, seconds);
}

void set_pathfinder_budget(NavWorld *world, float seconds) {
    set_queue_budget(world, PATHFINDER_QUEUE, seconds);
}

void set_visual_debug_camera_transform(NavWorld *world, const float *position, const float *target,
                                       const float *up) {
#ifdef WENDRAL_DEV
    Ostra::VisualDebugServer *server = world->world->GetVisualDebugServer();
    // Having no server, or one with no viewer connected, is normal here and not an error.
    if (!server || !server->IsConnected()) return;
    server->SendGameCamera(to_nav(world, position), to_nav(world, target), to_nav(world, up), 70.0f);
#else
    (void)world;
    (void)position;
    (void)target;
    (void)up;
#endif
}

void debug_draw_callback_a(NavWorld *world, const char *list, const char *group, const float *from,
                           const float *to, const float *colour) {
#ifdef WENDRAL_DEV
    // The name and group are set before the line is pushed, and Commit closes the list. The end
    // points are engine positions and are converted on the way in.
    Ostra::DisplayListScope scope(world->world->GetDisplayListManager(), true);
    scope.SetNameAndGroup(list, group);
    scope.PushLine(to_nav(world, from), to_nav(world, to), to_colour(colour), 1.0f);
    scope.Commit();
#else
    (void)world, (void)list, (void)group, (void)from, (void)to, (void)colour;
#endif
}

void debug_draw_callback_b(NavWorld *world, const char *list, const char *group, const char *text,
                           const float *position, const float *colour) {
#ifdef WENDRAL_DEV
    Ostra::DisplayListScope scope(world->world->GetDisplayListManager(), true);
    scope.SetNameAndGroup(list, group);
    // The text is placed at one converted point; otherwise the steps match those of the line
    // version above.
    scope.PushText(to_nav(world, position), to_colour(colour), text);
    scope.Commit();
#else
    (void)world, (void)list, (void)group, (void)text, (void)position, (void)colour;
#endif
}

void build_database_visual_representation(NavWorld *world) {
#ifdef WENDRAL_DEV
    // The database pointer is checked, so a world without one is skipped.
    if (Ostra::Database *database = world->world->GetDatabase(0))
        database->m_geometryBuildingManager.BuildGeometry(true);
#else
    (void)world;
#endif
}

uint32_t database_tile_count(NavWorld *world) {
#ifdef WENDRAL_DEV
    // The first of three calls for walking the geometry: take the tile count, then each tile's
    // triangle count, then each triangle by index. Without a collector the count is 0 and such a
    // loop ends at once.
    return world->collector ? world->collector->tile_count() : 0;
#else
    (void)world;
    return 0;
#endif
}

uint32_t database_tile_triangle_count(NavWorld *world, uint32_t tile) {
#ifdef WENDRAL_DEV
    const DatabaseGeometry *geometry = tile_of(world, tile);
    // An unknown tile counts as empty rather than as an error.
    return geometry ? uint32_t(geometry->triangles.GetSize()) : 0;
#else
    (void)world, (void)tile;
    return 0;
#endif
}

bool database_triangle(NavWorld *world, uint32_t tile, uint32_t triangle, float *a, float *b, float *c,
                       float *colour) {
#ifdef WENDRAL_DEV
    const DatabaseGeometry *geometry = tile_of(world, tile);
    // Both indices are checked before anything is written, so the outputs keep their old contents
    // when the result is false.
    if (!geometry || triangle >= geometry->triangles.GetSize()) return false;
    const GeometryTriangle &t = geometry->triangles[triangle];
    // The nine corner floats lie in a row: 0 to 2 go to a, 3 to 5 to b and 6 to 8 to c, 12 bytes
    // each. The colour is four floats, 16 bytes, so the caller's array must have room for four.
    std::memcpy(a, t.corners, 12);
    std::memcpy(b, t.corners + 3, 12);
    std::memcpy(c, t.corners + 6, 12);
    std::memcpy(colour, t.colour, 16);
    return true;
#else
    (void)world, (void)tile, (void)triangle, (void)a, (void)b, (void)c, (void)colour;
    return false;
#endif
}

} // namespace wendral_plugin::navworld_api
#undef GUARD
