/*
 * Holds the process-wide profiler pointer; the release store in Install pairs with the acquire
 * load in Get, so a thread that sees a hook sees it fully built.
 */
#include "wendralruntime/querysystem/queryprofilinghook.h"

#include <atomic>

namespace Ostra {

namespace {
std::atomic<QueryProfilingHook *> g_hook{nullptr};
} // namespace

QueryProfilingHook *QueryProfilingHook::Get() {
    return g_hook.load(std::memory_order_acquire);
}

void QueryProfilingHook::Install(QueryProfilingHook *hook) {
    g_hook.store(hook, std::memory_order_release);
}

} // namespace Ostra
