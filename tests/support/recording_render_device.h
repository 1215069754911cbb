#pragma once

// A render device without a GPU: every abstract operation is logged with its arguments, resource
// contexts are read record by record, and dispatch sorts the gathered entries and logs what each
// executed command would do. Render thread only, like a real device.

#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_device.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarrowen::test {

class RecordingRenderDevice : public RenderDevice {
public:
    explicit RecordingRenderDevice(Allocator &a) : RenderDevice(a) {
        swap_chain_resizing = [](void *self, u32 s, u32 w, u32 h) {
            static_cast<RecordingRenderDevice *>(self)->log("swap_chain_resizing", s, w, h);
        };
        swap_chain_resized = [](void *self, u32 s, u32 w, u32 h) {
            static_cast<RecordingRenderDevice *>(self)->log("swap_chain_resized", s, w, h);
        };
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
            s.read_position = 0;
            CommandRecord r;
            while (s.next_record(r)) {
                const RenderResource *head = static_cast<const RenderResource *>(r.payload);
                if (r.kind == RESOURCE_ALLOC_RENDER_TARGET) {
                    RenderTargetDescription *created =
                        register_render_target(*static_cast<const RenderTargetDescription *>(r.payload));
                    if (created) log("create_render_target", created->resource.handle);
                } else if (r.kind == RESOURCE_DEALLOC_RENDER_TARGET) {
                    if (unregister_render_target(*static_cast<const RenderTargetDescription *>(r.payload)))
                        log("destroy_render_target", head->handle);
                } else {
                    log("resource_record", r.kind);
                }
            }
        }
    }

    void dispatch_render_contexts(u32 count, RenderContext *const *contexts) override {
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
        while (s.read_position < e.offset + (e.size ? e.size : 1) && s.next_record(r)) {
            char text[96];
            const u8 *p = static_cast<const u8 *>(r.payload);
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
    u32 target_width = 1280, target_height = 720; // the bound target rectangles are taken against
};

} // namespace tarrowen::test
