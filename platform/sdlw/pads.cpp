/*
 * Reads pads along two separate paths over SDL. The slot path reassigns controllers to user slots
 * on each state read and converts their buttons, triggers and sticks to a fixed layout; rumble
 * then uses the slots as the last read left them. The joystick path lists devices, opens one by
 * instance id and fills a record from it, with poll bringing SDL's values up to date first. Slot
 * reads and listing need a successful init_pads, which quit_pads must balance.
 */
#include "sdlw/pads.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace sdlw {

namespace {

// A slot is free while controller is null; id has a meaning only beside a non-null controller.
struct Slot {
    SDL_GameController *controller;
    SDL_JoystickID id;
};
Slot slots[MAX_PAD_USERS];
// Successful init_pads calls not yet undone; slot reads and listing report nothing while it is 0.
int pad_init_count = 0;

bool is_ps4(uint16_t vendor, uint16_t product) {
    return vendor == PS4_VENDOR && product == PS4_PRODUCT;
}

bool in_slot(SDL_JoystickID id) {
    for (const Slot &s : slots)
        if (s.controller && s.id == id) return true;
    return false;
}

// Frees the slots of detached pads and gives free slots to newly attached ones, oldest first.
void refresh_slots() {
    // Brings SDL's view of attached devices up to date before the checks below rely on it.
    SDL_JoystickUpdate();
    for (Slot &s : slots)
        if (s.controller && !SDL_GameControllerGetAttached(s.controller)) {
            SDL_GameControllerClose(s.controller);
            s = {};
        }
    // Runs after the freeing pass, so a pad attached now can take a slot vacated in this same
    // call. Pads already in a slot never move.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id is SDL's failure value; a pad that already holds a slot must not take a
        // second one.
        if (id < 0 || in_slot(id)) continue;
        if (is_ps4(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i))) continue;
        for (Slot &s : slots)
            if (!s.controller) {
                s.controller = SDL_GameControllerOpen(i);
                s.id = id;
                // A failed open leaves the slot free, so the next refresh tries the pad again.
                if (!s.controller) s = {};
                break;
            }
    }
}

// Adding half the divisor rounds to nearest: 64 gives 0, 65 gives 1 and 32767 gives 255. Widening
// to 32 bits keeps the product from overflowing.
uint8_t trigger_byte(Sint16 v) {
    if (v <= 0) return 0;
    return uint8_t((int32_t(v) * 255 + 32767 / 2) / 32767);
}

// SDL's y axis grows downwards. Subtracting from -1 instead of negating keeps both ends in range:
// -32768 becomes 32767 and 32767 becomes -32768, while a centred 0 becomes -1.
int16_t up_positive(Sint16 v) {
    return int16_t(-1 - int32_t(v));
}

} // namespace

bool init_pads() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    ++pad_init_count;
    return true;
}

// Calls beyond the successful inits do nothing. The last one closes the slots' controllers while
// the subsystem is still running, and SDL's own count is lowered once for each init.
void quit_pads() {
    if (pad_init_count == 0) return;
    if (--pad_init_count == 0)
        for (Slot &s : slots)
            if (s.controller) {
                SDL_GameControllerClose(s.controller);
                s = {};
            }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

uint32_t get_state(uint32_t user, PadState *state) {
    if (user >= MAX_PAD_USERS || pad_init_count == 0) return PAD_ERROR_DEVICE_NOT_CONNECTED;
    // Must come before the slot is read: it may close this user's controller or put a new one
    // there.
    refresh_slots();
    SDL_GameController *c = slots[user].controller;
    if (!c) return PAD_ERROR_DEVICE_NOT_CONNECTED;
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, PAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, PAD_A},
        {SDL_CONTROLLER_BUTTON_B, PAD_B},
        {SDL_CONTROLLER_BUTTON_X, PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
    };
    PadGamepad g = {};
    for (const auto &b : BUTTONS)
        if (SDL_GameControllerGetButton(c, b.button)) g.buttons |= b.bit;
    g.left_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.right_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.thumb_ly = up_positive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.thumb_ry = up_positive(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // The packet number stays 0, so it cannot tell a caller whether the state changed.
    state->packet = 0;
    state->gamepad = g;
    return PAD_ERROR_SUCCESS;
}

// Does not refresh the slots, so a pad gets one through get_state before it can rumble. The
// duration passed to SDL is 65535 ms.
uint32_t set_state(uint32_t user, uint16_t left, uint16_t right) {
    if (user >= MAX_PAD_USERS || !slots[user].controller) return PAD_ERROR_DEVICE_NOT_CONNECTED;
    // The speeds hold until the next call, which comes every frame.
    SDL_GameControllerRumble(slots[user].controller, left, right, 0xFFFF);
    return PAD_ERROR_SUCCESS;
}

// Lists joysticks of every vendor, PS4 pads included; the caller picks by vendor and product.
uint32_t enumerate_joysticks(JoystickInstance *out, uint32_t capacity) {
    if (pad_init_count == 0) return 0;
    SDL_JoystickUpdate();
    uint32_t n = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && n < capacity; ++i)
        out[n++] = {SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i),
                    SDL_JoystickGetDeviceInstanceID(i)};
    return n;
}

struct JoystickDevice {
    SDL_Joystick *joystick;
};

JoystickDevice *open_joystick(int32_t instance_id) {
    // SDL opens by device index, which shifts as devices come and go, so the stable instance id is
    // looked up again here.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) {
            SDL_Joystick *j = SDL_JoystickOpen(i);
            if (!j) return nullptr;
            JoystickDevice *d = static_cast<JoystickDevice *>(SDL_malloc(sizeof(JoystickDevice)));
            d->joystick = j;
            return d;
        }
    return nullptr;
}

// Releases both the SDL joystick and the wrapper open_joystick allocated; null is ignored.
void close_joystick(JoystickDevice *device) {
    if (!device) return;
    SDL_JoystickClose(device->joystick);
    SDL_free(device);
}

bool acquire(JoystickDevice *device) {
    return device && SDL_JoystickGetAttached(device->joystick);
}

bool poll(JoystickDevice *device) {
    if (!acquire(device)) return false;
    // The update may be what notices a removal, so attachment is checked again after it.
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(device->joystick);
}

// Does not update SDL itself; poll first for fresh values. On false the record is left untouched.
bool device_state(JoystickDevice *device, JoystickRecord *r) {
    if (!acquire(device)) return false;
    SDL_Joystick *j = device->joystick;
    memset(r, 0, sizeof *r);
    int32_t *axes[6] = {&r->x, &r->y, &r->z, &r->rx, &r->ry, &r->rz};
    const int naxes = SDL_JoystickNumAxes(j);
    // Shifts -32768..32767 to 0..65535; an axis the device lacks reads as centred, 32768.
    for (int i = 0; i < 6; ++i)
        *axes[i] = i < naxes ? int32_t(SDL_JoystickGetAxis(j, i)) + 32768 : 32768;
    const int nbuttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < nbuttons && i < 128; ++i)
        r->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    // Since 0 means up, the zeroed record would show four hats held up; this sets them to centred.
    for (uint32_t &p : r->pov)
        p = 0xFFFFFFFFu;
    if (SDL_JoystickNumHats(j) > 0) {
        static const struct {
            Uint8 hat;
            uint32_t pov;
        } HATS[] = {
            {SDL_HAT_UP, 0},       {SDL_HAT_RIGHTUP, 4500},
            {SDL_HAT_RIGHT, 9000}, {SDL_HAT_RIGHTDOWN, 13500},
            {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500},
            {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
        };
        // A centred hat matches no row and keeps 0xFFFFFFFF.
        const Uint8 hat = SDL_JoystickGetHat(j, 0);
        for (const auto &h : HATS)
            if (h.hat == hat) r->pov[0] = h.pov;
    }
    return true;
}

} // namespace sdlw
