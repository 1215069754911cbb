/*
 * Turns what a renderer asks of its device into text lines a test can compare. Device and swap
 * chain operations append to calls, while dispatch_render_contexts gathers entries, sorts them and
 * passes each to execute, which appends to executed. Swap chain operations also update per-slot
 * vectors, from which the window and back buffer queries answer without logging. Both logs only
 * grow here, so a test interested in one phase clears them itself.
 */
#pragma once

// A render device without a GPU: every abstract operation is logged with its arguments, resource
// contexts are read record by record, and dispatch sorts the gathered entries and logs what each
// executed command would do. Render thread only, like a real device.

#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarrowen::test {

class RecordingRenderDevice : public RenderDevice, public SwapChainBackend {
public:
    explicit RecordingRenderDevice(Allocator &a) : RenderDevice(a) {
        swap_chain_resizing = [](void *self, u32 s, u32 w, u32 h) {
            static_cast<RecordingRenderDevice *>(self)->log("swap_chain_resizing", s, w, h);
        };
        swap_chain_resized = [](void *self, u32 s, u32 w, u32 h) {
            static_cast<RecordingRenderDevice *>(self)->log("swap_chain_resized", s, w, h);
        };
        // The hooks are captureless lambdas and reach the device through this pointer. They cast
        // it from void straight to RecordingRenderDevice, so it must be set from a pointer of that
        // type: with two bases, a base pointer can hold another address.
        hook_user_data = this;
    }
    // The contexts still out must be released by the test before the device goes.

    bool open(const void *) override {
        calls.push_back("open");
        return true;
    }
    void present(u32 swap_chain) override { log("present", swap_chain); }
    void wait_for_gpu_idle() override { calls.push_back("wait_for_gpu_idle"); }
    void resize_swap_chain_implementation(u32 s, u32 w, u32 h) override { log("resize_swap_chain", s, w, h); }
    void alloc(RenderResource *d) override { log("alloc", d->type, d->handle); }
    void dealloc(RenderResource *d) override { log("dealloc", d->type, d->handle); }

    void update_resources(u32 count, RenderResourceContext *const *contexts) override {
        for (u32 i = 0; i < count; ++i) {
            CommandStream &s = contexts[i]->stream;
            // Reading moves read_position, so a stream that was walked before has to be rewound
            // first.
            s.read_position = 0;
            CommandRecord r;
            while (s.next_record(r)) {
                const RenderResource *head = static_cast<const RenderResource *>(r.payload);
                if (r.kind == RESOURCE_ALLOC_RENDER_TARGET) {
                    RenderTargetDescription *created =
                        register_render_target(*static_cast<const RenderTargetDescription *>(r.payload));
                    // A null result from register_render_target leaves no line in the log.
                    if (created) log("create_render_target", created->resource.handle);
                } else if (r.kind == RESOURCE_DEALLOC_RENDER_TARGET) {
                    // The handle is read from the record's payload, not from the registry, so it
                    // is still there after the target is unregistered.
                    if (unregister_render_target(*static_cast<const RenderTargetDescription *>(r.payload)))
                        log("destroy_render_target", head->handle);
                } else {
                    log("resource_record", r.kind);
                }
            }
        }
    }

    void dispatch_render_contexts(u32 count, RenderContext *const *contexts) override {
        // Entries of all contexts go into one array before sorting, so the order of execution is
        // decided across contexts, not within each. The copies still point at the streams that
        // execute reads from.
        Array<CommandEntry> gathered(device_allocator);
        for (u32 i = 0; i < count; ++i)
            for (const CommandEntry &e : contexts[i]->entries)
                gathered.push_back(e);
        radix_sort_commands(gathered);
        for (const CommandEntry &e : gathered)
            execute(e);
    }

    // What an executed command did: "<kind> <handle or -> <rect or ->".
    void execute(const CommandEntry &e) {
        CommandStream &s = *e.stream;
        s.read_position = e.offset;
        CommandRecord r;
        // A size of 0 counts as 1, enough to let one record through: at offset 64 the bound is 65,
        // so the record at 64 is read and the position is then past it. A range goes on while
        // records start before offset + size.
        while (s.read_position < e.offset + (e.size ? e.size : 1) && s.next_record(r)) {
            char text[96];
            const u8 *p = static_cast<const u8 *>(r.payload);
            // Stays ffffffff in the text for kinds whose handle is not read below.
            u32 handle = 0xFFFFFFFF;
            if (r.kind == RENDER_COMMAND_DRAW) memcpy(&handle, p + DRAW_SHADER_HANDLE, 4);
            if (r.kind == RENDER_COMMAND_SET_RENDER_TARGET) memcpy(&handle, p + 4, 4);
            if (r.kind == RENDER_COMMAND_GENERATE_MIPS || r.kind == RENDER_COMMAND_SET_DEPTH_STENCIL)
                memcpy(&handle, p, 4);
            if (r.kind == RENDER_COMMAND_SET_SCISSOR || r.kind == RENDER_COMMAND_SET_VIEWPORTS) {
                RelativeRect rect;
                memcpy(&rect, p + 8, sizeof(rect));
                const PixelRect px = pixel_rect(rect, target_width, target_height);
                snprintf(text, sizeof(text), "command %u rect %u,%u-%u,%u", r.kind, px.left, px.top, px.right,
                         px.bottom);
            } else {
                snprintf(text, sizeof(text), "command %u handle %08x", r.kind, handle);
            }
            executed.push_back(text);
            if (e.kind != COMMAND_ENTRY_RANGE) break; // other entries span one record
        }
    }

    // Swap chains: slot i belongs to windows[i] (0 once destroyed), its back buffer is sizes[i].
    u32 create_swap_chain(u64 window, u32 width, u32 height, bool fullscreen) override {
        // The log gets only the low 32 bits of the window, while windows keeps the full value that
        // find_swap_chain compares: window 0x100000005 is logged as 5.
        log("create_swap_chain", u32(window), width, height);
        windows.push_back(window);
        sizes.push_back({width, height});
        fullscreen_outputs.resize(windows.size(), -1);
        fullscreen_outputs.back() = fullscreen ? 0 : -1;
        return u32(windows.size() - 1);
    }
    void destroy_swap_chain(u32 s) override {
        log("destroy_swap_chain", s);
        // The slot is cleared, not erased, so the indices handed out for later swap chains stay
        // valid.
        windows[s] = 0;
    }
    u32 find_swap_chain(u64 window) override {
        // Window 0 finds nothing, since 0 marks a destroyed slot.
        for (u32 i = 0; i < windows.size(); ++i)
            if (windows[i] && windows[i] == window) return i;
        return NONE;
    }
    void back_buffer_size(u32 s, u32 &width, u32 &height) override {
        width = sizes[s].first;
        height = sizes[s].second;
    }
    void release_swap_chains() override { calls.push_back("release_swap_chains"); }
    void set_fullscreen(u32 s, bool on, u32 output) override {
        log("set_fullscreen", s, on, output);
        fullscreen_outputs.resize(windows.size(), -1);
        fullscreen_outputs[s] = on ? int(output) : -1;
    }
    // Display: `outputs` are the desktop rectangles of adapter 0's outputs.
    void list_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) override {
        DisplayAdapterInfo *adapter = make_new<DisplayAdapterInfo>(a, a);
        adapter->name = "recording";
        for (const auto &r : outputs) {
            DisplayOutputInfo *o = make_new<DisplayOutputInfo>(a, a);
            o->left = r[0], o->top = r[1], o->right = r[2], o->bottom = r[3];
            adapter->outputs.push_back(o);
        }
        list.push_back(adapter);
    }
    bool window_fullscreen(u64 window) override {
        const u32 s = find_swap_chain(window);
        return s < fullscreen_outputs.size() && fullscreen_outputs[s] >= 0;
    }
    // Gives 0 for a windowed or unknown window as well as for output 0; window_fullscreen tells
    // these apart.
    u32 window_fullscreen_output(u64 window) override {
        const u32 s = find_swap_chain(window);
        return s < fullscreen_outputs.size() && fullscreen_outputs[s] >= 0 ? u32(fullscreen_outputs[s]) : 0;
    }
    void display_settings_changed() override { calls.push_back("display_settings_changed"); }
    void set_windowed_size(u32 s, u32 w, u32 h) override { log("set_windowed_size", s, w, h); }
    void set_vsync(u32 s, bool on) override { log("set_vsync", s, on); }
    void read_back(u32 target, u64 a, u64 b) override { log("read_back", target, u32(a), u32(b)); }
    DebugGuiDrawData &debug_gui_draw_data() override {
        return *reinterpret_cast<DebugGuiDrawData *>(gui_data);
    }
    void end_frame() override { calls.push_back("end_frame"); }
    void *create_gpu_fence() override {
        // Counting from 1 keeps the first fence from being a null pointer. The pointer is just
        // this number, which wait_gpu_fence casts back, so it must not be dereferenced.
        log("create_gpu_fence", ++gpu_fences);
        return reinterpret_cast<void *>(u64(gpu_fences));
    }
    void wait_gpu_fence(void *f) override { log("wait_gpu_fence", u32(reinterpret_cast<u64>(f))); }
    void activate_swap_chain(u32 s, void *, u32) override { log("activate_swap_chain", s); }

    std::vector<u64> windows;
    std::vector<std::pair<u32, u32>> sizes;
    std::vector<int> fullscreen_outputs; // per swap chain: its output, -1 windowed
    std::vector<std::array<i32, 4>> outputs = {{0, 0, 1920, 1080}};
    alignas(8) u8 gui_data[48] = {};
    u32 gpu_fences = 0;

    // 0xFFFFFFFF stands for an absent argument, so a last argument of that value is left out of
    // the line. The second number is decimal when a third follows and eight hex digits otherwise:
    // "alloc" with 2 and 31 gives "alloc 2 0000001f".
    void log(const char *what, u32 a, u32 b = 0xFFFFFFFF, u32 c = 0xFFFFFFFF) {
        char text[96];
        if (c != 0xFFFFFFFF)
            snprintf(text, sizeof(text), "%s %u %u %u", what, a, b, c);
        else if (b != 0xFFFFFFFF)
            snprintf(text, sizeof(text), "%s %u %08x", what, a, b);
        else
            snprintf(text, sizeof(text), "%s %u", what, a);
        calls.push_back(text);
    }

    std::vector<std::string> calls;
    std::vector<std::string> executed;
    // Executing RENDER_COMMAND_SET_RENDER_TARGET does not change these, so a test that expects
    // rectangles for another target size sets them itself.
    u32 target_width = 1280, target_height = 720; // the bound target rectangles are taken against
};

} // namespace tarrowen::test
