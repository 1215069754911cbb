#pragma once

// Records of the simulated constraint kinds (pendulum, chain, spring) with their expressions as
// constants, for tests that drive them.

#include "engine/animation/animation_constraint.h"
#include "game_data/state_machine_writer.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

// An expression area of constants; each call appends one and gives its word offset.
struct Program {
    std::vector<u32> words;
    u32 operator()(float value) {
        const u32 at = u32(words.size());
        words.push_back(expression_constant(value));
        words.push_back(EXPRESSION_END);
        return at;
    }
};

struct PendulumSource {
    u32 bone = 1, active = 1, mode = 0, soft = 0;
    // twist, mass, length, gravity, damping, limit damping, stiffness, limit angle, wind
    float e[9] = {0, 1, 1, 1, 0, 0, 0, 0, 0};
};
inline std::vector<u8> pendulum(const PendulumSource &s) {
    Program p;
    std::vector<u32> w = {PENDULUM_CONSTRAINT, s.active, 0, s.bone, s.mode, s.soft};
    for (float v : s.e)
        w.push_back(p(v));
    return constraint_record(w, p.words);
}

struct ParticleSource {
    u32 bone = 0, mode = 0, soft = 0;
    float twist = 0, mass = 1, tip = 0, damping = 0, limit_damping = 0, stiffness = 0, angle = 0;
};
struct ChainSource {
    std::vector<ParticleSource> particles;
    u32 active = 1;
    float gravity = 10, pull = 0.5f, wind = 0;
    u32 shape[12] = {0, 0xFFFFFFFF};
};
inline std::vector<u8> chain(const ChainSource &s) {
    Program p;
    std::vector<u32> w = {CHAIN_CONSTRAINT, 0, 0, 0, 0, 0, 0, 0, 0, s.active, 0, u32(s.particles.size())};
    for (float v : {s.gravity, s.pull, s.wind})
        w.push_back(p(v));
    w.insert(w.end(), s.shape, s.shape + 12);
    for (const ParticleSource &q : s.particles) {
        w.insert(w.end(), {q.bone, q.mode, q.soft});
        for (float v : {q.twist, q.mass, q.tip, q.damping, q.limit_damping, q.stiffness, q.angle})
            w.push_back(p(v));
    }
    return constraint_record(w, p.words);
}
// A shape record: type, bone, transform and nine floats.
inline void set_shape(ChainSource &s, u32 type, u32 bone, u32 transform, std::vector<float> values) {
    s.shape[0] = type;
    s.shape[1] = bone;
    s.shape[2] = transform;
    memcpy(s.shape + 3, values.data(), 36);
}

struct SpringSource {
    u32 bone = 1, mode = 0;
    float e[4] = {1, 1, 1, 0}; // length scale, gravity, stiffness, damping
};
inline std::vector<u8> spring(const SpringSource &s) {
    Program p;
    std::vector<u32> w = {SPRING_CONSTRAINT, 0, 0, 0, s.bone, s.mode};
    for (float v : s.e)
        w.push_back(p(v));
    w.resize(16, 0);
    return constraint_record(w, p.words);
}

} // namespace tarrowen::test
