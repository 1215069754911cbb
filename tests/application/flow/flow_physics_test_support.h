#pragma once

#include "application/flow/flow_nodes.h"
#include "application/flow/runtime.h"
#include "engine/physics/actor.h"
#include "foundation/memory/memory_globals.h"
#include "pxl/pxl.h"
#include "game_data/flow_writer.h"
#include "support/script_world.h"

#include <cstdlib>
#include <memory>

namespace tarrowen::test {
using namespace game_data;

// Physics nodes run on real bodies of the script world's physics. Each node's out lists name a
// counting node, so a test sees whether (and how often) a node fired.
class FlowPhysicsTest : public ScriptPhysicsTest {
protected:
    enum : u32 { COUNTER_TYPE = 221, INSTANCE_SIZE = 1024 }; // a type without a node record of its own
    static constexpr u32 NC = flow::NOT_CONNECTED;
    // A port list of one entry: the counting node (node 1).
    static constexpr u32 LIST[2] = {1, 1};

    FlowPhysicsTest() : environment(allocator, &application, world) {
        saved = flow_nodes::NodeTriggerTable[COUNTER_TYPE];
        flow_nodes::NodeTriggerTable[COUNTER_TYPE].trigger = [](flow::FlowContext *, const u32 *, u32) {
            ++fired();
        };
        fired() = 0;
    }
    ~FlowPhysicsTest() override {
        flow_nodes::NodeTriggerTable[COUNTER_TYPE] = saved;
        free(block);
        free(instance);
    }

    static u32 &fired() {
        static u32 count = 0;
        return count;
    }

    // Words of node data, followed by `lists` copies of LIST.
    static std::vector<u32> with_lists(std::vector<u32> words, u32 lists = 1) {
        for (u32 i = 0; i < lists; ++i)
            words.insert(words.end(), LIST, LIST + 2);
        return words;
    }

    // Makes the flow of one node (node 0) of `type` and the counting node; the instance is zeroed.
    void make(u32 type, const std::vector<u32> &data) {
        FlowWriter w;
        w.image.assign(INSTANCE_SIZE, 0);
        w.add_node(type, data);
        w.add_node(COUNTER_TYPE);
        const std::vector<u8> bytes = w.build();
        free(block);
        free(instance);
        if (posix_memalign(&block, 16, bytes.size()) || posix_memalign(&instance, 16, INSTANCE_SIZE)) abort();
        memcpy(block, bytes.data(), bytes.size());
        memset(instance, 0, INSTANCE_SIZE);
        context = {static_cast<const flow::FlowData *>(block), static_cast<u8 *>(instance), &environment,
                   nullptr};
    }
    using ScriptWorldTest::run; // Lua chunks
    // Runs node 0 through port `port`; the count of fires starts again.
    void run(u32 port = 0) {
        fired() = 0;
        flow::trigger_node(&context, flow::node(context.data, 0), FlowWriter::entry(0, port));
    }
    // Makes and runs.
    void run(u32 type, const std::vector<u32> &data, u32 port = 0) {
        make(type, data);
        run(port);
    }

    template <typename T> void set(u32 slot, const T &v) { memcpy(context.instance + slot, &v, sizeof v); }
    void set_text(u32 slot, const char *text) {
        memset(context.instance + slot, 0, flow::STRING_FIELD_SIZE);
        memcpy(context.instance + slot, text, strlen(text));
    }
    void set_actor(u32 slot, const Actor *a) { set<u64>(slot, reinterpret_cast<u64>(a)); }
    template <typename T> T get(u32 slot) const {
        T v;
        memcpy(&v, context.instance + slot, sizeof v);
        return v;
    }

    static physx::PxRigidDynamic &body(const Actor *a) { return *a->px_actor->is<physx::PxRigidDynamic>(); }
    static Vector3 velocity(const Actor *a) {
        const physx::PxVec3 v = body(a).getLinearVelocity();
        return {v.x, v.y, v.z};
    }
    static Vector3 spin(const Actor *a) {
        const physx::PxVec3 v = body(a).getAngularVelocity();
        return {v.x, v.y, v.z};
    }
    static void place(Actor *a, float x, float y, float z) {
        memory_globals::NewDeleteTrapOff trap;
        a->px_actor->setGlobalPose(physx::PxTransform(x, y, z));
    }

    // A unit "units/crates" of box actors at its root: one of the template per name.
    const UnitResource &add_crates(const std::vector<std::pair<const char *, const char *>> &actors) {
        const float half[3] = {0.5f, 0.5f, 0.5f};
        UnitWriter writer;
        for (const auto &[name, kind] : actors)
            writer.actors.push_back(box_actor(IdString32(name).id(), IdString32("root").id(), half,
                                              IdString32(kind).id(), IdString32("group_a").id(),
                                              IdString32("wood").id()));
        return add_unit("units/crates", {{"root"}}, writer);
    }

    FlowEnvironment environment;
    flow::FlowContext context = {};
    void *block = nullptr;
    void *instance = nullptr;
    flow_nodes::NodeTrigger saved;
};

} // namespace tarrowen::test

namespace tarrowen {
// Three floats compared exactly (found by argument lookup from the test macros).
inline bool operator==(const Vector3 &a, const Vector3 &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline std::ostream &operator<<(std::ostream &o, const Vector3 &v) {
    return o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace tarrowen
