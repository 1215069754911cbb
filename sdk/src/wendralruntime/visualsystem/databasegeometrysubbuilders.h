// The per-object builders a database geometry run makes: each reads one floor, nav graph or
// abstract graph into its display's form.
#pragma once

#include "wendralruntime/visualsystem/abstractgraphdisplay.h"
#include "wendralruntime/visualsystem/navfloordisplay.h"
#include "wendralruntime/visualsystem/navgraphdisplay.h"

namespace Ostra {

class AbstractGraph;
class NavFloor;
class NavGraph;

class NavFloorGeometryBuilder : public NavFloorDisplay {
public:
    // Cell size in coordinates = cellSizeInPixels * 128.
    NavFloorGeometryBuilder(const NavFloor &floor, i32 cellSizeInPixels, float integerPrecision);

private:
    NavFloorDisplayData m_data;
    Array<u16> m_triangleVertices;
    Array<VisualColor> m_tagColors;
};

class NavGraphGeometryBuilder : public NavGraphDisplay {
public:
    explicit NavGraphGeometryBuilder(const NavGraph &graph);

private:
    NavGraphDisplayData m_data;
    Array<Vec3f> m_positions;
    Array<u8> m_types;
    Array<u32> m_neighbourStart;
    Array<u32> m_neighbours;
};

class AbstractGraphGeometryBuilder : public AbstractGraphDisplay {
public:
    explicit AbstractGraphGeometryBuilder(const AbstractGraph &graph);

private:
    Array<AbstractGraphDisplayNode> m_nodeArray;
};

} // namespace Ostra
