#pragma once

#include "application/rendering/command_ring_buffer.h"
#include "application/rendering/render_commands.h"
#include "application/rendering/resource_streaming_manager.h"
#include "application/rendering/window_listener.h"
#include "engine/renderer/device/display_adapters.h"
#include "engine/renderer/resources/texture_resource.h"
#include "engine/renderer/settings.h"
#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/id_string.h"

#include <atomic>

namespace tarrowen {

namespace resource_generator {
struct GeneratorTable;
}

struct ConfigValue;
class LayerManager;
class NullRenderDevice;
class RenderDevice;
class RenderResourceSet;
class RenderWorld;
class RenderWorldProxy;
class ResourceManager;
class ShaderLibraryLoader;
class ShaderManager;
class World;
struct ViewportTemplate;
class SwapChainBackend;
class ThreadManager;
class JobManager;
class RenderInterface;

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
// Hands out the ids from the counter, and gives the classes whose objects write their own records
// their id. Process-wide: the last render interface with rendering on (or a test) decides.
void assign_ids(u32 &next_class_id);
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
    // The executable's device, made by the interface it serves (its allocator, setup and jobs);
    // without one the interface runs with rendering off.
    RenderDevice *(*make_device)(RenderInterface &ri, void *user, SwapChainBackend **swap_chains);
    void (*destroy_device)(Allocator &a, void *user, RenderDevice *device);
    void *device_user;
    // The jobs the device spreads its work over; may be null (the work runs on the render thread).
    JobManager *job_manager;
    // Runs one pending job on the calling thread; false when there was none. May be null.
    bool (*run_one_job)(void *user, bool render_thread);
    void *job_user;
    // Lets the application's windows process their messages; false (or null): there are none.
    bool (*pump_windows)(void *user);
    void *windows_user;
    ConstConfigItem settings_root;  // settings.ini
    ConstConfigItem settings_win32; // its "win32" section
    ConfigValue *user_settings;     // may be null
    // Where the render configuration is looked up; it reaches the renderer through the render
    // hooks. May be null.
    ResourceManager *resource_manager;
    u8 force_full_texture_levels;
    u8 frame_fences; // the Direct3D 11 executable limits frame stacking with GPU fences
    // Adds the backend's own modifier kinds to the generator registry; may be null.
    void (*register_modifier_types)();
    // Told of each step of the shutdown as it is taken, for diagnosing hangs there; may be null.
    void (*shutdown_step)(void *user, const char *step);
    void *shutdown_user;
};

// The render device this executable carries, set by main() before the application starts; without
// one the render interface runs with rendering off.
struct RenderDeviceFactory {
    RenderDevice *(*make)(RenderInterface &ri, void *user, SwapChainBackend **swap_chains);
    void (*destroy)(Allocator &a, void *user, RenderDevice *device);
    void *user;
};
inline RenderDeviceFactory render_device_factory = {nullptr, nullptr, nullptr};
// Adds that device's own generator modifier kinds to the registry; may be null.
inline void (*render_device_modifier_types)() = nullptr;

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
    // Queues the copy of the target's pixels (tightly packed 8-bit B, G, R, A rows) into memory of
    // `a`, stored at *pixels, null when it fails; complete once a fence created after it is passed.
    void capture_render_target(const RenderResource &target, Allocator &a, void **pixels);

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
    // The Direct3D 11 limit of presents ahead of the GPU; -1: none. The count must be one
    // `is_valid_frame_stacking` takes.
    void set_max_frame_stacking(i32 n);
    // -1 to `MAX_FRAME_STACKING`, what a script may ask of either device.
    static bool is_valid_frame_stacking(i64 n);
    enum : i32 { MAX_FRAME_STACKING = 16 }; // the most frames a swap chain lets the CPU queue

    // The resource manager's and shader manager's way to the render thread.
    static RenderResourceContext *allocate_resource_context(void *self);
    static void submit_resource_context(void *self, RenderResourceContext *context);
    static bool release_resource_context(void *self, RenderResourceContext *context);
    static void flush_resource_context(void *self, RenderResourceContext *context);
    // Returns once the render thread has caught up with everything sent before.
    static void sync_render_thread(void *self);
    // Returns once the GPU has finished everything sent before: what it may still read can go.
    void wait_for_gpu();
    // After a render configuration reload, under the worlds lock: the twins of every world look
    // their shaders up again, on the render thread, which alone touches them.
    void reload_shaders_of_worlds();

    // Executes one record on the render thread.
    void dispatch_command(const RenderCommandHeader &record);
    // Command 7's view, into the swap chain it activated.
    void render_view(const RenderWorldPayload &payload, u32 swap_chain);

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

    // The render configuration (render_config_loader.cpp). Mode 0 loads it the first time (after
    // the swap chains exist), mode 3 reloads it.
    enum : u32 { CONFIG_FIRST_LOAD = 0, CONFIG_RELOAD = 3 };
    void load_render_config(IdString64 name, u32 mode);
    void load_render_config(ConstConfigItem root, IdString64 name, u32 mode);
    void unload_render_config();
    // Called once the game's boot packages are loaded: the generators' modifiers take the units
    // they name from them, and from then on a unit they name must be loaded when the render
    // configuration (re)loads.
    void resolve_generator_units();
    void load_viewport_templates(ConstConfigItem viewports);
    void reload_viewport_templates(ConstConfigItem viewports);
    void free_viewport_templates();
    // The template of the name id, or null.
    ViewportTemplate *find_viewport_template(IdString32 name) const;
    // The size of the output target of the viewport template of the name when it renders into the
    // window, at least 1 each: a back buffer is the window's client area, a dependent target its
    // source's size scaled. Without the template or its target, the window's size.
    void viewport_resolution(const win32::Window &window, IdString32 viewport_template, u32 &width,
                             u32 &height) const;

    // Windows and display settings (display_settings.cpp). Main thread.
    void create_swap_chain(win32::Window &window, bool fullscreen, u32 width, u32 height);
    void destroy_swap_chain(win32::Window &window);
    void complete_user_settings(ConfigValue &user_settings);
    void apply_user_settings(ConfigValue &user_settings, win32::Window *main_window);
    // The desktop rectangle of an adapter's output; false when the device lists no such output.
    bool find_output(u32 adapter, u32 output, i32 (&rect)[4]) const;
    void on_window_resize(win32::Window &window, u32 width, u32 height);
    void on_window_activate(win32::Window &window, bool active);

    // Config variables (config_variables.cpp): render settings (target 1) and caps (target 0).
    void set_config_variable(const char *name, const char *text);
    // Waits for the render thread, then the value of the name, or null.
    const render_settings::Value *get_config_variable(u32 target, const char *name);
    // Writes command 16 with copies of the name and the value.
    void post_config_variable(const char *name, ConstConfigItem value, u32 target);
    void internal_set_config_variable(const SetConfigVariablePayload &p);

    RenderInterfaceSetup setup;
    NullRenderDevice *null_device;
    u8 flush_streaming;
    RenderDevice *device;
    SwapChainBackend *swap_chains;
    ResourceStreamingManager *streaming;
    // With rendering on: the texture streamer, its reads, and the "texture" type's hooks into it.
    TextureStreamer *texture_streamer = nullptr;
    TextureStreamReads *texture_reads = nullptr;
    TextureStreamerHolder texture_streamer_hooks;
    void create_texture_streamer();
    void destroy_texture_streamer();
    void run_texture_streaming(float time_step);
    ShaderManager *shader_manager;
    CommandRingBuffer *ring;
    u8 *read_buffer;
    Array<u8> presented;
    u8 rendering_enabled;
    u8 quit;
    RenderObjectManager *object_manager;
    resource_generator::GeneratorTable *generators;
    u8 generator_units_loaded; // set by resolve_generator_units
    Array<Event *> fences;
    Mutex fences_lock;
    std::atomic<u32> render_thread_id;
    Mutex callbacks_lock;
    struct Callback {
        RenderCallback function;
        void *user;
    };
    Array<Callback> callbacks;
    // The main thread's frame counter; the render thread gets each frame's number with its commands.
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
    Mutex worlds_lock; // also held while the render configuration reloads
    // The render thread's registered render worlds; touched by the render thread only.
    Array<RenderWorld *> render_thread_worlds;
    // The display adapters the device listed when the interface started.
    Array<DisplayAdapterInfo *> adapters;
    // The loaded render configuration.
    ConstConfigItem render_config;
    IdString64 render_config_name;
    DynamicString compatible_with;
    LayerManager *layer_manager;
    RenderResourceSet *global_resources;
    struct NamedViewportTemplate {
        u32 name; // IdString32
        ViewportTemplate *viewport_template;
    };
    Array<NamedViewportTemplate> viewport_templates; // sorted by name
    ShaderLibraryLoader *shader_libraries;

    // Per window with a swap chain: what alt-tab saved when it minimised a fullscreen window.
    struct WindowState {
        win32::Window *window;
        u8 minimized_on_alt_tab;
        u32 output;
        u32 saved_width, saved_height;
    };
    Array<WindowState> window_states;
    WindowListener window_listener;

private:
    static void render_thread_main(void *self);
    void release_generators();
    void shutdown_step(const char *step) {
        if (setup.shutdown_step) setup.shutdown_step(setup.shutdown_user, step);
    }
    void command_present(u64 window);
    // Waits for (and so releases) every fence of the frame-fence ring and empties its slots.
    void wait_frame_fences();
    // Commands 5, 6, 8, 10 and the per-world part of 11; false for any other.
    bool dispatch_world_command(const RenderCommandHeader &record);
    // The commands on swap chains and their windows; false for any other.
    bool dispatch_swap_chain_command(u32 id, const u8 *payload);
    // The commands of the frame's course: the device, views, presents, the frame's bounds, resources
    // and contexts; false for any other.
    bool dispatch_frame_command(u32 id, const u8 *payload);
    void command_create_swap_chain(const CreateSwapChainPayload &p);
    void command_destroy_swap_chain(u64 window);
    void command_render_world(const RenderWorldPayload &p);
    void command_end_frame(const EndFramePayload &p);
    void hand_over(WorldEntry &entry, double time, float time_step);
    void command_update_resources(const ResourceContextsPayload &p);
    void destroy_event(Event *e);
    void flush();
    WindowState *window_state(win32::Window &window);
    void submit_and_release(RenderResourceContext *context);
    void apply_ini_overrides(ConstConfigItem overrides, render_settings &table, const char *message);
    void apply_user_overrides(ConfigValue &user_settings);
    void wait_pumping_windows(Event &e);
    // The swap chain's presented flag; the table grows to hold it.
    u8 &presented_flag(u32 swap_chain);
};

} // namespace tarrowen
