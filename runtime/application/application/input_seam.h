#pragma once

#include "foundation/config/const_config_item.h"

// Stand-in for the input manager until the input devices exist.
namespace tarrowen {

class InputManager {
public:
    // `input_settings` is the platform section's "input" object, nil when there is none.
    InputManager(Allocator &, ConstConfigItem input_settings) {}
    void update(float game_step) {}
};

} // namespace tarrowen
