#pragma once

#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"

#include <cstring>
#include <map>
#include <vector>

namespace tarrowen::test {

// A render world that owns one state-reflection buffer, keeps an object table and records what
// render-side twins tell it about light culling.
class RecordingRenderWorld : public RenderWorldServices {
public:
    struct Bounds {
        u32 light;
        Vector4 min, max;
    };
    struct Mark {
        u32 light, mark;
    };
    struct Record {
        u32 kind;
        std::vector<u8> payload;
        u32 payload_offset; // in the stream, to check alignment
        template <typename T> T at(u32 offset) const {
            T v;
            memcpy(&v, payload.data() + offset, sizeof v);
            return v;
        }
    };

    RecordingRenderWorld(Allocator &a, ShaderManager *shaders = nullptr)
        : allocator(&a), shaders(shaders), buffer(a), current(&buffer) {
        buffer.owner = static_cast<RenderWorldServices *>(this);
    }

    Allocator &render_allocator() override { return *allocator; }
    ShaderManager *shader_manager() override { return shaders; }
    void *find_object(u32 id) override {
        auto i = objects.find(id);
        return i == objects.end() ? nullptr : i->second;
    }
    RenderSceneGraph *scene_graph(u32 id) override {
        return static_cast<RenderSceneGraph *>(find_object(id));
    }
    u32 slot_of(u32 id) override {
        auto i = slots.find(id);
        return i == slots.end() ? 0xFFFFFFFF : i->second;
    }
    u32 light_occlusion_id(u32 light_name) override { return light_name ^ 0x5A5A5A5Au; }
    void set_light_bounds(u32 light, const Vector4 &min, const Vector4 &max) override {
        bounds.push_back({light, min, max});
    }
    void mark_light(u32 light, u32 mark) override { marks.push_back({light, mark}); }

    // Gives the object a reference into this world, as the proxy does at registration.
    void attach(RenderObjectReference &r, u32 id) {
        r.id = id;
        r.buffer = &current;
    }

    // Every record of the stream, from its start.
    static std::vector<Record> records_of(CommandStream &s) {
        std::vector<Record> out;
        s.read_position = 0;
        CommandRecord r;
        while (s.next_record(r)) {
            const u8 *p = static_cast<const u8 *>(r.payload);
            out.push_back({r.kind, std::vector<u8>(p, p + r.payload_size), u32(p - s.data)});
        }
        return out;
    }
    // The records of update stream 0 since the last call.
    std::vector<Record> take_records() {
        std::vector<Record> out = records_of(buffer.update_stream(0));
        buffer.reset();
        return out;
    }

    Allocator *allocator;
    ShaderManager *shaders;
    StateReflectionStream buffer;
    StateReflectionStream *current;
    std::map<u32, void *> objects;
    std::map<u32, u32> slots; // object id -> slot
    std::vector<Bounds> bounds;
    std::vector<Mark> marks;
};

} // namespace tarrowen::test
