#include "wendralruntime/visualsystem/ivisualgeometry.h"

namespace Ostra {

bool CoordSystem::IsRightHanded() const {
    // Rows of the mapping matrix: navigation axis i contributes its factor at column index.
    float m[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        const Axis &a = m_axis[i];
        if (a.index >= 0 && a.index < 3) m[i][a.index] = a.factor;
    }
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det > 0.0f;
}

} // namespace Ostra
