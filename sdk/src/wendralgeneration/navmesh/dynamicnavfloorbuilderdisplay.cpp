#include "wendralgeneration/navmesh/dynamicnavfloorbuilder.h"

#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

void DynamicNavFloorBuilder::DisplayHeightField(DisplayListScope &displayList,
                                                const FloorHeightField &heightField) {
    const VisualColor rangeColor(0, 128, 255, 255), errorColor(255, 0, 0, 255), pointColor(255, 255, 0, 255);
    const float pointSize = heightField.GetSampleStepInMeters() * 0.25f;
    for (const HeightFieldSample &s : heightField.GetSamples()) {
        const float middle = (s.m_lowest + s.m_highest) * 0.5f;
        displayList.PushLine({s.m_x, s.m_y, s.m_lowest}, {s.m_x, s.m_y, s.m_highest}, rangeColor);
        const float x = s.m_x + pointSize * 0.1f;
        displayList.PushLine({x, s.m_y, middle}, {x, s.m_y, middle + s.m_error}, errorColor);
        displayList.PushPoint({s.m_x, s.m_y, middle}, pointSize, {pointColor, pointColor});
    }
}

} // namespace Ostra
