#pragma once

#include "engine/input/keyboard.h"

namespace tarrowen {

// The keyboard that polls the state of all 256 virtual keys every frame; key messages only feed
// its keystrokes. A press and release within one frame can be missed.
class KeystateKeyboard : public Keyboard {
public:
    explicit KeystateKeyboard(Allocator &allocator);
    void update() override;
};

} // namespace tarrowen
