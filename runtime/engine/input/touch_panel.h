#pragma once

#include "engine/input/input_controller.h"

namespace tarrowen {

enum : u32 { MAX_TOUCH_CONTACTS = 64 };
enum TouchEdge : u32 {
    TOUCH_EDGE_NONE = 0,
    TOUCH_EDGE_TOP = 1,
    TOUCH_EDGE_BOTTOM = 2,
    TOUCH_EDGE_LEFT = 4,
    TOUCH_EDGE_RIGHT = 8
};

// The touch-panel base: up to 64 contacts (ids are their indices) that scripts read.
class TouchPanel : public InputController {
public:
    TouchPanel(Allocator &allocator, const char *type, const char *name);
    // Clears the contact data, from `edge` to `primary_contact`.
    virtual void clear_contacts();

    // The contact data.
    u32 edge[MAX_TOUCH_CONTACTS];
    float location[MAX_TOUCH_CONTACTS][2];
    float location_delta[MAX_TOUCH_CONTACTS][2];
    float pressure[MAX_TOUCH_CONTACTS];
    float size[MAX_TOUCH_CONTACTS];
    float major_axis_size[MAX_TOUCH_CONTACTS];
    float minor_axis_size[MAX_TOUCH_CONTACTS];
    u32 touch_up[MAX_TOUCH_CONTACTS];   // times the contact ended in this frame
    u32 touch_down[MAX_TOUCH_CONTACTS]; // times it began in this frame
    u8 has_contact[MAX_TOUCH_CONTACTS];
    u32 primary_contact;

    float resolution[2];
    float accelerator_resolution[3];
};

// A touch panel without hardware: never connected, never touched.
class GenericTouchPanel : public TouchPanel {
public:
    explicit GenericTouchPanel(Allocator &allocator);
    void update() override {}
};

} // namespace tarrowen
