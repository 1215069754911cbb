// A compiled physics scene of 50 boxes in a chain of 49 spherical joints, instantiated, its actors
// made and destroyed, and the scene destroyed again, 200 times: the physics world against raw
// Bullet building and removing the same bodies and constraints.
#include "bench_ratio.h"
#include "bullet_world.h"
#include "engine_physics_world.h"
#include "game_data/physics_scene_writer.h"
#include "game_data/pxl_collection_writer.h"

#include "application/scene_graph/scene_graph.h"
#include "engine/physics/actor.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_scene.h"
#include "foundation/memory/memory_globals.h"

#include <cmath>
#include <vector>

using namespace tarrowen;

namespace {

// Builds a chain of jointed boxes and removes it again, 200 rounds per timed iteration, in the
// engine's world and in Bullet. The engine side loads the chain from bytes written once by
// chain_scene, while Bullet constructs each shape, body and constraint by hand. In both, a `round`
// function does the work and takes a flag that turns on a check of the result. That check runs in
// one extra round after the timing and fails the benchmark if bodies or joints are missing or out
// of place.
constexpr int kBodies = 50, kRounds = 200;

// Spacing of 1.5 m leaves half a metre between unit boxes, and the joint anchors at 0.75 m on
// either side meet midway: 0 + 0.75 = 1.5 - 0.75 for the first pair. The chain thus starts with no
// joint stretched.
float link_x(int i) {
    return float(i) * 1.5f;
}

std::vector<u8> chain_scene() {
    namespace cw = pxl_collection_writer;
    namespace sw = physics_scene_writer;
    sw::Scene s;
    cw::Writer shared;
    // The material lives in the shared collection, and the boxes in the instance collection refer
    // to it by its serial 1.
    shared.material(1, 0.5f, 0.5f, 0.1f);
    s.shared = shared.bytes();
    cw::Writer w;
    cw::Shape box;
    box.geometry = 3;
    box.material = 1;
    for (int i = 0; i < kBodies; ++i) {
        cw::Pose at;
        at.p[0] = link_x(i);
        // Bodies take serials 10 to 59 and joints 100 to 148. The ranges must not meet, and the
        // actor and joint records below have to repeat the same numbers to find their objects.
        w.rigid_dynamic(u32(10 + i), at, 1.0f, 0, {box});
    }
    cw::Pose right, left;
    right.p[0] = 0.75f, left.p[0] = -0.75f;
    // Joint i links bodies i and i + 1, so the loop stops one short: 50 bodies give 49 joints.
    for (int i = 0; i + 1 < kBodies; ++i)
        w.joint(u32(100 + i), 0x100, u32(10 + i), right, u32(11 + i), left);
    s.instance = w.bytes();
    for (int i = 0; i < kBodies; ++i) {
        sw::Actor a;
        // The node is i + 1 because node 0 is the graph's root.
        a.serial = u32(10 + i), a.name = u32(i + 1), a.node = u32(i + 1);
        s.actors.push_back(a);
    }
    for (int i = 0; i + 1 < kBodies; ++i) {
        sw::Joint j;
        j.serial = u32(100 + i);
        s.joints.push_back(j);
    }
    return s.bytes();
}

void ours(benchmark::State &state) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        physics_bench::EnginePhysicsWorld physics(a);
        PhysxPhysicsWorld *world = physics.world;
        const std::vector<u8> data = chain_scene();
        // A root and one node per body, where the body was authored.
        SceneGraph graph(a, kBodies + 1);
        for (u32 n = 0; n <= kBodies; ++n) {
            graph.names[n] = n;
            // Node n carries body n - 1: node 1 is at x = 0, node 2 at 1.5 and node 50 at 73.5.
            // The root stays at the origin.
            graph.world[n] = {
                {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {n ? link_x(int(n) - 1) : 0, 0, 0, 1}}};
        }
        // Sized once and overwritten by each round, so no round pays for allocating it.
        std::vector<Actor *> made(kBodies);
        // `check`: the round's bodies and joints are checked before they go (untimed).
        auto round = [&](bool check) {
            PhysicsScene scene;
            world->create_physics_scene(scene, data.data(), u32(data.size()), IdString64("chain"));
            for (u32 i = 0; i < kBodies; ++i)
                made[i] = world->create_scene_actor(scene, i, graph, nullptr, nullptr);
            // An unchecked round reports success; a checked one replaces this with what it finds.
            bool right = !check;
            if (check) {
                physx::PxU32 joint_ends = 0;
                // An exact count also catches bodies left behind by earlier rounds.
                right = world->scene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC) == kBodies;
                for (int i = 0; i < kBodies; ++i) {
                    Quaternion rotation;
                    Vector3 position;
                    made[i]->world_pose(rotation, position);
                    right = right && std::fabs(position.x - link_x(i)) < 1e-4f;
                    // Each joint is counted by both bodies it links. The two end bodies have one
                    // and the 48 between them two, so 2 + 96 = 98 = 2 * 49.
                    joint_ends += made[i]->px_actor->getNbConstraints();
                }
                right = right && joint_ends == 2 * (kBodies - 1);
            }
            // The actors go first, then the scene they were made from, the reverse of the order
            // they were created in.
            world->destroy_scene_actors(made.data(), kBodies);
            world->destroy_physics_scene(scene);
            return right;
        };
        for (auto _ : state)
            for (int r = 0; r < kRounds; ++r)
                round(false);
        if (!round(true)) state.SkipWithError("the scene's bodies or joints are wrong");
    }
    memory_globals::shutdown();
}

void bullet(benchmark::State &state) {
    auto *reference = new physics_bench::BulletWorld();
    btDiscreteDynamicsWorld *world = &reference->world;
    std::vector<btRigidBody *> bodies(kBodies);
    std::vector<btCollisionShape *> shapes(kBodies);
    std::vector<btTypedConstraint *> joints(kBodies - 1);
    auto round = [&](bool check) {
        {
            for (int i = 0; i < kBodies; ++i) {
                // Every body gets its own shape in every round, so shape creation is part of the
                // measured work.
                shapes[i] = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
                btVector3 inertia;
                shapes[i]->calculateLocalInertia(1.0f, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes[i], inertia);
                info.m_startWorldTransform =
                    btTransform(btQuaternion::getIdentity(), btVector3(link_x(i), 0, 0));
                bodies[i] = new btRigidBody(info);
                world->addRigidBody(bodies[i]);
            }
            for (int i = 0; i + 1 < kBodies; ++i) {
                // The pivots are in each body's own frame, the same 0.75 m anchors as in
                // chain_scene.
                joints[i] = new btPoint2PointConstraint(*bodies[i], *bodies[i + 1], btVector3(0.75f, 0, 0),
                                                        btVector3(-0.75f, 0, 0));
                // `true` turns off collision between the two linked bodies.
                world->addConstraint(joints[i], true);
            }
            bool right = !check;
            if (check) {
                right =
                    world->getNumCollisionObjects() == kBodies && world->getNumConstraints() == kBodies - 1;
                for (int i = 0; i < kBodies; ++i)
                    right = right &&
                            std::fabs(bodies[i]->getWorldTransform().getOrigin().x() - link_x(i)) < 1e-4f;
            }
            // Constraints hold references to their bodies, so they leave the world and are deleted
            // before any body is.
            for (btTypedConstraint *j : joints) {
                world->removeConstraint(j);
                delete j;
            }
            for (int i = 0; i < kBodies; ++i) {
                // Each body leaves the world before it is deleted, and its shape goes last, as the
                // body still points to it.
                world->removeRigidBody(bodies[i]);
                delete bodies[i];
                delete shapes[i];
            }
            return right;
        }
    };
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r)
            round(false);
    // Runs after the timed loop, so the check costs the measurement nothing, and it sees the world
    // as all the earlier rounds left it.
    if (!round(true)) state.SkipWithError("the scene's bodies or joints are wrong");
    delete reference;
}

} // namespace

// One iteration covers 200 rounds, so the time shown is for all of them together.
BENCHMARK(ours)->Name("physics_scene_chain/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bullet)->Name("physics_scene_chain/bullet")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
