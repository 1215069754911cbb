#pragma once

#include "wendralruntime/base/timer.h"
#include "wendralruntime/base/types.h"

namespace Ostra {

class VisualDebugServer;

// Elapsed milliseconds of the channel computation's steps, accumulated over a computation.
struct ChannelArrayComputerStats {
    float m_diagonalStripComputer = 0.0f;
    float m_computeDiagonals = 0.0f;
    float m_computeMaxRadius = 0.0f;
    float m_computeNeighbor = 0.0f;
    float m_stringPuller = 0.0f;
    float m_gateArrayComputer = 0.0f;
    float m_createAggregatePath = 0.0f;
    float m_visualDebug = 0.0f;
    float m_totalWithVisualDebug = 0.0f;

    void Reset() { *this = ChannelArrayComputerStats(); }
    // The share of the whole computation, in percent; 0 before anything was timed.
    float GetPercentage(float value) const {
        return m_totalWithVisualDebug != 0.0f ? value / m_totalWithVisualDebug * 100.0f : 0.0f;
    }
    float GetTotal() const { return m_totalWithVisualDebug - m_visualDebug; }

    // The report, one information line per step.
    void Log() const;
    void SendToVisualDebug(VisualDebugServer &server, const char *statGroup) const;
};

// Adds the milliseconds its scope lasted, by the kit's tick counter, to a statistics field.
class ChannelStatTimer {
public:
    explicit ChannelStatTimer(float &field) : m_field(field), m_start(Timer::GetRawTicks()) {}
    ~ChannelStatTimer() { m_field += ElapsedMs(m_start); }
    ChannelStatTimer(const ChannelStatTimer &) = delete;
    ChannelStatTimer &operator=(const ChannelStatTimer &) = delete;

    static float ElapsedMs(i64 startTicks) {
        const i64 frequency = Timer::GetRawFrequency();
        if (frequency <= 0) return 0.0f;
        const double microseconds = double(Timer::GetRawTicks() - startTicks) / double(frequency) * 1000000.0;
        return float(microseconds * 0.001);
    }

private:
    float &m_field;
    i64 m_start;
};

} // namespace Ostra
