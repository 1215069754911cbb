#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

void QueryDynamicOutput::Clear() {
    for (NavTrianglePtr &triangle : m_triangles)
        triangle.Release();
    m_triangles.Clear();
    m_tagVolumes.Clear();
}

} // namespace Ostra
