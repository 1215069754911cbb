/*
 * Runs rendering on its own thread and lets other threads hand it work. The sending calls copy a
 * payload into a record and write it to the command ring; render_thread_main() reads the records
 * in order and dispatch_command() carries them out on the device and its swap chains. A fence is
 * an event sent through the same ring, so once it has passed, whatever the caller sent before has
 * run. The constructor starts the thread and the destructor stops it; with rendering off, a null
 * device takes the real one's place.
 */
#include "application/rendering/render_interface.h"

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/null_render_device.h"
#include "application/rendering/render_fence.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/rendering/shader_library.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/line_object.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/config/config_value.h"
#include "foundation/os/thread.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace render_object_classes {
// Indexed by render class and filled by assign_ids(), which the constructor calls only when
// rendering is on.
u32 ids[RENDER_CLASS_COUNT];
u32 backend_kind_counter = 0;

// Takes one id for each class from the caller's counter and leaves the counter behind the last
// one. Starting at 3, the first class gets 3, the second 4, and ids handed out later from the same
// counter do not collide.
void assign_ids(u32 &next_class_id) {
    for (u32 &id : ids)
        id = next_class_id++;
    // The classes whose objects write their own records carry their id with them.
    Material::class_id = ids[RENDER_CLASS_MATERIAL];
    Camera::class_id = ids[RENDER_CLASS_CAMERA];
    Light::class_id = ids[RENDER_CLASS_LIGHT];
    MeshObject::class_id = ids[RENDER_CLASS_MESH_OBJECT];
    LODObject::class_id = ids[RENDER_CLASS_LOD_OBJECT];
    Viewport::class_id = ids[RENDER_CLASS_VIEWPORT];
    LineObjectDrawer::class_id = ids[RENDER_CLASS_LINE_OBJECT];
    RenderSceneGraph::class_id = ids[RENDER_CLASS_RENDER_SCENE_GRAPH];
}
} // namespace render_object_classes

namespace {

const char *const INTERFACE_CHANNEL = "RenderInterface";

// Calls hook(events) for every plug-in with render-thread events.
template <typename Hook> void for_each_render_events(Hook hook) {
    // A plug-in may leave single callbacks null, so the hooks test the pointer they are about to
    // call.
    for (u32 i = 0; i < PluginManager::active_count(); ++i)
        if (const RenderEventPluginApi *e = PluginManager::active(i).render_events) hook(*e);
}

const u32 MIB = 1024 * 1024;

// An integer member of the section, or the default.
i32 integer_or(ConstConfigItem section, const char *key, i32 fallback) {
    // A value of another type, a float included, counts as absent.
    const ConstConfigItem v = section[key];
    return v.type == ConstConfigItem::INTEGER ? v.to_integer() : fallback;
}

// Leaves out unchanged unless the member is an integer. The scale converts units: a pool_size of
// 256 with MIB gives 268435456 bytes.
void apply_user_integer(const ConfigValue &object, const char *key, u64 &out, u64 scale) {
    const ConfigValue &v = object.get(key);
    if (v.type() == ConfigValue::INTEGER) out = u64(i64(v.to_integer())) * scale;
}

// The resource manager's way to the render thread: contexts to record GPU work into, their
// submission and release, and a sync before resources are destroyed.
ResourceContextProvider render_hooks(RenderInterface *ri) {
    // The lambdas only cast the untyped context back to its real type, since the provider passes
    // it as a plain pointer.
    return {ri, [](void *self) -> void * { return RenderInterface::allocate_resource_context(self); },
            [](void *self, void *context) {
                RenderInterface::submit_resource_context(self, static_cast<RenderResourceContext *>(context));
            },
            [](void *self, void *context) {
                RenderInterface::release_resource_context(self,
                                                          static_cast<RenderResourceContext *>(context));
            },
            RenderInterface::sync_render_thread};
}

// The default for free_debug_gui_lists. The lists and the array that holds them must both come
// from the allocator passed in.
void free_lists_through(Allocator &a, void **lists, i32 count) {
    for (i32 i = 0; i < count; ++i)
        a.deallocate(lists[i]);
    a.deallocate(lists);
}

} // namespace

// Builds the tables that both modes need, then either the device with its render thread or the
// null device. Rendering is on only if the setup asks for it and also has a make_device function.
RenderInterface::RenderInterface(const RenderInterfaceSetup &s)
    : ChildAllocator("RenderInterface", *s.backing), setup(s), null_device(nullptr), flush_streaming(0),
      device(nullptr), swap_chains(nullptr), streaming(nullptr), shader_manager(nullptr), ring(nullptr),
      read_buffer(nullptr), presented(*this), rendering_enabled(s.rendering && s.make_device), quit(0),
      object_manager(nullptr), generators(nullptr), generator_units_loaded(0), fences(*this),
      fences_lock(4000), render_thread_id(0), callbacks_lock(4000), callbacks(*this), frame_number(0),
      stop_helping(0), frame_fences(*this), frame_fence_position(0), free_debug_gui_lists(free_lists_through),
      worlds(*this), worlds_lock(4000), render_thread_worlds(*this),
      adapters(*this), render_config{nullptr, ConstConfigItem::NIL, 0}, compatible_with(*this),
      layer_manager(nullptr), global_resources(nullptr), viewport_templates(*this), window_states(*this) {
    object_manager = make_new<RenderObjectManager>(*this, *s.backing);
    generators = make_new<resource_generator::GeneratorTable>(*this, *this);
    layer_manager = make_new<LayerManager>(*this, *this);
    global_resources = make_new<RenderResourceSet>(*this, *this);
    window_listener.render_interface = this;
    if (s.rendering && !s.make_device)
        logging::log(LOG_INFO, INTERFACE_CHANNEL,
                     "Rendering is off: this executable carries no render device.");

    if (rendering_enabled) {
        render_object_classes::assign_ids(object_manager->next_class_id);
        device = s.make_device(*this, s.device_user, &swap_chains);
        swap_chains->list_adapters(*this, adapters);
        // Swap-chain resizes reach the plug-ins: the old size first, then the new one.
        device->swap_chain_resizing = [](void *, u32 chain, u32 width, u32 height) {
            PluginManager::notify_swap_chain_resizing(chain, width, height);
        };
        device->swap_chain_resized = [](void *, u32 chain, u32 width, u32 height) {
            for_each_render_events([&](const RenderEventPluginApi &e) {
                if (e.swap_chain_resized) e.swap_chain_resized(chain, width, height);
            });
        };
        // The render thread uses the read buffer and the ring from its first moment, so both exist
        // before it is started.
        read_buffer = static_cast<u8 *>(allocate(READ_BUFFER_SIZE, 8).pointer);
        ring = make_new<CommandRingBuffer>(*this, *this, u32(RING_CAPACITY));
        // The new thread waits in render_thread_main() until it sees its own id here, so this
        // store is what lets it begin.
        render_thread_id.store(
            s.thread_manager->start_thread("renderer", render_thread_main, this, 0, NO_AFFINITY),
            std::memory_order_release);
    } else {
        null_device = make_new<NullRenderDevice>(*this, *this);
    }
    shader_manager = make_new<ShaderManager>(*this, *this);
    // From here on the resource manager can record GPU work through this interface; the destructor
    // clears the provider again.
    if (s.resource_manager) s.resource_manager->context_provider = render_hooks(this);
    shader_manager->set_context_callbacks({this, allocate_resource_context, flush_resource_context});
    resource_generator::init_modifier_types(*this);
    if (s.register_modifier_types) s.register_modifier_types();
    shader_libraries = make_new<ShaderLibraryLoader>(*this, *this, s.resource_manager, *shader_manager);

    streaming = make_new<ResourceStreamingManager>(*this);
    *streaming = {0, 0, 0, 1, 0, 0, 0, nullptr, 0, 0};
    // With rendering off the streaming record keeps these defaults and no texture streamer is
    // created.
    if (!rendering_enabled) return;

    render_object_classes::backend_kind_counter += render_object_classes::BACKEND_KIND_COUNT;
    // The settings give sizes in MiB and the record holds bytes, so the default of 16 becomes
    // 16777216. The user's values below replace the ini file's.
    u64 buffer = u64(integer_or(s.settings_win32, "streaming_buffer_size", 16)) * MIB;
    u64 pool = u64(integer_or(s.settings_win32, "streaming_texture_pool_size", 512)) * MIB;
    u64 textures = u64(integer_or(s.settings_win32, "streaming_max_textures", 50));
    bool disable = false;
    if (s.user_settings) {
        const ConfigValue &user = s.user_settings->get("texture_streamer_settings");
        if (user.type() == ConfigValue::OBJECT) {
            apply_user_integer(user, "pool_size", pool, MIB);
            apply_user_integer(user, "buffer_size", buffer, MIB);
            apply_user_integer(user, "streaming_max_textures", textures, 1);
            const ConfigValue &d = user.get("disable");
            if (d.type() == ConfigValue::BOOL) disable = d.to_bool();
        }
    }
    streaming->buffer_size = buffer;
    streaming->pool_size = pool;
    streaming->max_textures = u32(textures);
    create_texture_streamer();
    texture_streamer_hooks.immediate = s.force_full_texture_levels;
    // Both cases override the pool and turn automatic streaming off. The flag tells them apart: 0
    // when the user disabled streaming, 1 when only full texture levels are forced.
    if (disable || s.force_full_texture_levels) {
        texture_streaming_active = disable ? 0 : 1;
        // These locals need not outlive the calls, because run_on_render_thread() copies 16 bytes
        // of each into the command.
        const StreamingFlagData override_pool = {streaming, 1}, manual = {streaming, 0};
        run_on_render_thread(ResourceStreamingManager::set_pool_override, &override_pool);
        run_on_render_thread(ResourceStreamingManager::set_automatic, &manual);
    }
}

// Whatever needs the render thread for its release goes first, then the thread is told to quit and
// joined, and only after that are the read buffer, the ring and the device freed, as the thread
// uses them until its end.
RenderInterface::~RenderInterface() {
    // Windows outlive the interface: they stop reporting to it.
    window_listener.render_interface = nullptr;
    // A window that has been given another observer since then is left alone.
    for (WindowState &state : window_states)
        if (state.window->observer == &window_listener) state.window->observer = nullptr;
    free_viewport_templates();
    global_resources->unload();
    make_delete(*this, global_resources);
    make_delete(*this, layer_manager);
    free_display_adapters(*this, adapters);
    make_delete(*this, shader_libraries);
    if (rendering_enabled) {
        // Neither command that gets these eight bytes has a payload to read.
        const u64 unused = 0;
        send_command(RENDER_COMMAND_RELEASE_SWAP_CHAINS, &unused, 8);
        shutdown_step("release swap chains");
        wait_for_fence(create_fence(), false, true);
        shutdown_step("fence");
        ring->drained.wait();
        shutdown_step("drained");
        release_generators();
        destroy_texture_streamer();
        make_delete(*this, streaming);
        make_delete(*this, shader_manager);
        shutdown_step("shader manager destroyed");
        // Cleared before the thread ends, so that the resource manager does not send work to a
        // ring that nobody reads.
        if (setup.resource_manager) setup.resource_manager->context_provider = {};
        shutdown_step("render hooks cleared");
        send_command(RENDER_COMMAND_QUIT, &unused, 8);
        shutdown_step("quit");
        ring->drained.wait();
        shutdown_step("drained");
        // After the join no other thread reads the draw data, the read buffer or the ring.
        setup.thread_manager->join(render_thread_id.load());
        shutdown_step("joined");
        // The last debug GUI frame, when no present took it.
        if (swap_chains) {
            DebugGuiDrawData &gui = swap_chains->debug_gui_draw_data();
            if (gui.valid && gui.lists) free_debug_gui_lists(*this, gui.lists, gui.list_count);
            gui = {};
        }
        deallocate(read_buffer);
        make_delete(*this, ring);
        setup.destroy_device(*this, setup.device_user, device);
    } else {
        // The same order holds here: generators give their shaders back before the shader manager
        // goes.
        release_generators();
        make_delete(*this, shader_manager);
        if (setup.resource_manager) setup.resource_manager->context_provider = {};
        make_delete(*this, null_device);
        make_delete(*this, streaming);
    }
    make_delete(*this, object_manager);
    make_delete(*this, generators);
    resource_generator::shutdown_modifier_types(*this);
    // A fence that was created but not waited for still has its event in the table.
    for (Event *e : fences)
        if (e) destroy_event(e);
}

// Builds the record on the stack as header, payload and padding, then writes it to the ring. The
// payload is copied, so the caller's memory is free for reuse on return, but anything it points to
// has to live until the command has run.
void RenderInterface::send_command(u32 id, const void *payload, u32 payload_size) {
    const u64 size = u64(payload_size) + sizeof(RenderCommandHeader);
    // The render thread copies every record into its read buffer: a larger one could never be
    // read, and its writer would wait for room forever.
    if (size > READ_BUFFER_SIZE)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/rendering/render_interface", __LINE__,
                             "tarrowen::RenderInterface::send_command",
                             "Render command %u of %llu bytes does not fit the %u-byte read buffer", id,
                             (unsigned long long)size, u32(READ_BUFFER_SIZE));
    alignas(8) u8 record[READ_BUFFER_SIZE];
    // Record sizes are rounded up to a multiple of four. A 5-byte payload with the 8-byte header
    // makes 13, which is stored as 16, and the three extra bytes are zeroed below.
    const RenderCommandHeader header = {id, u32((size + 3) & ~u64(3))};
    memcpy(record, &header, sizeof header);
    memcpy(record + sizeof header, payload, payload_size);
    memset(record + size, 0, header.size - size);
    // A write fails while the ring lacks room; the sender then waits for the render thread to
    // drain it and tries again.
    while (!ring->write(*reinterpret_cast<const RenderCommandHeader *>(record)))
        ring->drained.wait();
}

// The id is the index in the table plus 29, so the first function gets 29 and the second 30.
// Registering a function again returns its first id and ignores the new user pointer.
u32 RenderInterface::register_render_callback(RenderCallback function, void *user) {
    ScopedLock l(callbacks_lock);
    for (u32 i = 0; i < callbacks.size(); ++i)
        if (callbacks[i].function == function) return i + RENDER_COMMAND_FIRST_CALLBACK;
    callbacks.push_back({function, user});
    return callbacks.size() - 1 + RENDER_COMMAND_FIRST_CALLBACK;
}

void RenderInterface::run_render_callback(u32 id, const void *payload) {
    Callback c;
    {
        // The entry is copied under the lock and called after it is released, so a callback may
        // register another one, and growth of the table cannot move the entry in use.
        ScopedLock l(callbacks_lock);
        const u32 index = id - RENDER_COMMAND_FIRST_CALLBACK;
        // An id below 29 would wrap to a huge index, and the first test turns it away before the
        // index matters.
        if (id < RENDER_COMMAND_FIRST_CALLBACK || index >= callbacks.size()) {
            logging::log(LOG_ERROR, INTERFACE_CHANNEL,
                         temp_printf("Render command %u names no registered callback", id));
            return;
        }
        c = callbacks[index];
    }
    c.function(c.user, id, payload);
}

void RenderInterface::post_command_28(const RunFunctionPayload &payload) {
    send(RENDER_COMMAND_RUN_FUNCTION, payload);
}

void RenderInterface::run_on_render_thread(void (*function)(void *data), const void *data16) {
    RunFunctionPayload p;
    // Zeroing leaves object at 0, which makes dispatch_command() call the function with the data
    // alone.
    memset(&p, 0, sizeof p);
    p.function = reinterpret_cast<void *>(function);
    // Exactly 16 bytes are read whatever the function needs, so data16 has to point at that many.
    memcpy(p.data, data16, 16);
    post_command_28(p);
}

void RenderInterface::set_byte_on_render_thread(void *data) {
    // The value comes first and the pointer 8 bytes later, together the 16 bytes that
    // run_on_render_thread() carries. A sender has to use the same layout and keep the target
    // alive until the command has run.
    struct Byte {
        u8 value;
        u8 *target;
    };
    const Byte *b = static_cast<const Byte *>(data);
    *b->target = b->value;
}

// Waits in short steps and pumps the windows between them; if the pump returns false, the rest is
// a plain wait. The event has to stay signalled once set, because a wait that succeeds in the loop
// is followed by one more.
void RenderInterface::wait_pumping_windows(Event &e) {
    // Windows answer during long waits; without windows there is nothing to pump.
    while (setup.pump_windows && !e.wait(1)) {
        if (!setup.pump_windows(setup.windows_user)) break;
    }
    e.wait();
}

void RenderInterface::destroy_event(Event *e) {
    make_delete(*this, e);
}

// Makes an event, stores it in the table and sends it down the ring; the index of its slot is the
// fence. With rendering off the result is 0, which wait_for_fence() then ignores.
u32 RenderInterface::create_fence() {
    if (!rendering_enabled) return 0;
    Event *e = make_new<Event>(*this, true, false, "render fence");
    u32 index;
    {
        ScopedLock l(fences_lock);
        index = 0;
        // The first empty slot is taken, so indices come back into use: once fence 0 has been
        // waited for, the next fence may be 0 again. An old index must therefore not be waited for
        // a second time.
        while (index < fences.size() && fences[index])
            ++index;
        if (index == fences.size()) {
            // Starting from an empty table, this asks for room for 10, then 30, then 70 fences.
            if (fences.size() == fences.capacity()) fences.set_capacity(2 * fences.capacity() + 10);
            fences.push_back(nullptr);
        }
        fences[index] = e;
    }
    // Sent after the lock is released, because sending may have to wait for room in the ring and
    // would hold up other threads' fences.
    send(RENDER_COMMAND_SIGNAL, SignalPayload{e});
    return index;
}

// Waits until the render thread reaches the fence, then destroys its event. Each fence is used up
// by one wait.
void RenderInterface::wait_for_fence(u32 fence, bool help_jobs, bool pump_windows) {
    if (!rendering_enabled) return;
    Event *e;
    {
        ScopedLock l(fences_lock);
        if (fence >= fences.size() || !fences[fence]) return; // not a fence in flight
        e = fences[fence];
        // Emptying the slot under the lock makes this caller the event's only owner, which is what
        // allows it to be destroyed below.
        fences[fence] = nullptr;
    }
    bool done = false;
    if (help_jobs) {
        for (;;) {
            // Jobs run back to back, and the event is looked at only when none was ready. The end
            // of a frame sets stop_helping, which ends the help and leaves the rest to the plain
            // wait below.
            if (setup.run_one_job && setup.run_one_job(setup.job_user, is_render_thread())) continue;
            if (stop_helping.load() != 0) break;
            if (e->wait(1)) {
                done = true;
                break;
            }
        }
    }
    if (!done) {
        if (pump_windows)
            wait_pumping_windows(*e);
        else
            e->wait();
    }
    destroy_event(e);
}

void RenderInterface::update_resources(const ResourceContextsPayload &payload) {
    send(RENDER_COMMAND_UPDATE_RESOURCES, payload);
}

void RenderInterface::begin_frame(u32 frame) {
    send(RENDER_COMMAND_BEGIN_FRAME, BeginFramePayload{frame});
}

void RenderInterface::present(u64 window) {
    send(RENDER_COMMAND_PRESENT, WindowPayload{window});
}

void RenderInterface::end_frame(float time_step, u32 frame) {
    send(RENDER_COMMAND_END_FRAME, EndFramePayload{time_step, frame});
}

// -1 turns pacing off; the other values are the number of earlier frames the GPU may still be
// working on.
bool RenderInterface::is_valid_frame_stacking(i64 n) {
    return n >= -1 && n <= MAX_FRAME_STACKING;
}

// Sets up n + 1 slots that command_present() goes round. With n = 0 a present waits for its own
// fence, and with n = 1 for that of the present before it.
void RenderInterface::set_max_frame_stacking(i32 n) {
    if (!setup.frame_fences || !rendering_enabled) return; // the Direct3D 12 device paces itself
    if (!frame_fences.empty()) {
        // The render thread writes these slots while presenting, so the presents already sent have
        // to run before the slots are waited for and cleared.
        wait_for_fence(create_fence(), false, false);
        wait_frame_fences();
    }
    frame_fence_position = 0;
    frame_fences.clear();
    // An empty array is how command_present() knows that there is no pacing.
    if (n < 0) return;
    frame_fences.resize(u32(n) + 1);
    for (void *&f : frame_fences)
        f = nullptr;
}

// Static with an untyped self so that it can be handed out as a callback. The null device gives a
// null context, which submit and release both accept.
RenderResourceContext *RenderInterface::allocate_resource_context(void *self) {
    RenderInterface &ri = *static_cast<RenderInterface *>(self);
    return ri.device ? ri.device->allocate_resource_context(false)
                     : ri.null_device->allocate_resource_context(false);
}

void RenderInterface::submit_resource_context(void *self, RenderResourceContext *context) {
    RenderInterface &ri = *static_cast<RenderInterface *>(self);
    if (!ri.rendering_enabled || !context) return;
    // Reset before the command is sent: the render thread may set the event at once, and a later
    // reset would wipe that out and leave the release waiting.
    context->event.reset();
    ResourceContextsPayload p = {};
    p.contexts[0] = context;
    p.count = 1;
    ri.update_resources(p);
}

// Waits until the render thread has run the update for this context, then returns the context to
// the device. With rendering off, or for a null context, there is nothing to wait for.
bool RenderInterface::release_resource_context(void *self, RenderResourceContext *context) {
    RenderInterface &ri = *static_cast<RenderInterface *>(self);
    if (!ri.rendering_enabled || !context) return true;
    // Only the main thread pumps windows while it waits.
    if (is_main_thread())
        ri.wait_pumping_windows(context->event);
    else
        context->event.wait();
    ri.device->release_resource_context(context, false);
    return true;
}

void RenderInterface::flush_resource_context(void *self, RenderResourceContext *context) {
    submit_resource_context(self, context);
    release_resource_context(self, context);
}

void RenderInterface::sync_render_thread(void *self) {
    RenderInterface &ri = *static_cast<RenderInterface *>(self);
    ri.wait_for_fence(ri.create_fence(), false, true);
}

// Asks for the idle wait on the render thread, behind the commands already sent, and uses a fence
// to hold the caller until it is over.
void RenderInterface::wait_for_gpu() {
    if (!rendering_enabled) return;
    RenderInterface *self = this;
    u8 data[16] = {};
    // The pointer fills the first 8 of the 16 bytes that run_on_render_thread() copies; the rest
    // stay zero.
    memcpy(data, &self, sizeof self);
    run_on_render_thread(
        [](void *d) {
            RenderInterface *ri;
            memcpy(&ri, d, sizeof ri);
            if (ri->device) ri->device->wait_for_gpu_idle();
        },
        data);
    sync_render_thread(this);
}

void RenderInterface::release_generators() {
    // Normally the render configuration's unload has released them; their shaders must go back
    // before the shader manager does.
    if (generators->entries.empty()) return;
    RenderResourceContext *context = allocate_resource_context(this);
    resource_generator::release_resource_generators(*generators, context, setup.resource_manager,
                                                    device ? device
                                                           : static_cast<RenderDevice *>(null_device));
    // The context is null with the null device, and then there is nothing to submit.
    if (context) flush_resource_context(this, context);
}

void RenderInterface::render_thread_main(void *self) {
    RenderInterface &ri = *static_cast<RenderInterface *>(self);
    const u32 me = os::current_thread_id();
    // The constructor stores the id only after start_thread() has returned, which may be later
    // than this point. Waiting for it means that no command runs while render_thread_id is still
    // 0.
    while (ri.render_thread_id.load(std::memory_order_acquire) != me)
        os::yield_thread();
    ri.setup.thread_manager->set_render_thread_id(me);
    error_context::make_thread_error_context(*ri.setup.backing);
    while (!ri.quit) {
        // The record stays in the read buffer only until the next read, so a command that needs
        // its payload for longer has to copy it.
        if (ri.ring->read(ri.read_buffer)) {
            ri.dispatch_command(*reinterpret_cast<const RenderCommandHeader *>(ri.read_buffer));
            continue;
        }
        // The ring was empty. If data has come in since, the loop goes straight back to reading.
        if (ri.ring->data.wait(0)) continue;
        for (;;) {
            // Idle time goes to jobs. After a job the event is only polled, so that the next job
            // or command starts at once; without a job the thread waits briefly instead of
            // spinning.
            const bool ran = ri.setup.run_one_job && ri.setup.run_one_job(ri.setup.job_user, true);
            if (ri.ring->data.wait(ran ? 0 : 1)) break;
        }
    }
    ri.ring->reset();
    error_context::shutdown_thread(*ri.setup.backing);
    ri.setup.thread_manager->set_render_thread_id(0);
}

// Grows the flags on demand, with new ones at 0: for index 3 and one existing flag, three are
// added. The reference holds until the next growth.
u8 &RenderInterface::presented_flag(u32 swap_chain) {
    while (presented.size() <= swap_chain)
        presented.push_back(0);
    return presented[swap_chain];
}

void RenderInterface::command_update_resources(const ResourceContextsPayload &p) {
    // The payload has room for eight contexts, so a larger count is cut to that.
    const u32 count = p.count < 8 ? p.count : 8;
    device->update_resources(count, p.contexts);
    // The events are set only after the device has taken the work. A thread in
    // release_resource_context() may then give its context back at once, so a context is not
    // touched after its event is set.
    for (u32 i = 0; i < count; ++i)
        p.contexts[i]->event.set();
}

void RenderInterface::command_present(u64 window) {
    const u32 index = swap_chains->find_swap_chain(window);
    // Presents only if command_render_world() has drawn into this swap chain since its last
    // present.
    if (index == SwapChainBackend::NONE || index >= presented.size() || !presented[index]) return;
    presented[index] = 0;
    u32 width = 0, height = 0;
    swap_chains->back_buffer_size(index, width, height);
    // A size of zero is replaced, so that the streaming requests below have a real screen size to
    // work with.
    streaming->back_buffer_width = width ? width : 1280;
    streaming->back_buffer_height = height ? height : 720;
    if (streaming->streamer)
        streaming->request_from_screen(streaming->back_buffer_width, streaming->back_buffer_height);
    // A plug-in that returns true has presented in the device's place.
    if (!PluginManager::override_present_swap_chain(index)) device->present(index);
    if (frame_fences.empty()) return;
    // The new fence goes into the current slot and the next slot holds the oldest one, which is
    // waited for and emptied. With three slots the fourth present waits for the second one's
    // fence, so an unfinished fence is not overwritten.
    frame_fences[frame_fence_position] = swap_chains->create_gpu_fence();
    frame_fence_position = (frame_fence_position + 1) % frame_fences.size();
    if (void *&f = frame_fences[frame_fence_position]) {
        swap_chains->wait_gpu_fence(f);
        f = nullptr;
    }
}

// Empties each slot as it goes, so a second call finds nothing left to wait for.
void RenderInterface::wait_frame_fences() {
    for (void *&f : frame_fences) {
        if (f) swap_chains->wait_gpu_fence(f);
        f = nullptr;
    }
}

namespace {

// The command's payload, which follows its header unaligned.
template <typename T> T read_payload(const u8 *payload) {
    // Copying also lets a handler keep the values after the read buffer is used again. It suits
    // only types that can be copied byte by byte.
    T p;
    memcpy(&p, payload, sizeof p);
    return p;
}

} // namespace

void RenderInterface::command_create_swap_chain(const CreateSwapChainPayload &p) {
    const u32 index = swap_chains->create_swap_chain(p.window, p.width, p.height, p.fullscreen != 0);
    if (index == SwapChainBackend::NONE) {
        logging::log(LOG_ERROR, INTERFACE_CHANNEL,
                     temp_printf("Could not create a %u x %u swap chain for the window", p.width, p.height));
        return;
    }
    // The index may have belonged to an earlier swap chain, so its old flag is cleared and nothing
    // is presented until a world is drawn.
    presented_flag(index) = 0;
    u32 width = 0, height = 0;
    // The size is asked for again because the log and the plug-ins should get the back buffer's
    // real size, not the requested one.
    swap_chains->back_buffer_size(index, width, height);
    logging::log(
        LOG_INFO, INTERFACE_CHANNEL,
        temp_printf("Swap chain %u: %u x %u%s", index, width, height, p.fullscreen ? ", fullscreen" : ""));
    PluginManager::notify_swap_chain_created(index, width, height);
}

void RenderInterface::command_destroy_swap_chain(u64 window) {
    const u32 index = swap_chains->find_swap_chain(window);
    if (index == SwapChainBackend::NONE) return;
    swap_chains->destroy_swap_chain(index);
    // Plug-ins hear of it after the swap chain is gone, so the index only tells them which one it
    // was.
    for_each_render_events([&](const RenderEventPluginApi &e) {
        if (e.swap_chain_destroyed) e.swap_chain_destroyed(index);
    });
}

void RenderInterface::command_render_world(const RenderWorldPayload &p) {
    const u32 index = swap_chains->find_swap_chain(p.window);
    if (index == SwapChainBackend::NONE) return;
    // Marks the swap chain as drawn, which the next command_present() for this window needs.
    presented_flag(index) = 1;
    // The swap chain is made current before the view is rendered, so that the drawing goes to this
    // window's back buffer.
    device->activate_swap_chain(index, nullptr, 0);
    device->current_swap_chain = index;
    render_view(p, index);
}

void RenderInterface::command_end_frame(const EndFramePayload &p) {
    // Threads helping with jobs in wait_for_fence() stop and simply wait from here until the next
    // BEGIN_FRAME clears the flag.
    stop_helping.store(1);
    run_texture_streaming(p.time_step);
    swap_chains->end_frame();
    for_each_render_events([](const RenderEventPluginApi &e) {
        if (e.end_frame) e.end_frame();
    });
}

// Returns true when the id belongs to this group, even if the window has no swap chain, so that
// dispatch_command() looks no further.
bool RenderInterface::dispatch_swap_chain_command(u32 id, const u8 *payload) {
    switch (id) {
    case RENDER_COMMAND_CREATE_SWAP_CHAIN:
        command_create_swap_chain(read_payload<CreateSwapChainPayload>(payload));
        return true;
    case RENDER_COMMAND_DESTROY_SWAP_CHAIN:
        command_destroy_swap_chain(read_payload<WindowPayload>(payload).window);
        return true;
    case RENDER_COMMAND_RESIZE_SWAP_CHAIN: {
        const ResizeSwapChainPayload p = read_payload<ResizeSwapChainPayload>(payload);
        device->resize_render_targets(swap_chains->find_swap_chain(p.window), p.width, p.height);
        return true;
    }
    case RENDER_COMMAND_RELEASE_SWAP_CHAINS:
        // A fence still in the ring would keep the device it came from.
        wait_frame_fences();
        swap_chains->release_swap_chains();
        return true;
    case RENDER_COMMAND_SET_FULLSCREEN: {
        const SetFullscreenPayload p = read_payload<SetFullscreenPayload>(payload);
        // The window's swap chain may be gone by the time the command runs; the command then does
        // nothing but still counts as handled.
        const u32 index = swap_chains->find_swap_chain(p.window);
        if (index != SwapChainBackend::NONE) swap_chains->set_fullscreen(index, p.fullscreen != 0, p.output);
        return true;
    }
    case RENDER_COMMAND_SET_WINDOWED_SIZE: {
        const ResizeSwapChainPayload p = read_payload<ResizeSwapChainPayload>(payload);
        const u32 index = swap_chains->find_swap_chain(p.window);
        if (index != SwapChainBackend::NONE) swap_chains->set_windowed_size(index, p.width, p.height);
        return true;
    }
    case RENDER_COMMAND_SET_VSYNC: {
        const SetVsyncPayload p = read_payload<SetVsyncPayload>(payload);
        const u32 index = swap_chains->find_swap_chain(p.window);
        if (index != SwapChainBackend::NONE) swap_chains->set_vsync(index, p.vsync != 0);
        return true;
    }
    default:
        return false;
    }
}

// Works like dispatch_swap_chain_command(): true means the id was handled here.
bool RenderInterface::dispatch_frame_command(u32 id, const u8 *payload) {
    switch (id) {
    case RENDER_COMMAND_OPEN_DEVICE:
        device->open(read_payload<OpenDevicePayload>(payload).settings);
        return true;
    case RENDER_COMMAND_RENDER_WORLD:
        command_render_world(read_payload<RenderWorldPayload>(payload));
        return true;
    case RENDER_COMMAND_PRESENT:
        command_present(read_payload<WindowPayload>(payload).window);
        return true;
    case RENDER_COMMAND_BEGIN_FRAME:
        // Lets wait_for_fence() run jobs again, after the last END_FRAME stopped it.
        stop_helping.store(0);
        for_each_render_events([](const RenderEventPluginApi &e) {
            if (e.begin_frame) e.begin_frame();
        });
        return true;
    case RENDER_COMMAND_END_FRAME:
        command_end_frame(read_payload<EndFramePayload>(payload));
        return true;
    case RENDER_COMMAND_UPDATE_RESOURCES:
        command_update_resources(read_payload<ResourceContextsPayload>(payload));
        return true;
    case RENDER_COMMAND_DISPATCH_CONTEXTS:
    case RENDER_COMMAND_RELEASE_CONTEXTS: {
        const RenderContextsPayload p = read_payload<RenderContextsPayload>(payload);
        // Cut to the eight contexts that the payload can hold.
        const u32 count = p.count < 8 ? p.count : 8;
        if (id == RENDER_COMMAND_DISPATCH_CONTEXTS)
            device->dispatch_render_contexts(count, p.contexts);
        else if (count)
            device->release_render_contexts(p.contexts, count);
        return true;
    }
    case RENDER_COMMAND_DEBUG_GUI: {
        DebugGuiDrawData &kept = swap_chains->debug_gui_draw_data();
        // A copy that no present has drawn yet is replaced: its draw lists would be lost.
        if (kept.valid && kept.lists) free_debug_gui_lists(*this, kept.lists, kept.list_count);
        // The copy takes over the draw lists. They are freed at present, by the next debug GUI
        // command or by the destructor.
        memcpy(&kept, payload, sizeof kept);
        return true;
    }
    default:
        return false;
    }
}

// Offers the record to the three groups in turn and handles the remaining ids itself.
void RenderInterface::dispatch_command(const RenderCommandHeader &record) {
    const u8 *payload = reinterpret_cast<const u8 *>(&record) + sizeof(RenderCommandHeader);
    if (dispatch_world_command(record) || dispatch_swap_chain_command(record.id, payload) ||
        dispatch_frame_command(record.id, payload))
        return;
    switch (record.id) {
    case RENDER_COMMAND_QUIT:
        // The loop in render_thread_main() ends once this command returns.
        quit = 1;
        return;
    case RENDER_COMMAND_SIGNAL:
        // The waiting thread may destroy the event as soon as it is set, so nothing here may use
        // it afterwards.
        read_payload<SignalPayload>(payload).event->set();
        return;
    case RENDER_COMMAND_READ_BACK: {
        // The resource travels by value in front of the two numbers, so a sender has to lay out
        // its payload the same way.
        struct ReadBack {
            RenderResource resource;
            u64 first, second;
        };
        const ReadBack p = read_payload<ReadBack>(payload);
        swap_chains->read_back(p.resource.handle, p.first, p.second);
        return;
    }
    case RENDER_COMMAND_RUN_GENERATOR:
        resource_generator::run_generator_command(
            *generators, read_payload<RunGeneratorPayload>(payload).name, *device, *shader_manager);
        return;
    case RENDER_COMMAND_SET_CONFIG_VARIABLE:
        internal_set_config_variable(read_payload<SetConfigVariablePayload>(payload));
        return;
    case RENDER_COMMAND_RUN_FUNCTION: {
        // A copy that is not const, because the function gets a writable pointer to the data. The
        // pointer is good only during the call.
        RunFunctionPayload p = read_payload<RunFunctionPayload>(payload);
        if (p.object == 0)
            reinterpret_cast<void (*)(void *)>(p.function)(p.data);
        else
            reinterpret_cast<void (*)(void *, void *)>(p.function)(reinterpret_cast<void *>(p.object),
                                                                   p.data);
        return;
    }
    default:
        // World registration, state updates and particles belong to the render world; 14, 19 and 26
        // are not used.
        if (record.id >= RENDER_COMMAND_FIRST_CALLBACK) run_render_callback(record.id, payload);
        return;
    }
}

u32 create_render_fence(RenderInterface *render_interface) {
    // 0 can also be the index of a real fence, so the wait has to be given the same interface
    // pointer as the creation.
    return render_interface ? render_interface->create_fence() : 0;
}

void wait_for_render_fence(RenderInterface *render_interface, u32 fence) {
    if (render_interface) render_interface->wait_for_fence(fence, false, false);
}

} // namespace tarrowen
