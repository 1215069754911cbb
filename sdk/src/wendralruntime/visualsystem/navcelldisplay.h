#pragma once

#include "wendralruntime/visualsystem/navfloordisplay.h"

namespace Ostra {

// A cell's floor plus, at detail 2, its boundary edges whose link to a neighbouring floor is
// missing. edgeLinked holds one byte per triangle edge: non-zero when the neighbour and its link
// back are loaded.
class NavCellDisplay : public IVisualGeometryBuilder {
public:
    NavFloorDisplay m_floorDisplay;
    const u8 *m_edgeLinked = nullptr;

protected:
    void DoBuild() override;
};

} // namespace Ostra
