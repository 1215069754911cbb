// 100 movers each walking 600 moves in circles over a triangle-mesh ground with 200 static boxes: the
// engine's movers against Bullet's kinematic character controller making the same moves.
#include "bench_ratio.h"
#include "bullet_world.h"
#include "engine_physics_world.h"

#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "foundation/memory/memory_globals.h"
#include "support/pxl_mesh_writer.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// Walks the same 100 capsules over the same bumpy ground and boxes with the engine's movers and
// with Bullet's character controllers. The terrain, box layout, start points and per-move steps
// come from the shared functions below, which depend only on their arguments, so both sides get
// the same course. Every timed iteration first puts the movers back at their starts and then makes
// all moves. The count standing on the ground after the last move is reported for each side as a
// check that they behaved alike.
constexpr int kMovers = 100, kMoves = 600, kBoxes = 200, kCells = 64;
constexpr float kDt = 1.0f / 60.0f, kStep = 0.1f, kFall = 0.1f, kPi = 3.14159265f;
constexpr float kHeight = 2, kRadius = 0.5f, kSkin = 0.05f;
const u32 kMoverFilter = 0x4D4F5645;

// Stays within 0.2 m of zero. The mesh, the boxes and the start points all use it, so objects keep
// their place on the ground if the formula changes.
float ground_height(float x, float y) {
    return 0.2f * std::sin(x * 0.3f) * std::cos(y * 0.3f);
}

// A 64 m square of 1 m cells with gentle bumps.
void ground_mesh(std::vector<pxl_mesh_writer::Vec3> &vertices, std::vector<u32> &indices) {
    // Writes 65 x 65 vertices row by row, so vertex (x, y) has index y * 65 + x; the cell loop
    // below relies on that order.
    for (int y = 0; y <= kCells; ++y)
        for (int x = 0; x <= kCells; ++x)
            vertices.push_back({float(x), float(y), ground_height(float(x), float(y))});
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x) {
            // Corners of one cell: for cell (0, 0) a = 0, b = 1, c = 65, d = 66. The triangles 0,
            // 1, 66 and 0, 66, 65 both run counter-clockwise seen from above, so their faces point
            // up.
            const u32 a = y * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// One-metre boxes scattered over the ground, many across the movers' circles.
Vector3 box_position(int i) {
    // Hashing the index scatters the boxes yet repeats exactly in each world and run; unsigned
    // overflow simply wraps. Both coordinates fall in 2 to 59.99, inside the 64 m ground. Box 0
    // has h = 0, so x = 2; then h = 12345, 12345 >> 8 = 48 and y = 2.48.
    u32 h = u32(i) * 2654435761u;
    const float x = 2 + float(h % 5800) / 100;
    h = h * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat quickly, so they are shifted out.
    const float y = 2 + float((h >> 8) % 5800) / 100;
    return {x, y, ground_height(x, y) + 0.5f};
}

// Movers start 6 m apart, so their circles (radius about 1.9 m) never meet.
Vector3 start_of(int i) {
    // Ten movers to a row: mover 37 starts at x = 3 + 7 * 6 = 45 and y = 3 + 3 * 6 = 21.
    const float x = 3 + (i % 10) * 6.0f, y = 3 + (i / 10) * 6.0f;
    return {x, y, ground_height(x, y) + 0.3f};
}

Vector3 walk(int mover, int move) {
    // 120 moves make a full turn of 3 degrees each, so 600 moves are five laps. Each mover is 7
    // moves ahead of the one before it, which makes mover 1 start at 21 degrees. The step is
    // level; each side adds its own fall.
    const float a = (move + mover * 7) * (2 * kPi / 120);
    return {kStep * std::cos(a), kStep * std::sin(a), 0};
}

ShapeDesc shape_of(u32 type) {
    ShapeDesc s;
    // Starts from all zeros so that fields the callers leave alone are defined. The identity pose
    // has to be written out below, as a zeroed matrix is not a valid transform.
    memset(static_cast<void *>(&s), 0, sizeof s);
    s.type = type;
    s.material = physics_properties::DEFAULT_MATERIAL;
    s.shape = {0, 1, 1};
    s.local_pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return s;
}

void ours(benchmark::State &state) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    {
        physics_bench::EnginePhysicsWorld physics(a);
        // Registers the filter name that the mover description carries, ahead of the first
        // create_mover.
        physics.properties.collision_filters.push_back({kMoverFilter, {1, 1}});
        PhysxPhysicsWorld *world = physics.world;

        std::vector<pxl_mesh_writer::Vec3> vertices;
        std::vector<u32> indices;
        ground_mesh(vertices, indices);
        const std::vector<u8> bytes = pxl_mesh_writer::triangle_mesh(vertices, indices);
        // The mesh is read from memory, so `bytes` has to last until createTriangleMesh returns.
        physx::PxDefaultMemoryInputData in(bytes.data(), u32(bytes.size()));
        physx::PxTriangleMesh *mesh = physics.sdk.context->physics->createTriangleMesh(in);

        const u32 name = 1;
        const IdString64 unit("ground");
        // Makes an actor of one shape at p, unrotated; the ground and all the boxes go through it.
        auto create = [&](const ShapeDesc &s, const Vector3 &p) {
            ActorDesc desc(a);
            desc.shapes.push_back(s);
            const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {p.x, p.y, p.z, 1}}};
            return world->create_actor(desc, make_new<TemplateShapeFlags>(world->allocator(), 0u), pose,
                                       nullptr, nullptr, &name, &unit);
        };
        std::vector<Actor *> actors;
        ShapeDesc ground = shape_of(SHAPE_TRIANGLE_MESH);
        ground.mesh = mesh;
        actors.push_back(create(ground, {0, 0, 0}));
        ShapeDesc box = shape_of(SHAPE_BOX);
        box.half_extents[0] = box.half_extents[1] = box.half_extents[2] = 0.5f;
        for (int i = 0; i < kBoxes; ++i)
            actors.push_back(create(box, box_position(i)));

        // The slope limit is given as a cosine, cos 45° = 0.707, while Bullet takes the same limit
        // as an angle.
        const MoverDesc desc = {0,           kHeight,    kRadius, kMoverFilter, std::cos(kPi / 4),
                                Mover::NONE, Mover::NONE};
        std::vector<Mover *> movers;
        for (int i = 0; i < kMovers; ++i)
            movers.push_back(world->create_mover(desc, start_of(i), nullptr));

        int standing = 0;
        for (auto _ : state) {
            for (int i = 0; i < kMovers; ++i)
                movers[i]->set_position(start_of(i));
            // Moves form the outer loop, so all movers advance by one move before any makes its
            // next, as they would frame by frame.
            for (int k = 0; k < kMoves; ++k)
                for (int i = 0; i < kMovers; ++i) {
                    Vector3 d = walk(i, k);
                    // A constant 0.1 m downward per move holds the mover to the ground as it falls
                    // away.
                    d.z = -kFall;
                    movers[i]->move(d);
                }
            // Cleared each time, so the counter holds the last iteration's movers and not a sum.
            standing = 0;
            for (Mover *m : movers)
                standing += m->standing;
        }
        state.counters["standing"] = standing;
        for (Mover *m : movers)
            world->destroy_mover(m);
        for (Actor *actor : actors)
            world->destroy_actor(actor);
        // Drops the reference held since createTriangleMesh, after the ground actor that used the
        // mesh is gone.
        mesh->release();
    }
    memory_globals::shutdown();
}

void bullet(benchmark::State &state) {
    auto *reference = new physics_bench::BulletWorld();
    auto *ghostPairs = new btGhostPairCallback();
    // Lets the broadphase fill each ghost's list of overlapping objects, which the controller
    // works from. It must be in place before the ghosts are added, or their lists would stay empty
    // and the movers would pass through everything.
    reference->broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairs);
    btDiscreteDynamicsWorld *world = &reference->world;

    std::vector<pxl_mesh_writer::Vec3> vertices;
    std::vector<u32> indices;
    ground_mesh(vertices, indices);
    auto *triangles = new btTriangleMesh();
    for (size_t i = 0; i < indices.size(); i += 3) {
        auto v = [&](u32 k) { return btVector3(vertices[k].x, vertices[k].y, vertices[k].z); };
        triangles->addTriangle(v(indices[i]), v(indices[i + 1]), v(indices[i + 2]));
    }
    auto *groundShape = new btBvhTriangleMeshShape(triangles, true);
    auto *boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btCollisionObject *> statics;
    auto add_static = [&](btCollisionShape *shape, const btVector3 &p) {
        auto *o = new btCollisionObject();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), p));
        // The mask leaves out other statics, so the ground and boxes form no pairs among
        // themselves.
        world->addCollisionObject(o, btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        statics.push_back(o);
    };
    add_static(groundShape, btVector3(0, 0, 0));
    for (int i = 0; i < kBoxes; ++i) {
        const Vector3 p = box_position(i);
        add_static(boxShape, btVector3(p.x, p.y, p.z));
    }

    // The same capsule: the radius inside the contact offset, the centre above the foot point.
    auto *capsule = new btCapsuleShapeZ(kRadius - kSkin, kHeight);
    // A btCapsuleShapeZ height excludes the caps, so the centre is 1 + 0.5 = 1.5 m above the foot
    // point that start_of gives.
    const float centre = kHeight * 0.5f + kRadius;
    auto origin_of = [&](int i) {
        const Vector3 p = start_of(i);
        return btVector3(p.x, p.y, p.z + centre);
    };
    std::vector<btPairCachingGhostObject *> ghosts;
    std::vector<btKinematicCharacterController *> controllers;
    for (int i = 0; i < kMovers; ++i) {
        auto *ghost = new btPairCachingGhostObject();
        ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), origin_of(i)));
        ghost->setCollisionShape(capsule);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        // The mask has no character group, so the ghosts never collide with one another.
        world->addCollisionObject(ghost, btBroadphaseProxy::CharacterFilter,
                                  btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        auto *c = new btKinematicCharacterController(ghost, capsule, 0.0f, btVector3(0, 0, 1));
        // Picks the gravity that falls kFall in one step from rest: 0.1 / (1/60)² = 360, and 360 *
        // kDt * kDt = 0.1 m.
        c->setGravity(btVector3(0, 0, -kFall / (kDt * kDt)));
        c->setMaxSlope(kPi / 4);
        ghosts.push_back(ghost);
        controllers.push_back(c);
    }

    int standing = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMovers; ++i) {
            // Clears the vertical speed and cached pairs left from the last iteration; warp alone
            // only moves the ghost.
            controllers[i]->reset(world);
            controllers[i]->warp(origin_of(i));
        }
        for (int k = 0; k < kMoves; ++k)
            for (int i = 0; i < kMovers; ++i) {
                const Vector3 d = walk(i, k);
                // The walk direction is a displacement per step, not a speed, so the 0.1 m step
                // goes in as it is. Its z stays 0 because gravity supplies the fall.
                controllers[i]->setWalkDirection(btVector3(d.x, d.y, d.z));
                // preStep takes the ghost's current position as the start of the step, so it has
                // to precede playerStep. Driving the controllers directly leaves the cost of a
                // whole world step out of the timing.
                controllers[i]->preStep(world);
                controllers[i]->playerStep(world, kDt);
            }
        standing = 0;
        for (btKinematicCharacterController *c : controllers)
            standing += c->onGround();
    }
    state.counters["standing"] = standing;

    for (int i = 0; i < kMovers; ++i) {
        world->removeCollisionObject(ghosts[i]);
        delete controllers[i];
        delete ghosts[i];
    }
    for (btCollisionObject *o : statics) {
        world->removeCollisionObject(o);
        delete o;
    }
    // Shapes go after the objects that used them, the triangles after the ground shape that reads
    // them, and the pair callback after the world whose broadphase points to it.
    delete capsule;
    delete boxShape;
    delete groundShape;
    delete triangles;
    delete reference;
    delete ghostPairs;
}

} // namespace

BENCHMARK(ours)->Name("movers_walking/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bullet)->Name("movers_walking/bullet")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
