/*
 * Gives the input tests a pad that exists only inside SDL. VirtualPad attaches and opens the
 * device, its setters push input in, and a callback stores the rumble speeds sent to it. PadLayer
 * has to be alive around every VirtualPad, since attaching and detaching need SDL's joystick
 * system.
 */
#pragma once

#include "sdlw/pads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace tarrowen::test {

// A pad SDL pretends is plugged in: a game controller with the standard buttons and axes, or a
// joystick shaped like a PS4 pad (14 buttons, 6 axes, a hat). Its rumble speeds are captured.
class VirtualPad {
public:
    VirtualPad(u16 vendor, u16 product, bool ps4_shape = false) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = ps4_shape ? 6 : SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = ps4_shape ? 14 : SDL_CONTROLLER_BUTTON_MAX;
        d.nhats = ps4_shape ? 1 : 0;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = "virtual pad";
        // SDL hands this address back to the rumble callback, so the object must stay where it is;
        // that is why copying is deleted.
        d.userdata = this;
        d.Rumble = [](void *self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad *>(self)->low = low;
            static_cast<VirtualPad *>(self)->high = high;
            // Zero tells SDL that the rumble call succeeded.
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        // A device index can shift when other pads come or go, but the instance id stays the same,
        // so the destructor finds the device by id.
        id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() {
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickUpdate();
    }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    void axis(int axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        // SDL holds a virtual value back until the next update, so each setter updates at once.
        SDL_JoystickUpdate();
    }
    void button(int button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    void hat(Uint8 value) {
        SDL_JoystickSetVirtualHat(joystick, 0, value);
        SDL_JoystickUpdate();
    }

    SDL_Joystick *joystick = nullptr;
    SDL_JoystickID id = -1;
    Uint16 low = 0, high = 0;
};

// The pad layer for one test.
struct PadLayer {
    // EXPECT is used because the fatal ASSERT macros return a value-less result and cannot stand
    // in a constructor.
    PadLayer() { EXPECT_TRUE(sdlw::init_pads()) << SDL_GetError(); }
    ~PadLayer() { sdlw::quit_pads(); }
};

} // namespace tarrowen::test
