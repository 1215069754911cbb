#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

void QueryDynamicOutput::Clear() {
    m_triangles.Clear(); // each handle lets go of its floor
    m_tagVolumes.Clear();
}

} // namespace Ostra
