#pragma once

#include "application/rendering/command_ring_buffer.h"

namespace tarrowen {

struct Event;
struct RenderContext;
class RenderResourceContext;
struct ConstConfigItem;

// The fixed command ids of the render ring; 29 and above are registered render-thread callbacks.
enum RenderCommandId : u32 {
    RENDER_COMMAND_QUIT = 0,
    RENDER_COMMAND_OPEN_DEVICE = 1,
    RENDER_COMMAND_CREATE_SWAP_CHAIN = 2,
    RENDER_COMMAND_DESTROY_SWAP_CHAIN = 3,
    RENDER_COMMAND_RESIZE_SWAP_CHAIN = 4,
    RENDER_COMMAND_REGISTER_WORLD = 5,
    RENDER_COMMAND_UNREGISTER_WORLD = 6,
    RENDER_COMMAND_RENDER_WORLD = 7,
    RENDER_COMMAND_UPDATE_WORLD_STATE = 8,
    RENDER_COMMAND_PRESENT = 9,
    RENDER_COMMAND_UPDATE_PARTICLES = 10,
    RENDER_COMMAND_BEGIN_FRAME = 11,
    RENDER_COMMAND_END_FRAME = 12,
    RENDER_COMMAND_UPDATE_RESOURCES = 13,
    RENDER_COMMAND_SIGNAL = 15,
    RENDER_COMMAND_SET_CONFIG_VARIABLE = 16,
    RENDER_COMMAND_READ_BACK = 17,
    RENDER_COMMAND_RUN_GENERATOR = 18,
    RENDER_COMMAND_RELEASE_SWAP_CHAINS = 20,
    RENDER_COMMAND_DISPATCH_CONTEXTS = 21,
    RENDER_COMMAND_RELEASE_CONTEXTS = 22,
    RENDER_COMMAND_DEBUG_GUI = 23,
    RENDER_COMMAND_SET_FULLSCREEN = 24,
    RENDER_COMMAND_SET_WINDOWED_SIZE = 25,
    RENDER_COMMAND_SET_VSYNC = 27,
    RENDER_COMMAND_RUN_FUNCTION = 28,
    RENDER_COMMAND_FIRST_CALLBACK = 29,
};

// Payloads, in record order after the 8-byte header.
struct OpenDevicePayload {
    const void *settings;
};
struct CreateSwapChainPayload {
    u64 window;
    u32 width, height;
    u8 fullscreen;
};
struct WindowPayload {
    u64 window;
};
struct ResizeSwapChainPayload {
    u64 window;
    u32 width, height;
};
struct RenderWorldPayload {
    void *render_world;
    u32 camera, shadow_cull_camera, viewport, shading_environment;
    float aspect_ratio;
    const void *explicit_camera;
    u64 window;
};
struct RegisterWorldPayload {
    void *world;
    void *render_world;
};
struct UnregisterWorldPayload {
    void *render_world;
    void *proxy;
};
struct UpdateWorldStatePayload {
    void *proxy;
    void *render_world;
    void *buffer;
    double time;
    float time_step;
    u8 render;
    u8 update_particles;
};
struct UpdateParticlesPayload {
    void *render_world;
    u32 update; // the world's count of particle updates asked for, this one included
};
struct BeginFramePayload {
    u32 frame;
};
struct EndFramePayload {
    float time_step;
    u32 frame;
};
struct ResourceContextsPayload {
    RenderResourceContext *contexts[8];
    u32 count;
};
struct SignalPayload {
    Event *event;
};
struct RenderContextsPayload {
    RenderContext *contexts[8];
    u32 count;
};
// A copy of the debug GUI's draw data: the draw lists are heap copies the device frees at present.
struct DebugGuiDrawData {
    u8 valid;
    void **lists;
    i32 list_count;
    i32 total_index_count;
    i32 total_vertex_count;
    float position[2];
    float size[2];
};
struct RunGeneratorPayload {
    u32 name; // IdString32 of the resource generator
};
struct SetFullscreenPayload {
    u8 fullscreen;
    u32 output;
    u64 window;
};
struct SetVsyncPayload {
    u64 window;
    u8 vsync;
};
// Command 16: a render setting (target 1) or capability (target 0) changes to the text or to the
// settings value; the name, text and value are the render interface's and freed by the command.
struct SetConfigVariablePayload {
    enum : u32 { CAPS = 0, SETTINGS = 1 };
    char *name;
    char *text;                   // may be null
    const ConstConfigItem *value; // may be null
    u32 target;
};
struct RunFunctionPayload {
    enum : u32 { DATA_SIZE = 512 };
    u64 object; // 0: the function takes the data only
    void *function;
    u8 data[DATA_SIZE];
};

static_assert(sizeof(CreateSwapChainPayload) == 24 && sizeof(RenderWorldPayload) == 48);
static_assert(sizeof(ResourceContextsPayload) == 72 && sizeof(DebugGuiDrawData) == 48);
static_assert(sizeof(UpdateWorldStatePayload) == 40);
static_assert(sizeof(SetConfigVariablePayload) == 32);
static_assert(sizeof(SetFullscreenPayload) == 16 && sizeof(RunFunctionPayload) == 528);

} // namespace tarrowen
