/*
 * Runs a render interface over a recording device so that tests can load render configurations
 * from text and read back what changed. A test fills `settings`, `user` and `config`, calls
 * `start` and then `load`; the settings are handed over in `start`, while `config` is read anew by
 * `load`. Work done on the render thread is there to check after `sync`. Shader lookups come back
 * into the fixture through a callback, which logs them in `steps`.
 */
#pragma once

#include "application/rendering/render_interface.h"
#include "application/rendering/shader_library.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/render_globals.h"
#include "foundation/config/config_value.h"
#include "foundation/thread/thread_manager.h"
#include "support/captured_log.h"
#include "support/recording_render_device.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarrowen::test {

// A render interface over a recording device with settings.ini, user settings and a render
// configuration from text. Its shader library loader finds one group, "core", of one empty library,
// "core_lib"; every lookup of either is written into `steps` as "<type> <name id>".
class RenderConfigTest : public WithRenderConfig {
protected:
    // Both globals are in place before a test can call `start`. The group lists its library by id,
    // which ties the "core" lookup to the "core_lib" one.
    RenderConfigTest()
        : threads(memory_globals::default_allocator(), "main"), group(memory_globals::default_allocator()),
          library(make_new<ShaderLibrary>(memory_globals::default_allocator(),
                                          memory_globals::default_allocator())) {
        thread_globals::thread_manager = &threads;
        render_globals::init(memory_globals::default_allocator());
        user.make_object();
        group.libraries.push_back(IdString64("core_lib").id());
    }
    ~RenderConfigTest() override {
        // The interface ends first, while the library, the render globals and the thread manager
        // it was given still exist.
        ri.reset();
        shader_library::destroy_library(nullptr, library, memory_globals::default_allocator(), nullptr);
        render_globals::shutdown();
        thread_globals::thread_manager = nullptr;
    }

    // With `rendering` false no device maker is passed and `device` stays null, but the lookup is
    // still installed, so empty `steps` prove that nothing was asked for.
    void start(bool rendering = true) {
        RenderInterfaceSetup s = {};
        s.backing = &memory_globals::default_allocator();
        s.thread_manager = &threads;
        s.rendering = rendering;
        if (rendering) {
            // A plain function pointer cannot capture, so the fixture arrives through
            // `device_user`. One object serves as both the device and the swap chain backend.
            s.make_device = [](RenderInterface &a, void *self,
                               SwapChainBackend **swap_chains) -> RenderDevice * {
                auto *t = static_cast<RenderConfigTest *>(self);
                t->device = new RecordingRenderDevice(a);
                t->device->outputs = t->outputs;
                *swap_chains = t->device;
                return t->device;
            };
            s.destroy_device = [](Allocator &, void *, RenderDevice *d) { delete d; };
            s.device_user = this;
        }
        s.settings_root = settings.root();
        s.settings_win32 = settings["win32"];
        s.user_settings = &user;
        ri = std::make_unique<RenderInterface>(s);
        ri->shader_libraries->lookup_user = this;
        ri->shader_libraries->lookup = [](void *self, IdString64 type, IdString64 name) -> void * {
            auto *t = static_cast<RenderConfigTest *>(self);
            step(t, type == IdString64("shader_library") ? "shader_library" : "group", name.id());
            if (type == IdString64("shader_library_group") && name == IdString64("core")) return &t->group;
            if (type == IdString64("shader_library") && name == IdString64("core_lib")) return t->library;
            return nullptr;
        };
    }
    // The names of the groups the loader holds online.
    std::vector<u64> online_groups() const {
        std::vector<u64> out;
        for (const ShaderLibraryLoader::OnlineGroup &g : ri->shader_libraries->online)
            out.push_back(g.name);
        return out;
    }
    // An id of 0 is left out: ("group", 5) gives "group 5", ("group", 0) gives "group". The lock
    // lets callbacks on different threads append.
    static void step(void *self, const char *what, u64 id = 0) {
        auto *t = static_cast<RenderConfigTest *>(self);
        std::lock_guard<std::mutex> l(t->steps_lock);
        t->steps.push_back(id ? std::string(what) + " " + std::to_string(id) : what);
    }
    void load(u32 mode) { ri->load_render_config(config.root(), IdString64("boot"), mode); }
    // A parse error ends only this function: the failure is recorded, `user` keeps its old value
    // and the calling test goes on.
    void parse_user(const char *text) {
        ConfigValue parsed(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(text, u32(strlen(text)), parsed), nullptr);
        user.swap(parsed);
    }
    void sync() { ri->wait_for_fence(ri->create_fence(), false, false); }
    const render_settings::Value *setting(const char *name) {
        const render_settings::Entry *e =
            render_settings::find(render_globals::settings(), IdString32(name).id());
        return e ? &e->value : nullptr;
    }
    const render_settings::Value *cap(const char *name) {
        const render_settings::Entry *e =
            render_settings::find(render_globals::caps(), IdString32(name).id());
        return e ? &e->value : nullptr;
    }

    // Null and other kinds give an empty vector, so a comparison fails instead of reading through
    // a bad pointer.
    static std::vector<float> floats(const render_settings::Value *v) {
        return v && v->kind == render_settings::FLOAT_ARRAY
                   ? std::vector<float>(v->floats->begin(), v->floats->end())
                   : std::vector<float>();
    }

    ThreadManager threads;
    ConfigText settings{"{}"};
    ConfigText config{"{}"};
    ConfigValue user{memory_globals::default_allocator()};
    std::vector<std::array<i32, 4>> outputs = {{0, 0, 1920, 1080}};
    // Owned by the interface, which deletes it through `destroy_device`; it dangles once `ri` is
    // reset.
    RecordingRenderDevice *device = nullptr;
    ShaderLibraryGroup group;
    ShaderLibrary *library;
    std::unique_ptr<RenderInterface> ri;
    std::mutex steps_lock;
    std::vector<std::string> steps;
};

} // namespace tarrowen::test
