// The plug-in's navigation world: one kit world with one database, placed in the engine's space
// by a transform, with the smart-object cost table and navigation profile its bots use, its
// crowd-dispersion registry and, in the development build, the collector that turns the database
// into triangles a script can draw. Its update runs on the main thread or on the plug-in's one
// update thread, which the main thread kicks and joins each frame.
#pragma once

#include "wendralgamekit/gamekitcrowddispersionregistry.h"
#include "wendralgamekit/gamekitsmartobjectcosttable.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/plugin/transform3x4.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Ostra {
class World;
}

namespace wendral_plugin {

class DatabaseGeometryCollector;

// Engine positions, directions and velocities cross the C API as three floats.
inline Ostra::Vec3f vec(const float *p) {
    return Ostra::Vec3f{p[0], p[1], p[2]};
}
inline void store(const Ostra::Vec3f &v, float *out) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

struct NavWorld : Ostra::HeapAllocated {
    Transform3x4 to_engine; // navigation to engine
    Transform3x4 to_nav;    // engine to navigation
    Ostra::World *world = nullptr;
    int32_t profile_id = -1;
    Ostra::Ptr<Ostra::SmartObjectCostTable> cost_table;
    Ostra::Ptr<Ostra::CrowdDispersionRegistry> crowd_dispersion;
    uint8_t async_update_outstanding = 0;
    // The profile's traverse-logic data: the cost table's rules and this world's cost maps.
    Ostra::Ptr<NavCostMapTraverseLogicData> traverse_data;
    Ostra::Ptr<DatabaseGeometryCollector> collector; // development build only

    // matrix: the row-major 4x4 navigation-to-engine matrix.
    static NavWorld *create(const float *matrix);
    // Stops the update thread when it updates this world, then releases everything.
    static void destroy(NavWorld *world);

    void update(float time_step);
    // 1 when the update thread runs for this world.
    int init_async_update();
    void kick_async_update(float time_step);
    void join_async_update();

    class UpdateThread;
};

// The plug-in's one update thread. Construction does not start it, so that what happens between
// the kicks and the start is up to the caller (and to the tests).
class NavWorld::UpdateThread : public Ostra::HeapAllocated {
public:
    static constexpr uint32_t STACK_SIZE = 131072;

    explicit UpdateThread(NavWorld *world);
    ~UpdateThread(); // stops and joins
    UpdateThread(const UpdateThread &) = delete;
    UpdateThread &operator=(const UpdateThread &) = delete;

    bool start();
    // Hands the time step over and wakes the thread; a later kick before the thread takes the
    // work replaces the time step.
    void kick(float time_step);
    // Waits until the update of the last kick is done; returns at once when it was joined already.
    void join();
    // Ends the loop without a further update and waits for the thread's end.
    void stop();

    NavWorld *world() const { return m_world; }
    // Read after a join.
    uint32_t updates_run() const { return m_updates_run; }
    float time_step() const { return m_time_step; }

private:
    class Runner;
    void run();

    NavWorld *m_world;
    Runner *m_runner = nullptr;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_kicked = false;
    bool m_outstanding = false; // kicked and not yet joined
    bool m_exit = false;
    float m_time_step = 0.016f;
    uint32_t m_updates_run = 0;
};

// New traverse-logic data on the world's smart-object cost table; the user value is the address of
// the tag cost table that prices the cost maps' tags (0: none). Null when out of memory.
Ostra::Ptr<NavCostMapTraverseLogicData> new_traverse_logic_data(NavWorld *world, uint64_t user_value);

// The plug-in's update thread, null when none runs.
NavWorld::UpdateThread *nav_update_thread();

} // namespace wendral_plugin
