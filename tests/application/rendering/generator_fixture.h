#pragma once

// What generator tests share: a render interface over a recording device, render targets the
// device knows, a generator context that records into contexts the test reads back, and test
// modifier kinds registered as extension types.

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_config_text.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"
#include "support/test_render_interface.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace tarrowen::test {

inline u32 id(const char *name) {
    return IdString32(name).id();
}

// One command of a recorded context: its kind and payload bytes, as resource records are kept.
using RecordedCommand = ResourceRecord;
// An entry with the commands of its span.
struct RecordedEntry {
    u64 key;
    u32 kind;
    std::vector<RecordedCommand> commands;
};

inline std::vector<RecordedEntry> recorded(RenderContext &rc) {
    std::vector<RecordedEntry> out;
    for (const CommandEntry &e : rc.entries) {
        RecordedEntry r = {e.sort_key, e.kind, {}};
        CommandStream &s = *e.stream;
        s.read_position = e.offset;
        CommandRecord c;
        while (s.read_position < e.offset + e.size && s.next_record(c)) {
            const u8 *p = static_cast<const u8 *>(c.payload);
            r.commands.push_back({c.kind, std::vector<u8>(p, p + c.payload_size)});
            if (e.kind != COMMAND_ENTRY_RANGE) break;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Order numbers of the entries' keys over a base key.
inline std::vector<u32> order_numbers(const std::vector<RecordedEntry> &entries, u64 base) {
    std::vector<u32> out;
    for (const RecordedEntry &e : entries)
        if (e.key) out.push_back(u32((e.key & ~base) >> resource_generator::ORDER_SHIFT));
    return out;
}

class GeneratorFixture : public WithRenderConfig {
protected:
    GeneratorFixture()
        : renderer(memory_globals::default_allocator()), contexts(allocator), registry(allocator) {
        ri = renderer.render_interface;
        device = renderer.device;
        resources = std::make_unique<RenderResourceSet>(allocator);
        memset(&context, 0, sizeof context);
        context.device = device;
        context.render_contexts = &contexts;
        context.resource_set = resources.get();
        context.viewport[2] = context.viewport[3] = 1.0f;
        context.depth_range[1] = 1.0f;
        context.modifier_registry = &registry;
        context.shader_manager = ri->shader_manager;
    }
    ~GeneratorFixture() override {
        release_contexts();
        resource_generator::release_resource_generators(*ri->generators, nullptr, nullptr, device);
        for (auto &t : targets)
            device->unregister_render_target(t);
        resources.reset();
    }

    // A render target of the set and of the device.
    RenderTargetDescription &add_target(const char *name, u32 width, u32 height, u32 mips = 1) {
        targets.emplace_back();
        RenderTargetDescription &d = targets.back();
        init_render_target_description(d, RenderResource::RENDER_TARGET);
        d.width = width;
        d.height = height;
        d.mip_levels = mips;
        d.resource.handle = device->handle_allocator->allocate(RenderResource::RENDER_TARGET);
        device->register_render_target(d);
        resources->set(IdString32(name), &d.resource);
        return d;
    }

    // The generators of a "resource_generators" text, loaded into the render interface's table.
    void load(const std::string &generators) {
        config = std::make_unique<ConfigText>("resource_generators = " + generators);
        resource_generator::load_resource_generators(*ri->generators, (*config)["resource_generators"],
                                                     nullptr, *ri);
    }
    resource_generator::ResourceGenerator &generator(const char *name) {
        resource_generator::ResourceGenerator *g = ri->generators->find(id(name));
        EXPECT_NE(g, nullptr) << name;
        return *g;
    }
    void release_contexts() {
        if (!contexts.empty()) device->release_render_contexts(contexts.data(), contexts.size());
        contexts.clear();
    }
    std::vector<RecordedEntry> run(const char *name, u64 base) {
        release_contexts();
        resource_generator::render(generator(name), base, context);
        return recorded(*contexts[0]);
    }

    TestAllocator allocator;
    TestRenderInterface renderer;
    RenderInterface *ri;
    RecordingRenderDevice *device;
    std::unique_ptr<RenderResourceSet> resources;
    std::deque<RenderTargetDescription> targets;
    Array<RenderContext *> contexts;
    resource_generator::ModifierRegistry registry;
    resource_generator::GeneratorContext context;
    std::unique_ptr<ConfigText> config;
    CapturedLog log;
};

} // namespace tarrowen::test
