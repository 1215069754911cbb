/*
 * Brings the engine up and takes it down again. The constructor sets members to empty values and
 * publishes process-wide registries; init then builds the services in an order where later steps
 * use what earlier ones left in the members, and shutdown releases them broadly in the opposite
 * order, dependants first. Settings steer much of this: the compiled block is read through its
 * platform section, user settings supply the worker limit and process priority, and absent values
 * fall back to defaults. Objects come from several allocators, and each has to go back to the one
 * that made it.
 */
#include "application/application/application.h"
#include "application/flow/flow_parents.h"

#include "application/application/application_layers.h"
#include "application/application/application_options.h"
#include "application/application/debug_gui.h"
#include "application/application/frame_limiter.h"
#include "application/application/path_macros.h"
#include "application/application/resource_system.h"
#include "application/application/save_system.h"
#include "application/application/settings_keys.h"
#include "application/application/settings_values.h"
#include "application/application/startup_checkpoint.h"
#include "application/application/system_report.h"
#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/network/network.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/unit/unit_reference.h"
#include "engine/input/input_manager.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_sdk.h"
#include "engine/renderer/render_globals.h"
#include "foundation/io/file_queue.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/clock.h"
#include "foundation/os/desktop.h"
#include "foundation/os/process_settings.h"
#include "foundation/os/processor_count.h"
#include "foundation/os/win32/imgui_win32.h"
#include "foundation/os/win32/window.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_index.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/crash_report_file.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

// Gives the checkpoints of this file one common group name, so a step passes just its own name.
#define STARTUP(name) TW_STARTUP_CHECKPOINT("Application", name)

namespace tarrowen {

namespace {

const char *const CHANNEL = "Application";

} // namespace

// Keeps a pointer to the caller's options rather than a copy, so the options must outlive the
// application. The services stay null until init, and code that can run before then has to test
// for that.
Application::Application(ApplicationOptions &options_)
    : exit_code(0), allocator("Application", memory_globals::default_allocator()),
      statics_allocator("Application statics", memory_globals::application_static_allocator()),
      unit_resource_allocator("unit resources", memory_globals::default_allocator()), options(&options_),
      game_factory(default_game_factory()), game(nullptr), system_info(nullptr), settings(nullptr),
      user_settings(memory_globals::default_allocator()), user_settings_load_error(0),
      thread_manager(nullptr), thread_pool(nullptr), job_manager(nullptr), render_interface(nullptr),
      render_fence(-1), aspect_ratio(-1.0f), main_window(nullptr), windows(allocator),
      loose_database(nullptr), bundle_database(nullptr), bundle_file_client(nullptr),
      resource_loader(nullptr), resource_manager(nullptr), boot_packages(allocator), mod_packages(allocator),
      script_packages(allocator), script_data(allocator), resource_hooks{}, input_manager(nullptr), quit(0),
      last_frame_counter(0), last_render_time(0), total_time(0.0), frame_time(0.0f), game_step(0.0f),
      limiter_counter(0), measured_frame_time(0.0f), physics(nullptr),
      worlds(memory_globals::default_allocator()), boot_package_id(0), boot_package(nullptr),
      render_config_package(nullptr), fallback_package(nullptr), network(nullptr), debug_gui_context(nullptr),
      debug_name_components(nullptr), data_components(nullptr), registry(allocator),
      live_flow_data(allocator), flow_variables(allocator), thread_allocator(nullptr), file_queue(nullptr),
      dlc_list(nullptr), save_system(nullptr), entity_manager(nullptr) {
    // Publishes the address of a member, so the pointer is good only while this object lives.
    application_registry = &registry;
    unit_reference::create_table(allocator);
    // Spawned units follow their parent Flow only while its data is live.
    flow::set_parent_registry(&live_flow_data);
}

// Withdraws a global only if it still points into this object. Should another application have
// published its own registry meanwhile, that one stays in place.
Application::~Application() {
    if (flow::parent_registry() == &live_flow_data) flow::set_parent_registry(nullptr);
    unit_reference::destroy_table(allocator);
    if (application_registry == &registry) application_registry = nullptr;
}

// Before setup_settings, and again once shutdown has freed the block, this yields a nil item
// instead of reading through null. Callers that check the item's type then take their default.
ConstConfigItem Application::settings_root() const {
    return settings ? ConstConfigItem::root(settings) : ConstConfigItem{nullptr, ConstConfigItem::NIL, 0};
}

ConstConfigItem Application::platform_settings() const {
    return settings_root()[options->platform_name.c_str()];
}

void Application::init() {
    // Removed first, so that an application made again in the same process adds them once.
    crash_report::remove_engine_providers();
    crash_report::install_engine_providers();

    STARTUP("load_plugins");
    // Plug-ins load before any service exists, so they receive an application whose service
    // members are still null.
    PluginManager::load_plugins(this, options, options->dedicated_server);
    thread_allocator =
        make_new<ChildAllocator>(statics_allocator, "thread", memory_globals::default_allocator());
    // The file queue, DLC list, thread pool, save system and deadlock detector are all handed this
    // manager, so it is made before them and deleted after them.
    thread_manager = make_new<ThreadManager>(statics_allocator, *thread_allocator, "main");
    thread_globals::thread_manager = thread_manager;
    memory_globals::create_thread_arena();
    set_thread_name(os::current_thread_id(), "main");

    STARTUP("setup_file_queue");
    // Comes from the application static allocator, not from statics_allocator; shutdown must hand
    // it back to the same one.
    file_queue = make_new<FileQueue>(memory_globals::application_static_allocator(), *thread_manager);

    STARTUP("setup_settings");
    setup_settings();

    STARTUP("setup_exception_handling");
    setup_exception_handling();

    STARTUP("setup_console_logging");
    setup_console_logging(options->file_log);
    // Reads the settings root, so it has to follow setup_settings.
    warn_of_unknown_settings(settings_root(), options->platform_name.c_str());

    STARTUP("setup_crash_report");
    setup_crash_report();

    STARTUP("DLCList::setup");
    dlc_list = resource_system::create_dlc_list(*thread_manager, options->bundle_mode()
                                                                     ? options->bundle_directory.c_str()
                                                                     : options->data_directory.c_str());

    STARTUP("setup_timer");
    // Baseline for frame timing: update subtracts last_frame_counter from the current counter to
    // get a frame's duration. game_step is worked out near the end of an update for the next one,
    // which is why it needs a starting value here.
    last_frame_counter = i64(os::performance_counter());
    limiter_counter = last_frame_counter;
    frame_time = game_step = measured_frame_time = 0.0f;

    STARTUP("make system_info");
    // Zero marks the processor count as not yet known; setup_jobs tests for it and asks the system
    // then.
    system_info = static_cast<u32 *>(statics_allocator.allocate(sizeof(u32), alignof(u32)).pointer);
    *system_info = 0;

    STARTUP("setup_jobs");
    setup_jobs();

    STARTUP("setup_resources");
    setup_resources();

    debug_gui_context = create_debug_gui_context(allocator);

    STARTUP("setup_window");
    setup_window();
    // Known from the window on: a window on a display idles between frames.
    time_step_policy.throttle_fps = initial_frame_limit(platform_settings(), os::display_refresh_rate());
    frame_rate_log.period = settings::float_or(platform_settings()["frame_rate_log"], 0.0f);

    STARTUP("make game");
    // The renderer, input, physics and entity steps are still to come, so the game's constructor
    // cannot count on them. Work that needs them belongs in the game's init, called near the end
    // of this method.
    game = game_factory(allocator, *this);

    STARTUP("init steam");
    init_online_services();

    STARTUP("setup renderer");
    setup_renderer();
    use_dark_debug_gui_style();

    STARTUP("setup input");
    setup_input();

    STARTUP("config renderer");
    config_renderer();

    STARTUP("setup physics");
    setup_physics();

    STARTUP("setup boot packages");
    setup_boot_packages();
    // The render configuration loaded before the game's units could: its generators take them now.
    if (render_interface) render_interface->resolve_generator_units();

    // Must follow the boot packages: it looks up a resource that they may bring in, and gives up
    // if it is not there.
    STARTUP("setup physics properties");
    setup_physics_properties();

    STARTUP("setup network");
    network = make_new<Network>(statics_allocator, memory_globals::default_allocator());
    save_system = setup_save_system(*thread_manager, platform_settings());

    STARTUP("setup entities");
    setup_entities();

    STARTUP("game init");
    if (game) game->init(ConfigValue());

    // Started last because update resets the detector at the start of each frame. Started earlier,
    // the remaining start-up steps would count against its timeout.
    setup_deadlock_detector();
}

void Application::setup_crash_report() {
    TempAllocator512 temp;
    DynamicString path(temp, platform_settings()["crash_report"].c_str());
    expand_path_macros(path);
    // An empty path after macro expansion means that no crash report file is made.
    if (!path.empty()) create_crash_report_file(path.c_str(), system_report_text());

    const ConfigValue &priority = user_settings["process_priority"];
    // "unchanged" matches none of the names set_process_priority knows, so a missing or non-string
    // setting leaves the priority alone.
    set_process_priority(priority.type() == ConfigValue::STRING ? priority.c_str() : "unchanged");
}

u32 application_worker_count(u32 processor_count, ConfigValue &user_settings) {
    const ConfigValue &setting = user_settings["max_worker_threads"];
    const i64 max_worker_threads = setting.to_integer();
    // The limit is passed by pointer so that null can mean "no limit"; the type test keeps a
    // missing or non-integer setting from being taken as a real number.
    return job_worker_count(processor_count,
                            setting.type() == ConfigValue::INTEGER ? &max_worker_threads : nullptr);
}

void Application::setup_jobs() {
    if (*system_info == 0) *system_info = os::logical_processor_count();
    const u32 workers = application_worker_count(*system_info, user_settings);
    // Set before the thread pool is made, so the manager already holds the count when the pool
    // receives it.
    thread_manager->processor_count = *system_info;
    thread_pool = make_new<ThreadPool>(statics_allocator, workers, *thread_manager);
    take_thread_index();
    job_manager = make_new<JobManager>(statics_allocator, *thread_pool);
}

void Application::init_online_services() {
    application_layers::start(*this);
}

void Application::setup_physics_properties() {
    const ConstConfigItem setting = settings_root()["physics_properties"];
    const char *name = setting.type == ConstConfigItem::STRING ? setting.c_str() : "global";
    const IdString64 type("physics_properties");
    // Recorded before the lookup, so the wanted name is kept even when the resource is not loaded
    // and the method returns early.
    physics_properties::set_wanted_name(name);
    // Nothing loads resources until the boot packages do.
    if (!resource_manager || !resource_manager->can_get(type, IdString64(name))) {
        logging::log(
            LOG_INFO, CHANNEL,
            temp_printf("Physics properties `%s` are not loaded: no active physics properties", name));
        return;
    }
    // The object belongs to the resource manager. Shutdown clears this pointer before the
    // resources go.
    physics_properties::set_current(
        static_cast<PhysicsProperties *>(resource_manager->get_void_ptr(type, IdString64(name))));
}

void Application::setup_entities() {
    Allocator &a = memory_globals::default_allocator();
    // Both component managers below take a reference to the entity manager, so it is made first
    // and deleted last. It comes from the default allocator, while they come from the
    // application's own.
    entity_manager = make_new<EntityManager>(a, a);
    debug_name_components = make_new<DebugNameComponent>(allocator, a, *entity_manager);
    debug_name_components->allocate(256);
    data_components = make_new<DataComponentManager>(allocator, a, *entity_manager);
    data_components->allocate(256);
}

void Application::setup_deadlock_detector() {
    const ConstConfigItem platform = platform_settings();
    const ConstConfigItem timeout = platform["deadlock_timeout"];
    // A timeout that is absent or not an integer becomes 15.
    const u32 seconds = timeout.type == ConstConfigItem::INTEGER ? u32(timeout.to_integer()) : 15;
    const ConstConfigItem enabled = platform["deadlock_detector_enabled"];
    // Only a boolean false switches the detector off. A missing entry, or an integer 0, leaves it
    // on.
    if (enabled.type == ConstConfigItem::BOOL && !enabled.to_bool()) return;
    deadlock_detector::create_deadlock_detector(memory_globals::application_static_allocator(),
                                                *thread_manager, seconds);
}

// The position in the table is cast to the priority class, so the names must stay in the order of
// that enum: "above_normal" is at index 2 and becomes ProcessPriorityClass(2). An unknown name
// falls out of the loop with no effect.
void Application::set_process_priority(const char *name) {
    static const char *const names[] = {"below_normal", "normal", "above_normal", "high"};
    for (u32 i = 0; i < 4; ++i) {
        if (strcmp(name, names[i]) != 0) continue;
        logging::log(LOG_INFO, CHANNEL, temp_printf("Setting process priority to %s", name));
        if (const u32 error = os::set_process_priority_class(os::ProcessPriorityClass(i)))
            logging::log(LOG_WARNING, CHANNEL,
                         temp_printf("Failed to set process priority: error %x", error));
        return;
    }
}

// The game can only turn a yes into a no: if may_close is already false it is not asked, and
// without a game the value stands as it came.
void Application::close_request_handler(void *application, bool *may_close) {
    Application &app = *static_cast<Application *>(application);
    if (*may_close && app.game) *may_close = app.game->may_close();
}

void Application::destroy_windows() {
    // The debug GUI's window backend is shut down while the main window still exists.
    if (main_window) imgui_win32::shutdown();
    for (win32::Window *window : windows)
        make_delete(allocator, window);
    windows.clear();
    // The main window is itself an entry of windows and was deleted in the loop, so the pointer is
    // just cleared.
    main_window = nullptr;
}

void Application::shutdown() {
    if (main_window)
        win32::Window::remove_listener(main_window->close_listeners, this, close_request_handler);
    // Frames have ended, so nothing here resets the detector any more; a slow teardown would
    // otherwise run into its timeout.
    deadlock_detector::destroy_deadlock_detector();
    logging::flush_sink();

    // The game goes first, while the services it may use are all still there.
    make_delete(allocator, game);
    game = nullptr;
    for (ResourcePackage *package : script_packages)
        resource_system::destroy_package(allocator, package);
    script_packages.clear();
    application_layers::shutdown();
    logging::flush_sink();

    unit_reference::destroy_table(allocator);
    // The component managers refer to the entity manager, so they go before it.
    make_delete(allocator, data_components);
    make_delete(allocator, debug_name_components);
    make_delete(memory_globals::default_allocator(), entity_manager);
    data_components = nullptr;
    debug_name_components = nullptr;
    entity_manager = nullptr;
    destroy_save_system(save_system);
    save_system = nullptr;
    resource_system::shutdown_resource_loader(resource_loader);
    make_delete(statics_allocator, network);
    network = nullptr;

    // The windows live on until destroy_windows, so their listener lists must let go of the input
    // manager before it is deleted.
    for (win32::Window *window : windows)
        disconnect_window_input(input_manager, window);
    make_delete(allocator, input_manager);
    input_manager = nullptr;
    release_render_config();

    // Loops over the addresses of the members so that each can be nulled in place; a package that
    // was never loaded is skipped.
    for (ResourcePackage **package : {&boot_package, &fallback_package}) {
        if (!*package) continue;
        for (u32 i = 0; i < boot_packages.size(); ++i) {
            if (boot_packages[i] != *package) continue;
            // Taken out of the list before the package is destroyed, so boot_packages keeps no
            // dangling entry. The erase shifts the array, hence the break right after it.
            boot_packages.erase(&boot_packages[i]);
            break;
        }
        resource_system::unload_package(allocator, *package);
        destroy_package(allocator, *package);
        *package = nullptr;
    }

    // Drops the pointer into a loaded resource before shutdown_resources.
    physics_properties::set_current(nullptr);
    make_delete(memory_globals::physx_allocator(), physics);
    physics = nullptr;
    // The deferred load contexts hold upload memory the GPU may still be copying from.
    if (render_interface) render_interface->wait_for_gpu();
    if (resource_manager) resource_system::release_deferred_unloads(*resource_manager);

    texture_streamer = {};
    make_delete(allocator, render_interface);
    render_interface = nullptr;
    render_globals::shutdown();
    // The render interface presents to these windows, so they outlive it.
    destroy_windows();
    shutdown_resources();

    // The job manager runs on the thread pool, so it goes first; the pool is then shut down before
    // its memory is released.
    make_delete(statics_allocator, job_manager);
    job_manager = nullptr;
    if (thread_pool) thread_pool->shutdown();
    make_delete(statics_allocator, thread_pool);
    thread_pool = nullptr;
    statics_allocator.deallocate(system_info);
    system_info = nullptr;

    resource_system::destroy_dlc_list(dlc_list);
    dlc_list = nullptr;
    destroy_crash_report_file();
    destroy_file_log();

    user_settings.reset();
    allocator.deallocate(settings);
    // From here on settings_root gives nil items, so nothing below may depend on a setting.
    settings = nullptr;
    destroy_debug_gui_context(debug_gui_context);
    debug_gui_context = nullptr;
    make_delete(memory_globals::application_static_allocator(), file_queue);
    file_queue = nullptr;

    // Cleared before the delete, so the global never points to a destroyed manager.
    thread_globals::thread_manager = nullptr;
    make_delete(statics_allocator, thread_manager);
    thread_manager = nullptr;
    memory_globals::destroy_thread_arena();
    // The thread manager was built on this allocator, so it can go only after the manager.
    make_delete(statics_allocator, thread_allocator);
    thread_allocator = nullptr;

    // Loaded before the services were built and unloaded after they are gone, so plug-in code
    // stays in memory while any of them could still call it.
    PluginManager::unload_plugins();
}

} // namespace tarrowen
#undef STARTUP
