#pragma once

#include "application/application/game.h"
#include "application/application/live_flow_set.h"
#include "application/flow/flow_variable_tables.h"
#include "application/world/world_config.h"
#include "engine/renderer/resources/texture_resource.h"
#include "foundation/config/config_value.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/id_string.h"
#include "application/application/frame_rate_log.h"
#include "foundation/utility/time_step_policy.h"

struct ImGuiContext;

namespace tarrowen {

class BundleDatabase;
class DataComponentManager;
class DebugNameComponent;
class DLCList;
class ExplodedDatabase;
class EntityManager;
class FileClient;
class FileQueue;
class InputManager;
class JobManager;
class LuaEnvironment;
class ModManager;
class Network;
class RenderInterface;
class ResourceLoader;
class ResourceManager;
class ResourcePackage;
class SaveSystem;
class ThreadManager;
class ThreadPool;
class World;
struct ApplicationOptions;
class PhysicsSdk;

namespace win32 {
class Window;
}

// Lists that the world and Flow code keep application-wide while the application lives.
struct ApplicationRegistry {
    explicit ApplicationRegistry(Allocator &a) : lists{Array<void *>(a), Array<void *>(a)}, count_hint(20) {}

    Array<void *> lists[2];
    u32 count_hint;
};
// Published by the application's constructor, withdrawn by its destructor.
inline ApplicationRegistry *application_registry = nullptr;

// The one object that owns the running engine. The engine main constructs it with the options,
// runs it, shuts it down and destroys it. Everything here runs on the main thread.
class Application {
public:
    explicit Application(ApplicationOptions &options);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Start-up: every step in a fixed order, each announced by a start-up checkpoint.
    void init();
    // Undoes `init` in reverse; runs once, after the frame loop.
    void shutdown();

    // The frame loop: `init`, then `update` until it returns false.
    void run();
    // One frame; false once the application must quit.
    bool update();
    // Renders one frame outside the loop, calling the script function `name` ("render" when null)
    // in place of the game's render; nothing when the last frame is less than 0.15 s old.
    void force_render_update(const char *name = nullptr);

    void setup_resources();
    void shutdown_resources();
    // Loads the package and appends it to the boot packages; the package, or null, goes to
    // `destination`.
    void load_boot_package(ResourcePackage **destination, IdString64 name, const char *name_text);
    // True when the settings ask for resources to be loaded as they are used (not in bundle mode).
    bool autoload();
    static void destroy_package(Allocator &allocator, ResourcePackage *package);

    // Makes a world with a render world beside it and tells the plug-ins.
    World *new_world(LuaEnvironment *lua_environment, const WorldConfig &config, const char *name);
    // Destroys the world; the plug-ins then get its address, which only identifies it.
    void release_world(World *world);
    // True while the world is one of `worlds`: handles kept by scripts are checked against it.
    bool has_world(const World *world) const;
    // The main window's client size, each side at least 8; 1280 x 720 when the application runs
    // without a window.
    void window_size(u32 &width, u32 &height) const;
    // Seconds: the sum of the measured frame durations so far.
    double time_since_launch() const { return total_time; }

    // "below_normal", "normal", "above_normal" or "high"; other names change nothing.
    void set_process_priority(const char *name);

    // A further window, registered with input, the render interface and `windows`; null when the
    // window system cannot make one.
    win32::Window *create_window(const char *title_utf8, i32 x, i32 y, u32 width, u32 height, bool main_class,
                                 bool visible);
    // A window inside a window of another program: not available here, so always null.
    win32::Window *create_window_from_handle(u64 parent_handle);
    // Releases the window's swap chain (waiting for the render thread), its input and the window.
    void destroy_window(win32::Window *window);
    // True while the window is one of `windows`: handles kept by scripts are checked against it.
    bool has_window(const win32::Window *window) const;

    // The main window's close-request handler: the game decides whether the window may close.
    static void close_request_handler(void *application, bool *may_close);
    // Wires the window's listener lists to the input manager and its devices, and back.
    void connect_window_input(InputManager *input_manager, win32::Window *window);
    void disconnect_window_input(InputManager *input_manager, win32::Window *window);

    // The compiled settings.ini, and its platform section (the member named by the options'
    // platform name). Nil items before the settings are loaded.
    ConstConfigItem settings_root() const;
    ConstConfigItem platform_settings() const;

    // Start-up steps that read the settings, and the shutdown step of the render configuration.
    // settings.ini with its includes and the second settings file, compiled from `a`; records
    // `boot_package_id`.
    void *load_engine_settings(const char *settings_file, const char *second_settings_file, Allocator &a);
    void setup_settings();
    void setup_exception_handling();
    void setup_console_logging(bool flush_each_line);
    void setup_window();
    void setup_renderer();
    void setup_input();
    void config_renderer();
    void setup_physics();
    // "init steam": the registered layers start their services (application_layers.h).
    void init_online_services();
    void release_render_config();

    // Writes the user settings file: 0, or an error of user_settings.h; with an error the path
    // that failed goes to `failed_path`.
    u32 save_user_settings(DynamicString &failed_path);
    // Applies the display members of the current user settings again.
    void apply_user_settings();

    u32 exit_code;
    ChildAllocator allocator;               // "Application": the game, worlds, windows, packages ...
    ChildAllocator statics_allocator;       // "Application statics": services made at start-up
    ChildAllocator unit_resource_allocator; // "unit resources"
    ApplicationOptions *options;            // owned by the engine main
    GameFactory game_factory;
    Game *game;
    u32 *system_info; // processor count, 0 until first needed
    void *settings;   // the compiled settings block from `allocator`; null before "setup_settings"
    ConfigValue user_settings;
    u8 user_settings_load_error;
    u8 broken_user_settings_kept = 0; // the unreadable user settings file went to "<path>.bak"
    ThreadManager *thread_manager;
    ThreadPool *thread_pool;
    JobManager *job_manager;
    RenderInterface *render_interface;      // from `allocator`
    TextureStreamerHolder texture_streamer; // the "texture" type's user data
    i32 render_fence;                       // -1: none
    float aspect_ratio;                     // -1 when unset
    win32::Window *main_window;
    Array<win32::Window *> windows;   // from `allocator`, main window first
    ExplodedDatabase *loose_database; // loose mode
    BundleDatabase *bundle_database;  // bundle mode
    FileClient *bundle_file_client;   // bundle mode
    ResourceLoader *resource_loader;
    ResourceManager *resource_manager;
    Array<ResourcePackage *> boot_packages; // every package the application itself loaded
    ModManager *mod_manager = nullptr;      // installed by the online services; null without them
    Array<ResourcePackage *> mod_packages;  // handed out by `Mod.resource_package`, not yet given back
    // Mod content is in the game while a mod's package is out.
    bool mods_loaded() const { return !mod_packages.empty(); }
    // Made by `Application.resource_package` and not yet released; the rest go at shutdown.
    Array<ResourcePackage *> script_packages;
    enum : u32 { MAX_PROPERTY_PREFERENCES = 10 };
    u32 property_preference_count = 0; // most preferred first
    IdString64 property_preferences[MAX_PROPERTY_PREFERENCES];
    DynamicData script_data; // `Application.set_data` and its relatives
    void *resource_hooks[3];
    InputManager *input_manager; // from `allocator`
    u8 quit;
    u8 script_exit = 0; // a script called os.exit: no script callback runs any more
    TimeStepPolicy time_step_policy;
    FrameRateLog frame_rate_log;
    // Frame timing: performance-counter ticks and seconds.
    i64 last_frame_counter;
    i64 last_render_time; // frame clock counter when the last render frame was handed over
    double total_time;
    float frame_time;
    float game_step;
    i64 limiter_counter;
    float measured_frame_time;
    PhysicsSdk *physics; // from the physics allocator
    Array<World *> worlds;
    u64 boot_package_id;
    ResourcePackage *boot_package;
    ResourcePackage *render_config_package;
    ResourcePackage *fallback_package;
    Network *network;
    ImGuiContext *debug_gui_context;
    DebugNameComponent *debug_name_components;
    DataComponentManager *data_components;
    PhysicsStepSettings default_physics_settings;
    ApplicationRegistry registry;
    LiveFlowSet live_flow_data;
    flow::ApplicationVariables flow_variables; // application-scope Flow variables

    // Made and destroyed by start-up and shutdown; process-wide while they exist.
    ChildAllocator *thread_allocator; // "thread"
    FileQueue *file_queue;
    DLCList *dlc_list;
    SaveSystem *save_system;
    EntityManager *entity_manager;

private:
    void setup_crash_report();
    void setup_jobs();
    void setup_boot_packages();
    void setup_physics_properties();
    void setup_entities();
    void setup_deadlock_detector();
    void destroy_windows();
};

// The job workers for `processor_count` processors: processors - 2, but at least 2 from four
// processors on and at least 1 below; an integer user setting "max_worker_threads" can only lower
// it, never below 1.
u32 application_worker_count(u32 processor_count, ConfigValue &user_settings);

} // namespace tarrowen
