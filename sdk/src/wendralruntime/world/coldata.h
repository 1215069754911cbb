#pragma once

#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

// Collision data that a game puts into the collision world: for now its height field.
class ColData : public WorldElement {
public:
    static constexpr u32 Type = 9;

    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "ColData"; }

    HeightField *GetHeightField() const { return m_heightField.Get(); }
    void SetHeightField(HeightField *field) { m_heightField = field; }

private:
    Ptr<HeightField> m_heightField;
};

} // namespace Ostra
