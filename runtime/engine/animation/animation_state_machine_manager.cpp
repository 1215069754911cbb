/*
 * Creates, lists and destroys animation state machines, and runs their update in three passes.
 * Runs of machines first do their parallel phase as pool jobs, or in a plain loop without a pool;
 * once the last job has finished, the calling thread runs the serial phases and then appends the
 * output events to one stream. Jobs point straight into `machines` and no lock guards it, so
 * nothing may create or destroy a machine while an update is running.
 */
#include "engine/animation/animation_state_machine_manager.h"

#include "engine/animation/animation_event_stream.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>

namespace tarrowen {

namespace {

const u64 HEAP_RESERVE = 0x40000000;

// A run of machines for one job: a machine's parallel update is about 100 ns, too little to pay
// for a queue entry of its own.
struct StateMachineJob {
    // Points into the manager's own list; growing or shrinking that list while the job is out
    // would pull it away.
    AnimationStateMachine *const *machines;
    u32 count;
    float dt;
    u32 done; // 0 while queued or running; set once the machines' results may be read
};

// At least this many machines a job, and about four jobs a thread (the caller helps).
const u32 MIN_MACHINES_PER_JOB = 8, JOBS_PER_THREAD = 4;

void update_job(void *argument) {
    StateMachineJob &job = *static_cast<StateMachineJob *>(argument);
    for (u32 i = 0; i < job.count; ++i)
        job.machines[i]->update_parallel(job.dt);
    // Stored last and with release order, so a thread that sees the flag with acquire order also
    // sees what the machines wrote.
    std::atomic_ref<u32>(job.done).store(1, std::memory_order_release);
}

} // namespace

// `allocator` draws on `heap` and both arrays draw on `allocator`. Members are initialised in
// declaration order, so the header must keep declaring them in this sequence.
AnimationStateMachineManager::AnimationStateMachineManager(ResourceManager *resource_manager,
                                                           const AnimationStateMachineHooks &hooks)
    : heap("animation_blenders_heap", memory_globals::page_allocator(), 1, HEAP_RESERVE, 0),
      allocator("animation_blenders", heap), resource_manager(resource_manager), machines(allocator),
      events(allocator), hooks(hooks) {}

// The machines are their owners' to destroy; the arrays go before the allocators they live on.
AnimationStateMachineManager::~AnimationStateMachineManager() = default;

AnimationStateMachine *AnimationStateMachineManager::create(const AnimationStateMachineResource &resource,
                                                            IdString64 resource_name,
                                                            AnimationBlender &blender, void *unit,
                                                            SceneGraph &scene_graph, const void *bones,
                                                            IdString64 bones_name) {
    if (!AnimationStateMachine::bone_weights_fit(resource, bones)) {
        logging::log_error("Animation",
                           temp_printf("State machine `%s` has bone weights for fewer bones than `%s`",
                                       resource_name.to_string(), bones_name.to_string()));
        return nullptr;
    }
    // The first `allocator` provides the object's memory and the second goes to its constructor;
    // `destroy` has to release the object through the same one.
    AnimationStateMachine *m =
        make_new<AnimationStateMachine>(allocator, allocator, *resource_manager, resource, resource_name,
                                        blender, unit, &scene_graph, bones, hooks, bones_name);
    machines.push_back(m);
    return m;
}

// A pointer that is not in the list, null included, matches nothing and is left alone.
void AnimationStateMachineManager::destroy(AnimationStateMachine *machine) {
    for (u32 i = 0; i < machines.size(); ++i) {
        if (machines[i] != machine) continue;
        make_delete(allocator, machine);
        // Shifting keeps the order of serial phases and events: removing B from A, B, C, D leaves
        // A, C, D, where swapping in the last would give A, D, C.
        for (u32 k = i + 1; k < machines.size(); ++k)
            machines[k - 1] = machines[k];
        machines.pop_back();
        return;
    }
}

void AnimationStateMachineManager::update(ThreadPool *pool, float dt) {
    const u32 n = machines.size();
    if (n == 0) return;
    if (pool) {
        // With 100 machines and 3 workers, `wanted` is 16 and `per_job` rounds up to 7, which the
        // minimum raises to 8. That makes 13 jobs, the last one holding the 4 machines left over.
        const u32 wanted = JOBS_PER_THREAD * (pool->worker_count() + 1);
        u32 per_job = (n + wanted - 1) / wanted;
        if (per_job < MIN_MACHINES_PER_JOB) per_job = MIN_MACHINES_PER_JOB;
        const u32 count = (n + per_job - 1) / per_job;
        Array<StateMachineJob> jobs(allocator);
        Array<JobEntry> entries(allocator);
        // Sized before the loop because the entries keep addresses of `jobs` elements, which a
        // later resize could move.
        jobs.resize(count);
        entries.resize(count);
        for (u32 i = 0; i < count; ++i) {
            const u32 first = i * per_job;
            jobs[i].machines = machines.data() + first;
            jobs[i].count = n - first < per_job ? n - first : per_job;
            jobs[i].dt = dt;
            // Cleared before the push, since a worker may finish the job and set the flag as soon
            // as it is queued.
            std::atomic_ref<u32>(jobs[i].done).exchange(0);
            entries[i] = {update_job, &jobs[i], "AnimationStateMachine::update_job"};
        }
        pool->push_jobs(entries.data(), count, JOB_QUEUE_WORKER);
        // Both arrays are locals the workers read, so this scope may not end before the last flag
        // is set.
        for (StateMachineJob &job : jobs)
            pool->wait_for_flag(&job.done);
    } else {
        for (AnimationStateMachine *m : machines)
            m->update_parallel(dt);
    }
    for (AnimationStateMachine *m : machines)
        m->update_serial(dt);
    for (AnimationStateMachine *m : machines)
        animation_event_stream::append_bytes(events, m->output_events);
}

} // namespace tarrowen
