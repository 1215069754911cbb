#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"

// Stand-ins for the windows and input devices until they exist. There is no windowing on this
// platform yet: no window is opened, so none asks to close.
namespace tarrowen {

namespace win32 {

class Window {
public:
    // Asked in turn when the window is to close; each may clear `may_close`.
    using CloseRequestHandler = void (*)(void *context, bool *may_close);
    struct CloseRequestEntry {
        void *context;
        CloseRequestHandler function;
    };

    explicit Window(Allocator &a)
        : closing(0), client_width(0), client_height(0), close_request_handlers(a) {}

    void update() {}
    void request_close() {
        bool may_close = true;
        for (const CloseRequestEntry &e : close_request_handlers)
            e.function(e.context, &may_close);
        closing = may_close;
    }
    void add_close_request_handler(void *context, CloseRequestHandler function) {
        close_request_handlers.push_back({context, function});
    }
    void remove_close_request_handler(void *context, CloseRequestHandler function) {
        for (u32 i = 0; i < close_request_handlers.size(); ++i) {
            const CloseRequestEntry &e = close_request_handlers[i];
            if (e.context == context && e.function == function) {
                close_request_handlers[i] = close_request_handlers.back();
                close_request_handlers.pop_back();
                return;
            }
        }
    }

    u8 closing; // the outcome of the last close request
    u32 client_width, client_height;
    Array<CloseRequestEntry> close_request_handlers;
};

} // namespace win32

class InputManager {
public:
    // `input_settings` is the platform section's "input" object, nil when there is none.
    InputManager(Allocator &, ConstConfigItem input_settings) {}
    void update(float game_step) {}
};

} // namespace tarrowen
