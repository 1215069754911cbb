#include "application/script/lua_environment.h"

#include "foundation/os/clock.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

enum : u32 { MAXIMUM_COLLECT_STEPS = 5000 };

void finish_cycle(LuaCollectorState &c) {
    c.previous_peak = c.peak;
    c.previous_lowest = c.lowest;
    c.lowest = 0x7FFFFFFF;
    c.peak = 0;
}

} // namespace

void LuaEnvironment::step_garbage_collector() {
    LuaCollectorState &c = collector;
    // The ratio of the highest to the lowest use since the last cycles measures the garbage. The
    // runtime's own figure for the lowest use does not exist in this build, so both figures are the
    // kilobytes in use.
    const i32 in_use = lua_gc(L, LUA_GCCOUNT, 0);
    if (in_use > c.peak) c.peak = in_use;
    if (in_use < c.lowest) c.lowest = in_use;

    const float base = float(c.lowest < c.previous_lowest ? c.lowest : c.previous_lowest);
    const i32 peak = c.previous_peak > c.peak ? c.previous_peak : c.peak;
    float ratio = base != 0.0f ? float(peak) / base : 0.0f;
    ratio = ratio - 1.0f - c.acceptable_garbage;

    if (ratio > c.force_full_collect_level) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        finish_cycle(c);
    } else {
        ratio = ratio / c.maximum_garbage;
        float ms = (1.0f - ratio) * c.minimum_collect_time_ms + ratio * c.maximum_collect_time_ms;
        if (ms < c.minimum_collect_time_ms) ms = c.minimum_collect_time_ms;
        if (ms > c.maximum_collect_time_ms) ms = c.maximum_collect_time_ms;
        const u64 deadline =
            os::performance_counter() + u64(double(ms) * double(os::performance_frequency()) / 1000.0);
        for (u32 pass = 0;; ++pass) {
            if (pass > 0 && (pass > MAXIMUM_COLLECT_STEPS || os::performance_counter() > deadline)) break;
            if (lua_gc(L, LUA_GCSTEP, 0)) finish_cycle(c);
        }
    }
    lua_gc(L, LUA_GCSTOP, 0);
}

} // namespace tarrowen
