#pragma once

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

// The cell boundary a node of an abstract graph sits on.
enum CardinalDirection : u8 {
    CardinalDirection_PlusX = 0,
    CardinalDirection_PlusY = 1,
    CardinalDirection_MinusX = 2,
    CardinalDirection_MinusY = 3,
};

struct AbstractGraphDisplayNode {
    Vec3f position;
    u8 direction = CardinalDirection_PlusX;
    bool counterpartLoaded = false; // the matching node of the neighbouring cell
};

// Each node as a triangle pointing back at it from 2 units across its boundary, 2 units wide.
class AbstractGraphDisplay : public IVisualGeometryBuilder {
public:
    const AbstractGraphDisplayNode *m_nodes = nullptr;
    u32 m_nodeCount = 0;

protected:
    void DoBuild() override;
};

} // namespace Ostra
