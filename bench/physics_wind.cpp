// Wind over 2000 awake boxes, then the update that applies it (one 60 Hz step): the physics world's
// apply_wind with a one-effect vector field against raw Bullet computing the same drag per body
// and applying it with applyForce before the same step.
#include "bench_ratio.h"
#include "bullet_world.h"
#include "engine_physics_world.h"

#include "engine/physics/line_object_owner.h"
#include "engine/physics/vector_field.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// Two benchmarks build the same grid of drifting boxes, one in the engine's world and one in
// Bullet, and time a wind pass plus one step on each. Both take positions, drift, wind and time
// step from the constants and box_position here, so a change to any of them moves both sides
// alike. Setup and teardown stay outside the timed loops. Each side ends by reporting how many
// bodies are still awake, which shows whether the two stepped the same load.
constexpr int kBoxes = 2000;
constexpr float kDt = 1.0f / 60.0f, kWind = 10.0f;
// Every box drifts across the wind, fast enough that neither side lets it sleep.
const Vector3 kDrift = {0, 5, 0};

// Fills a 20 x 10 x 10 grid with 2 m between neighbours, x fastest: box 437 has 437 % 20 = 17, 21
// % 10 = 1 and 437 / 200 = 2, so it sits at (34, 2, 4).
Vector3 box_position(int i) {
    return {(i % 20) * 2.0f, (i / 20 % 10) * 2.0f, (i / 200) * 2.0f};
}

// Results += (kWind, 0, 0, 0) everywhere.
std::vector<u32> wind_block() {
    const float c[4] = {kWind, 0, 0, 0};
    std::vector<u32> words = {0, 2, 32, 0, 1, 1, 1};
    for (float f : c) {
        // Copies the float's bits unchanged; a plain assignment would convert the value and store
        // the integer 10 instead.
        u32 w;
        memcpy(&w, &f, 4);
        words.push_back(w);
    }
    words.push_back(35);
    return words;
}

void ours(benchmark::State &state) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        physics_bench::EnginePhysicsWorld physics(a);
        PhysxPhysicsWorld *world = physics.world;
        std::vector<Actor *> actors;
        for (int i = 0; i < kBoxes; ++i) {
            ActorTemplate body = physics_properties::DEFAULT_ACTOR;
            // Gravity is off here as in the Bullet world, which leaves drift and wind as the only
            // motion.
            body.flags = ActorTemplate::DYNAMIC | ActorTemplate::NO_GRAVITY;
            Actor *actor = physics_bench::create_box(*world, a, box_position(i), body, {0, 1, 1});
            world->set_actor_collision_filter(actor, 1, 0);
            actor->set_velocity(kDrift, {0, 0, 0});
            actors.push_back(actor);
        }
        VectorField field(a);
        const std::vector<u32> block = wind_block();
        // The size goes in as bytes: 7 + 4 + 1 = 12 words make 48.
        field.add({block.data(), u32(block.size() * 4), {-1000, -1000, -1000}, {1000, 1000, 1000}, 1e9f});
        const u64 filter[2] = {0, 1};
        for (auto _ : state) {
            world->apply_wind(&field, filter);
            world->update(kDt, nullptr);
        }
        state.counters["awake"] = double(world->awake_dynamic.size());
        for (Actor *actor : actors)
            world->destroy_actor(actor);
    }
    memory_globals::shutdown();
}

void bullet(benchmark::State &state) {
    auto *reference = new physics_bench::BulletWorld();
    btDiscreteDynamicsWorld *world = &reference->world;
    world->setGravity(btVector3(0, 0, 0));
    auto *shape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    const float mass = 1000.0f; // density 1000, one cubic metre
    btVector3 inertia;
    shape->calculateLocalInertia(mass, inertia);
    std::vector<btRigidBody *> bodies;
    for (int i = 0; i < kBoxes; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        const Vector3 p = box_position(i);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        bodies.push_back(new btRigidBody(info));
        bodies.back()->setLinearVelocity(btVector3(kDrift.x, kDrift.y, kDrift.z));
        world->addRigidBody(bodies.back());
    }
    // A unit cube: area (1 + 1 + 1) / 3, extent 0.5, drag 1.
    const float area = 1.0f, extent = 0.5f, longest_update = 4.0f / 60.0f;
    for (auto _ : state) {
        for (btRigidBody *b : bodies) {
            // Drag follows the air's speed relative to the body: on the first step (10, 0, 0) -
            // (0, 5, 0) = (10, -5, 0), about 11.18 m/s.
            const btVector3 w = btVector3(kWind, 0, 0) - b->getLinearVelocity();
            const float s = w.length();
            // A body moving exactly with the wind has s = 0, and the test avoids dividing by it.
            const btVector3 d = s > 0 ? w / s : btVector3(0, 0, 0);
            float force = area * 1.225f * 1.0f * s * s * 0.5f;
            const float acceleration = force * b->getInvMass();
            // Caps the force so that one longest_update of it cannot change the speed by more than
            // s. On the first step the force is about 76.6 N, so 0.0766 m/s² over 1/15 s gives
            // 0.005 m/s and the cap stays idle.
            if (longest_update * acceleration > s) force *= s / (longest_update * acceleration);
            b->applyForce(d * force, btVector3(0, 0, extent * 0.5f));
        }
        // With zero substeps Bullet takes one step of exactly kDt, with no accumulator that could
        // skip or repeat steps.
        world->stepSimulation(kDt, 0, kDt);
    }
    int active = 0;
    for (btRigidBody *b : bodies)
        active += b->isActive();
    state.counters["awake"] = active;
    for (btRigidBody *b : bodies) {
        world->removeRigidBody(b);
        delete b;
    }
    // The bodies share this one shape, so it goes after the last of them.
    delete shape;
    delete reference;
}

} // namespace

BENCHMARK(ours)->Name("wind_2000_boxes/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet)->Name("wind_2000_boxes/bullet")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
