#pragma once

#include "application/rendering/command_ring_buffer.h"
#include "application/rendering/render_commands.h"
#include "application/rendering/resource_streaming_manager.h"
#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"

#include <atomic>

namespace tarrowen {

struct ConfigValue;
class NullRenderDevice;
class RenderWorld;
class RenderWorldProxy;
class World;
class RenderDevice;
class ShaderManager;
class SwapChainBackend;
class ThreadManager;

// The classes whose objects the state reflection records name, in the order their ids are given.
enum RenderObjectClass : u32 {
    RENDER_CLASS_RENDER_WORLD,
    RENDER_CLASS_RENDER_SCENE_GRAPH,
    RENDER_CLASS_MESH_OBJECT,
    RENDER_CLASS_CAMERA,
    RENDER_CLASS_LINE_OBJECT,
    RENDER_CLASS_MATERIAL,
    RENDER_CLASS_LIGHT,
    RENDER_CLASS_PARTICLE_WORLD,
    RENDER_CLASS_GUI,
    RENDER_CLASS_VIEWPORT,
    RENDER_CLASS_SHADING_ENVIRONMENT,
    RENDER_CLASS_LOD_OBJECT,
    RENDER_CLASS_TERRAIN_OBJECT,
    RENDER_CLASS_CALLBACK_OBJECT,
    RENDER_CLASS_PARTICLE_SYSTEM,
    RENDER_CLASS_COUNT,
};

namespace render_object_classes {
// The class ids handed out by the render interface when rendering is on.
extern u32 ids[RENDER_CLASS_COUNT];
// The process-wide counter of backend render-context command kinds, past the renderer's own 22.
extern u32 backend_kind_counter;
enum : u32 { FIRST_BACKEND_KIND = 22, BACKEND_KIND_COUNT = 12 };
} // namespace render_object_classes

// Hands out render object class ids; its memory is its own named allocator.
struct RenderObjectManager {
    explicit RenderObjectManager(Allocator &backing)
        : allocator("RenderObjectManager", backing), next_class_id(0) {}
    ChildAllocator allocator;
    u32 next_class_id;
};

// What the owner gives the render interface.
struct RenderInterfaceSetup {
    Allocator *backing;
    ThreadManager *thread_manager;
    u8 rendering; // the application options' rendering flag
    // The executable's device; without one the interface runs with rendering off.
    RenderDevice *(*make_device)(Allocator &a, void *user, SwapChainBackend **swap_chains);
    void (*destroy_device)(Allocator &a, void *user, RenderDevice *device);
    void *device_user;
    // Runs one pending job on the calling thread; false when there was none. May be null.
    bool (*run_one_job)(void *user, bool render_thread);
    void *job_user;
    // Lets the application's windows process their messages; false (or null): there are none.
    bool (*pump_windows)(void *user);
    void *windows_user;
    ConstConfigItem settings_win32;   // settings.ini's "win32" section
    const ConfigValue *user_settings; // may be null
    u8 force_full_texture_levels;
    u8 frame_fences; // the Direct3D 11 executable limits frame stacking with GPU fences
};

// The render device this executable carries, set by main() before the application starts; without
// one the render interface runs with rendering off.
struct RenderDeviceFactory {
    RenderDevice *(*make)(Allocator &a, void *user, SwapChainBackend **swap_chains);
    void (*destroy)(Allocator &a, void *user, RenderDevice *device);
    void *user;
};
inline RenderDeviceFactory render_device_factory = {nullptr, nullptr, nullptr};

// The main thread's front of the renderer: every thread hands GPU work to the render thread
// ("renderer") as command records through one ring; fences tell a writer that everything before
// them has run. With rendering off there is no thread and no device, only a NullRenderDevice,
// and waits return at once.
class RenderInterface : public ChildAllocator {
public:
    enum : u32 { RING_CAPACITY = 0x80000, READ_BUFFER_SIZE = 2056 };
    using RenderCallback = void (*)(void *user, u32 id, const void *payload);

    explicit RenderInterface(const RenderInterfaceSetup &setup);
    ~RenderInterface() override;

    // Writes a record of the id and payload, waiting for the render thread to drain a full ring.
    void send_command(u32 id, const void *payload, u32 payload_size);
    template <typename T> void send(u32 id, const T &payload) { send_command(id, &payload, sizeof(T)); }

    u32 register_render_callback(RenderCallback function, void *user);
    void run_render_callback(u32 id, const void *payload);
    void post_command_28(const RunFunctionPayload &payload);
    // Runs function(data) on the render thread with 16 bytes of data.
    void run_on_render_thread(void (*function)(void *data), const void *data16);
    static void set_byte_on_render_thread(void *data);

    u32 create_fence();
    void wait_for_fence(u32 fence, bool help_jobs, bool pump_windows);
    void update_resources(const ResourceContextsPayload &payload);
    void begin_frame(u32 frame);
    void present(u64 window);
    void end_frame(float time_step, u32 frame);
    // The Direct3D 11 limit of presents ahead of the GPU; -1: none.
    void set_max_frame_stacking(i32 n);

    // The resource manager's and shader manager's way to the render thread.
    static RenderResourceContext *allocate_resource_context(void *self);
    static void submit_resource_context(void *self, RenderResourceContext *context);
    static bool release_resource_context(void *self, RenderResourceContext *context);
    static void flush_resource_context(void *self, RenderResourceContext *context);

    // Executes one record on the render thread.
    void dispatch_command(const RenderCommandHeader &record);

    // The worlds drawn by the render thread (render_interface_worlds.cpp). `excluded`: the world is
    // marked as not rendered; such a world's buffers are rotated and dropped.
    void register_world(World *world, RenderWorld *render_world, RenderWorldProxy *proxy, bool excluded,
                        const char *name);
    void unregister_world(World *world);
    void update_world_state(World *world, double time, float time_step);
    void update_world_states();
    // Command 7; a shadow cull camera of RenderObjectReference::NOT_REGISTERED is the camera itself.
    void render_world(World *world, u32 camera, u32 shadow_cull_camera, u32 viewport, u32 shading_environment,
                      float aspect_ratio, u64 window);
    void update_world_particles(World *world);
    // Ends the debug GUI's frame and, while the GUI is open, hands its draw data to the render thread.
    void submit_debug_gui(bool open);

    bool rendering() const { return rendering_enabled != 0; }

    RenderInterfaceSetup setup;
    NullRenderDevice *null_device;
    u8 flush_streaming;
    RenderDevice *device;
    SwapChainBackend *swap_chains;
    ResourceStreamingManager *streaming;
    ShaderManager *shader_manager;
    CommandRingBuffer *ring;
    u8 *read_buffer;
    Array<u8> presented;
    u8 rendering_enabled;
    u8 quit;
    RenderObjectManager *object_manager;
    Array<Event *> fences;
    Mutex fences_lock;
    std::atomic<u32> render_thread_id;
    Mutex callbacks_lock;
    struct Callback {
        RenderCallback function;
        void *user;
    };
    Array<Callback> callbacks;
    u32 frame_number;
    std::atomic<u32> stop_helping;
    Array<void *> frame_fences;
    u32 frame_fence_position;
    // Frees the draw lists of a debug GUI copy the device has not drawn; set by the GUI's owner.
    void (*free_debug_gui_lists)(Allocator &a, void **lists, i32 count);

    struct WorldEntry {
        World *world;
        RenderWorld *render_world;
        RenderWorldProxy *proxy;
        u8 render;
    };
    Array<WorldEntry> worlds;
    Mutex worlds_lock;
    // The render thread's registered render worlds; touched by the render thread only.
    Array<RenderWorld *> render_thread_worlds;

private:
    static void render_thread_main(void *self);
    void command_present(u64 window);
    // Commands 5, 6, 8, 10 and the per-world part of 11; false for any other.
    bool dispatch_world_command(const RenderCommandHeader &record);
    void hand_over(WorldEntry &entry, double time, float time_step);
    void command_update_resources(const ResourceContextsPayload &p);
    void destroy_event(Event *e);
    void wait_pumping_windows(Event &e);
    // The swap chain's presented flag; the table grows to hold it.
    u8 &presented_flag(u32 swap_chain);
};

} // namespace tarrowen
