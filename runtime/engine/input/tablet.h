#pragma once

#include "engine/input/input_controller.h"

namespace tarrowen {

// The pen tablet: one button, "pressure", written directly (no edges); `connected` while the pen
// is in proximity.
class Tablet : public InputController {
public:
    explicit Tablet(Allocator &allocator);
    // Ignored while the pen is out of proximity.
    void set_pen_pressure(float pressure);
    void set_pen_proximity(bool in_proximity);
    void update() override;

    float pressure;
};

} // namespace tarrowen
