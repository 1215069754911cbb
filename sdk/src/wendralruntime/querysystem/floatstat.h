#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// A named statistic over a sliding window of frame samples: the user writes the frame's value into
// m_current, then Update folds it into the window's average, minimum and maximum.
class FloatStat {
public:
    static constexpr u32 DefaultWindowSize = 300;

    void Init(const char *name, u32 windowSize);
    // Values and positions back to 0 and the window empty; the samples themselves stay.
    void Reset();
    void Update();

    const String &GetName() const { return m_name; }
    u32 GetWindowSize() const { return u32(m_samples.GetSize()); }

    String m_name;
    float m_current = 0.0f;
    float m_average = 0.0f;
    // Starts at 0, not at the largest float: during the first fill non-negative samples leave it there.
    float m_min = 0.0f;
    float m_max = 0.0f;
    Array<float> m_samples;
    u32 m_nextIndex = 0;
    u32 m_minIndex = 0;
    u32 m_maxIndex = 0;
    bool m_windowFull = false;
};

} // namespace Ostra
