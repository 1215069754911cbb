#pragma once

#include "application/flow/flow_test_support.h"

#include <cmath>
#include <memory>

namespace tarrowen::test {
using namespace game_data;

// Instance slots for one node's inputs and outputs: 16 bytes apart for numbers and vectors, then
// 128-byte string fields.
enum : u32 {
    SA = 32,
    SB = 48,
    SC = 64,
    SD = 80,
    SE = 96,
    TA = 128,
    TB = 256,
    TC = 384,
    INSTANCE_BYTES = 512
};
constexpr u32 NC = flow::NOT_CONNECTED;

// One node of `type` with `data` as its words, run straight through the dispatcher.
struct ValueNode {
    ValueNode(u32 type, std::vector<u32> data, FlowEnvironment *environment = nullptr) {
        w.image.resize(INSTANCE_BYTES);
        node = w.add_node(type, std::move(data));
        f = std::make_unique<FlowInstance>(w.build());
        c = f->context(environment);
    }
    void run(u32 port = 0) {
        flow::trigger_node(&c, flow::node(f->data(), node), FlowWriter::entry(node, port));
    }
    template <typename T> void set(u32 slot, T v) { memcpy(f->bytes() + slot, &v, sizeof v); }
    void set_text(u32 slot, const std::string &s) {
        memset(f->bytes() + slot, 0, flow::STRING_FIELD_SIZE);
        memcpy(f->bytes() + slot, s.data(), s.size() < 128 ? s.size() : 128);
    }
    template <typename T> T get(u32 slot) const {
        T v;
        memcpy(&v, f->bytes() + slot, sizeof v);
        return v;
    }
    std::string text(u32 slot) const {
        return std::string(reinterpret_cast<const char *>(f->bytes() + slot));
    }

    FlowWriter w;
    u32 node;
    std::unique_ptr<FlowInstance> f;
    flow::FlowContext c;
};

// Equal floats, or both NaN.
inline bool same_float(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace tarrowen::test
