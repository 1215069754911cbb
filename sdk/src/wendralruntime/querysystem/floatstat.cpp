/*
 * Folds one sample per Update into the average, minimum and maximum of a ring of samples. Until
 * the ring is full the average is a cumulative mean; after that each sample replaces the oldest,
 * and an extreme is searched again only when its own slot is overwritten.
 */
#include "wendralruntime/querysystem/floatstat.h"

#include <cfloat>

namespace Ostra {

void FloatStat::Init(const char *name, u32 windowSize) {
    m_name = name;
    m_samples.Resize(windowSize);
    Reset();
}

void FloatStat::Reset() {
    m_current = m_average = m_min = m_max = 0.0f;
    m_nextIndex = m_minIndex = m_maxIndex = 0;
    m_windowFull = false;
}

void FloatStat::Update() {
    const u32 n = GetWindowSize();
    if (n == 0) return;
    const u32 i = m_nextIndex;
    const float v = m_current;
    if (!m_windowFull) {
        m_samples[i] = v;
        // With i = 3, an average of 2 and v = 6, this gives (3 * 2 + 6) / 4 = 3.
        m_average = (float(i) * m_average + v) / float(i + 1);
        if (!(v >= m_min)) { // a NaN counts as smaller
            m_min = v;
            m_minIndex = i;
        }
        if (v > m_max) {
            m_max = v;
            m_maxIndex = i;
        }
        m_nextIndex = i + 1;
        if (m_nextIndex == n) {
            m_nextIndex = 0;
            m_windowFull = true;
        }
        return;
    }
    // Needs the old sample, so it runs before the overwrite: n = 4, average 3, 2 replaced by 6
    // gives 4.
    m_average += (v - m_samples[i]) / float(n);
    m_samples[i] = v;
    if (i == m_minIndex) {
        m_min = FLT_MAX;
        for (u32 k = 0; k < n; ++k)
            if (m_samples[k] < m_min) {
                m_min = m_samples[k];
                m_minIndex = k;
            }
    } else if (!(v >= m_min)) {
        m_min = v;
        m_minIndex = i;
    }
    if (i == m_maxIndex) {
        m_max = 0.0f;
        for (u32 k = 0; k < n; ++k)
            if (m_samples[k] > m_max) {
                m_max = m_samples[k];
                m_maxIndex = k;
            }
    } else if (v > m_max) {
        m_max = v;
        m_maxIndex = i;
    }
    m_nextIndex = i + 1 == n ? 0 : i + 1;
}

} // namespace Ostra
