/*
 * Reads time from the host's override when one is set and from the system otherwise. InitTimer
 * must run before GetTicks, which uses the lock created there; the other readings take no lock.
 */
#include "wendralruntime/base/timer.h"

#include "wendralruntime/kernel/osclock.h"
#include "wendralruntime/threads/lock.h"

#include <atomic>
#include <new>

namespace Ostra {

namespace {
std::atomic<TimerOverride *> s_override{nullptr};
std::atomic<i64> s_frequency{0};

// The wrap-free millisecond clock.
alignas(Lock) unsigned char s_lockStorage[sizeof(Lock)];
Lock *s_lock = nullptr;
u32 s_lastMs = 0;
u32 s_wraps = 0;

// ticks * 1e6 / frequency, exact over the whole signed 64-bit range of ticks.
i64 ToMicroseconds(i64 ticks, i64 frequency) {
    if (frequency <= 0) return 0;
    // The product needs more than 64 bits once ticks pass about 9.2e12.
    __int128 product = __int128(ticks) * 1000000;
    return i64(product / frequency);
}
} // namespace

i64 Timer::GetRawTicks() {
    if (TimerOverride *source = s_override.load()) return source->GetRawTicks();
    return Os::PerformanceCounter();
}

i64 Timer::GetRawFrequency() {
    if (TimerOverride *source = s_override.load()) return source->GetRawFrequency();
    i64 f = s_frequency.load(std::memory_order_relaxed);
    // Zero means not asked yet. The override's frequency is returned earlier and never enters this
    // cache.
    if (f == 0) {
        f = Os::PerformanceFrequency();
        s_frequency.store(f, std::memory_order_relaxed);
    }
    return f;
}

i64 Timer::GetProfileTicks() {
    if (TimerOverride *source = s_override.load())
        return ToMicroseconds(source->GetRawTicks(), source->GetRawFrequency());
    return ToMicroseconds(Os::PerformanceCounter(), GetRawFrequency());
}

double Timer::GetSeconds() {
    static const i64 first = GetProfileTicks();
    return double(u64(GetProfileTicks()) - u64(first)) * 1e-6;
}

u32 Timer::GetTicksMs() {
    if (TimerOverride *source = s_override.load()) return source->GetTicksMs();
    return Os::MillisecondTime();
}

u64 Timer::GetTicks() {
    // Held while the clock is read, so that a delayed older reading cannot pass for a wrap.
    ScopedLock hold(*s_lock);
    u32 ms = GetTicksMs();
    // A smaller reading means the 32-bit counter wrapped. After 4294967290, a reading of 4 gives
    // 4294967300 ms. This needs at least one call per wrap period.
    if (ms < s_lastMs) ++s_wraps;
    s_lastMs = ms;
    return ((u64(s_wraps) << 32) + ms) * 1000;
}

void Timer::SetTimerOverride(TimerOverride *source) {
    s_override.store(source);
}

void Timer::InitTimer() {
    // Linux timers already have millisecond resolution; only the lock is needed.
    if (!s_lock) s_lock = new (s_lockStorage) Lock(0);
}

void Timer::ShutdownTimer() {
    if (!s_lock) return;
    s_lock->~Lock();
    s_lock = nullptr;
}

} // namespace Ostra
