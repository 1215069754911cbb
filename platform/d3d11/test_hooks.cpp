/*
 * Keeps the process-wide hook state behind one mutex. Tests fill it through the arming functions,
 * and the layer drains it as calls are made: an armed failure counts down, the feature-level cap
 * is taken once, and scripted results are handed out in order until none is left.
 */
#include "d3d11/test_hooks.h"

#include <atomic>
#include <cstring>
#include <pthread.h>

namespace tarrowen::d3d11 {

namespace {

enum : u32 { MAX_ARMED = 16, MAX_SCRIPTED = 64, MAX_NAME = 48 };

struct ArmedFailure {
    char name[MAX_NAME];
    HRESULT result;
    u32 times;
    u32 after;
};

// Tests arm hooks on their own thread while the layer may run on others.
struct HookState {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    ArmedFailure armed[MAX_ARMED] = {};
    u32 armed_count = 0;
    D3D_FEATURE_LEVEL cap = D3D_FEATURE_LEVEL(0);
    HRESULT scripted[MAX_SCRIPTED] = {};
    u32 scripted_next = 0;
    u32 scripted_count = 0;
};

HookState hook_state;
// Whether any failure is armed: every checked call reads it, and only an armed one takes the lock.
std::atomic<bool> any_armed{false};

struct HookLock {
    HookLock() { pthread_mutex_lock(&hook_state.lock); }
    ~HookLock() { pthread_mutex_unlock(&hook_state.lock); }
};

} // namespace

// An entry keeps its slot until reset_test_hooks, even once used up. A full table or a name of 48
// characters or more is ignored silently.
void fail_calls(const char *name, HRESULT result, u32 times, u32 after) {
    HookLock lock;
    if (hook_state.armed_count == MAX_ARMED || strlen(name) >= MAX_NAME) return;
    ArmedFailure &a = hook_state.armed[hook_state.armed_count++];
    strcpy(a.name, name);
    a.result = result;
    a.times = times;
    a.after = after;
    any_armed.store(true, std::memory_order_release);
}

HRESULT armed_failure(const char *name) {
    if (!any_armed.load(std::memory_order_acquire)) return S_OK;
    HookLock lock;
    for (u32 i = 0; i < hook_state.armed_count; ++i) {
        ArmedFailure &a = hook_state.armed[i];
        // The first live entry for the name decides. With after = 2 and times = 1, two calls
        // succeed, the third fails, and later calls fall through to the next entry of that name.
        if (a.times == 0 || strcmp(a.name, name) != 0) continue;
        if (a.after > 0) {
            --a.after;
            return S_OK;
        }
        --a.times;
        return a.result;
    }
    return S_OK;
}

void cap_next_feature_level(D3D_FEATURE_LEVEL level) {
    HookLock lock;
    hook_state.cap = level;
}

// Reading clears the cap, so it applies to one device.
D3D_FEATURE_LEVEL take_feature_level_cap() {
    HookLock lock;
    const D3D_FEATURE_LEVEL cap = hook_state.cap;
    hook_state.cap = D3D_FEATURE_LEVEL(0);
    return cap;
}

void script_present_results(const HRESULT *results, u32 count) {
    HookLock lock;
    if (count > MAX_SCRIPTED) count = MAX_SCRIPTED;
    memcpy(hook_state.scripted, results, count * sizeof(HRESULT));
    hook_state.scripted_next = 0;
    hook_state.scripted_count = count;
}

// Returns false once the script has run out, and result is then left untouched.
bool next_scripted_present(HRESULT &result) {
    HookLock lock;
    if (hook_state.scripted_next >= hook_state.scripted_count) return false;
    result = hook_state.scripted[hook_state.scripted_next++];
    return true;
}

void reset_test_hooks() {
    HookLock lock;
    hook_state.armed_count = 0;
    any_armed.store(false, std::memory_order_release);
    hook_state.cap = D3D_FEATURE_LEVEL(0);
    hook_state.scripted_next = hook_state.scripted_count = 0;
}

const char *context_call_name(ContextCall call) {
    // Built from the same macro list as ContextCall, so a call's value is its index; COUNT and
    // beyond give an empty string.
    static const char *const names[] = {
#define ULM_D3D11_CALL_NAME(name) #name,
        ULM_D3D11_CONTEXT_CALLS(ULM_D3D11_CALL_NAME)
#undef ULM_D3D11_CALL_NAME
    };
    return u32(call) < u32(ContextCall::COUNT) ? names[u32(call)] : "";
}

} // namespace tarrowen::d3d11
