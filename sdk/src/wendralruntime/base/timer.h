#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// A clock source a host may install in place of the system's.
class TimerOverride {
public:
    virtual ~TimerOverride() = default;
    virtual u32 GetTicksMs() = 0;
    virtual i64 GetRawTicks() = 0;
    virtual i64 GetRawFrequency() = 0;
};

class Timer {
public:
    static i64 GetRawTicks();
    static i64 GetRawFrequency();
    static i64 GetProfileTicks(); // microseconds
    static double GetSeconds();   // since the first call
    static u32 GetTicksMs();      // wraps after about 49.7 days
    static u64 GetTicks();        // microseconds from a wrap-free millisecond clock
    static void SetTimerOverride(TimerOverride *source);
    static void InitTimer();
    static void ShutdownTimer();
};

} // namespace Ostra
