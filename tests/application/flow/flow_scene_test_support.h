#pragma once

#include "../world/world_test_support.h"
#include "application/flow/flow_test_support.h"

#include <memory>

namespace tarrowen::test {
using namespace game_data;

// One node of a type run against the world's units. Its out lists reach a recorder node that
// notes which list fired.
class FlowSceneTest : public WorldTest {
protected:
    enum : u32 {
        RECORDER_TYPE = 3,
        SLOT_A = 32,
        SLOT_B = 48,
        SLOT_C = 64,
        SLOT_D = 80,
        SLOT_E = 96,
        TEXT_A = 128,
        TEXT_B = 256,
        INSTANCE = 512
    };
    static constexpr u32 NC = flow::NOT_CONNECTED;

    FlowSceneTest() : saved(flow_nodes::NodeTriggerTable[RECORDER_TYPE]) {
        fired().clear();
        flow_nodes::NodeTriggerTable[RECORDER_TYPE].trigger =
            [](flow::FlowContext *, const u32 *, u32 entry) { fired().push_back(entry >> 16); };
    }
    ~FlowSceneTest() override { flow_nodes::NodeTriggerTable[RECORDER_TYPE] = saved; }

    static std::vector<u32> &fired() {
        static std::vector<u32> lists;
        return lists;
    }

    struct Node {
        FlowWriter w;
        u32 node;
        std::unique_ptr<FlowInstance> f;
        flow::FlowContext c;
        void run(u32 port = 0) {
            flow::trigger_node(&c, flow::node(f->data(), node), FlowWriter::entry(node, port));
        }
        template <typename T> void set(u32 slot, T v) { memcpy(f->bytes() + slot, &v, sizeof v); }
        void set_text(u32 slot, const char *s) {
            memset(f->bytes() + slot, 0, flow::STRING_FIELD_SIZE);
            memcpy(f->bytes() + slot, s, strnlen(s, flow::STRING_FIELD_SIZE));
        }
        template <typename T> T get(u32 slot) const {
            T v;
            memcpy(&v, f->bytes() + slot, sizeof v);
            return v;
        }
        std::string text(u32 slot) const { return reinterpret_cast<const char *>(f->bytes() + slot); }
    };

    // A node of `type` with `data`, then `lists` out lists (list k reaches the recorder as port k),
    // run in the environment given (the world's by default).
    std::unique_ptr<Node> node(u32 type, std::vector<u32> data, u32 lists = 0,
                               FlowEnvironment *environment = nullptr) {
        auto n = std::make_unique<Node>();
        n->w.image.resize(INSTANCE);
        for (u32 k = 0; k < lists; ++k)
            FlowWriter::append_lists(data, {{FlowWriter::entry(1, k)}});
        n->node = n->w.add_node(type, data);
        n->w.add_node(RECORDER_TYPE);
        n->f = std::make_unique<FlowInstance>(n->w.build());
        n->c = n->f->context(environment ? environment : &world->flow_environment);
        return n;
    }

    static bool near(const Vector3 &a, const Vector3 &b, float tolerance = 1e-5f) {
        return fabsf(a.x - b.x) <= tolerance && fabsf(a.y - b.y) <= tolerance &&
               fabsf(a.z - b.z) <= tolerance;
    }
    bool moving(const Unit *u) const { return u->moving_until_frame == world->frame + 5; }

    flow_nodes::NodeTrigger saved; // the recorder type's own entry, back after the test
};

} // namespace tarrowen::test
