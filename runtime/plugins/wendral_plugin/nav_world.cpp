#include "nav_world.h"

#include "database_geometry.h"
#include "nav_c_api_guard.h"
#include "profiler_bridge.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/plugin/navcostmapnavigationprofile.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/world/navigationprofile.h"
#include "wendralruntime/world/world.h"

namespace wendral_plugin {

namespace {
NavWorld::UpdateThread *update_thread;

#ifdef WENDRAL_DEV
const char *const SOURCE = "runtime/plugins/wendral_plugin/nav_world";
#define WENDRAL_REPORT(condition, function) report_assert(condition, "", SOURCE, __LINE__, function)
#else
#define WENDRAL_REPORT(condition, function) ((void)0)
#endif

void stop_update_thread() {
    delete update_thread; // stops and joins
    update_thread = nullptr;
    // A kick without its join must not leave the guard refusing calls for good.
    set_async_nav_update_running(false);
}
} // namespace

NavWorld::UpdateThread *nav_update_thread() {
    return update_thread;
}

namespace {
// The kit world on the kit's heap: the plug-in allocates nothing through the global operators.
Ostra::World *new_kit_world() {
    void *memory = Ostra::HeapAllocated::operator new(sizeof(Ostra::World));
    return memory ? new (memory) Ostra::World(1) : nullptr;
}

void delete_kit_world(Ostra::World *world) {
    if (!world) return;
    world->~World();
    Ostra::HeapAllocated::operator delete(world);
}
} // namespace

Ostra::Ptr<NavCostMapTraverseLogicData> new_traverse_logic_data(NavWorld *world, uint64_t user_value) {
    Ostra::Ptr<NavCostMapTraverseLogicData> data;
    data.Adopt(new NavCostMapTraverseLogicData());
    Ostra::Ptr<Ostra::GameTraverseLogicUserData> game;
    game.Adopt(new Ostra::GameTraverseLogicUserData());
    if (!data || !game) return {};
    game->SetSmartObjectCostTable(world->cost_table.Get());
    data->m_gameKitData = game;
    data->m_world = world->world;
    data->m_tagCostTable = reinterpret_cast<NavCostMapTagTraversalCostTable *>(uintptr_t(user_value));
    return data;
}

NavWorld *NavWorld::create(const float *matrix) {
    NavWorld *w = new NavWorld();
    if (!w) return nullptr;
    w->to_engine = Transform3x4::from_matrix4x4(matrix);
    w->to_nav = Transform3x4::inverse_of_matrix4x4(matrix);
    w->world = new_kit_world();
    if (!w->world) {
        delete w;
        return nullptr;
    }

    w->cost_table.Adopt(new Ostra::SmartObjectCostTable());
    w->traverse_data = new_traverse_logic_data(w, 0);
    // No part of the plug-in watches the bots' validity-interval events: the no-op observer stays.
    Ostra::Ptr<Ostra::NavigationProfile> profile;
    profile.Adopt(new NavCostMapBotNavigationProfile(nullptr));
    const Ostra::u32 id = w->world->AddNavigationProfile(profile.Get());
    w->profile_id = id == Ostra::World::RefusedProfile ? -1 : int32_t(id);

#ifdef WENDRAL_DEV
    w->collector.Adopt(new DatabaseGeometryCollector(&w->to_engine));
    if (Ostra::Database *database = w->world->GetDatabase(0))
        database->m_geometryBuildingManager.SetVisualGeometryFactory(w->collector.Get());
#endif
    return w;
}

void NavWorld::destroy(NavWorld *w) {
    if (!w) return;
    if (update_thread && update_thread->world() == w) stop_update_thread();
    delete_kit_world(w->world); // before the collector, which its database releases
    w->crowd_dispersion.Reset();
    w->traverse_data.Reset();
    w->cost_table.Reset();
    w->collector.Reset();
    delete w;
}

void NavWorld::update(float time_step) {
    world->Update(time_step);
}

int NavWorld::init_async_update() {
    if (update_thread) {
        WENDRAL_REPORT("!_update_thread", "wendral_plugin::NavWorld::init_async_update");
        stop_update_thread();
    }
    update_thread = new UpdateThread(this);
    if (update_thread && update_thread->start()) return 1;
    stop_update_thread();
    return 0;
}

void NavWorld::kick_async_update(float time_step) {
    if (!update_thread) {
        WENDRAL_REPORT("_update_thread", "wendral_plugin::NavWorld::kick_async_update");
        return;
    }
    // Set before the thread may start, so that no guarded call overlaps the update.
    set_async_nav_update_running(true);
    update_thread->kick(time_step);
    async_update_outstanding = 1;
}

void NavWorld::join_async_update() {
    if (!update_thread) {
        WENDRAL_REPORT("_update_thread", "wendral_plugin::NavWorld::join_async_update");
        return;
    }
    if (!async_update_outstanding) return; // nothing was kicked: nothing to wait for
    update_thread->join();
    async_update_outstanding = 0;
    set_async_nav_update_running(false);
}

// The kit thread that runs the loop.
class NavWorld::UpdateThread::Runner final : public Ostra::Thread {
public:
    explicit Runner(UpdateThread *owner) : Ostra::Thread(STACK_SIZE, -1), m_owner(owner) {}
    int Run() override {
        m_owner->run();
        return 0;
    }

private:
    UpdateThread *m_owner;
};

NavWorld::UpdateThread::UpdateThread(NavWorld *world) : m_world(world) {}

NavWorld::UpdateThread::~UpdateThread() {
    stop();
}

bool NavWorld::UpdateThread::start() {
    if (m_runner) return true;
    m_runner = new Runner(this);
    if (m_runner && m_runner->Start(Ostra::Thread::Running)) return true;
    if (m_runner) m_runner->Release();
    m_runner = nullptr;
    return false;
}

void NavWorld::UpdateThread::kick(float time_step) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_time_step = time_step;
        m_kicked = true;
        m_outstanding = true;
    }
    m_wake.notify_all();
}

void NavWorld::UpdateThread::join() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Nothing kicked on this thread (another world's mark), or never started: nothing to wait for.
    if (!m_outstanding || !m_runner) return;
    m_wake.wait(hold, [this] { return m_done; });
    m_done = false;
    m_outstanding = false;
}

void NavWorld::UpdateThread::stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_exit = true;
    }
    m_wake.notify_all();
    if (!m_runner) return;
    m_runner->Wait(Ostra::WaitInfinite);
    m_runner->Release();
    m_runner = nullptr;
}

void NavWorld::UpdateThread::run() {
#ifdef WENDRAL_DEV
    const ProfilerApi *profiler = profiler_bridge.GetTable();
    if (profiler && profiler->set_thread_name) profiler->set_thread_name("nav_world");
#endif
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_kicked || m_exit; });
        // A stopping thread runs no last update: its world may be on its way out.
        if (m_exit) break;
        m_kicked = false;
#ifdef WENDRAL_DEV
        if (profiler && profiler->begin_scope) profiler->begin_scope("wendral:WorldUpdateThread:update");
#endif
        m_world->update(m_time_step);
        ++m_updates_run;
        m_done = true;
#ifdef WENDRAL_DEV
        if (profiler && profiler->end_scope) profiler->end_scope();
#endif
        m_wake.notify_all();
    }
#ifdef WENDRAL_DEV
    if (profiler && profiler->clear_thread_name) profiler->clear_thread_name(nullptr);
#endif
}

} // namespace wendral_plugin
#undef WENDRAL_REPORT
