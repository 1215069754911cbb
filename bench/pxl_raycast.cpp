// Rays over 10,000 static boxes and a triangle-mesh ground: PXL's scene raycast (closest hit, and
// every hit into a touch buffer) against Bullet's rayTest with Closest and AllHits callbacks over
// the same shapes in the same kind of Bullet world, the all-hits case sorting its hits by distance
// as the layer does. Both worlds are stepped a while first, as a game's are, so that their broad
// phases have settled.
#include "bench_ratio.h"
#include "pxl_bench_support.h"

#include "pxl/pxl.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace physx;

namespace {

constexpr int kGrid = 100, kRays = 2000, kGroundCells = 64, kSettleSteps = 30;
constexpr float kSpacing = 2.0f, kHalf = 0.4f;

using pxl_bench::Malloc;
using pxl_bench::Quiet;

PxFilterFlags shader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                     PxPairFlags &flags, const void *, PxU32) {
    flags = PxPairFlags(PxU16(PxPairFlag::eDETECT_DISCRETE_CONTACT));
    return PxFilterFlags(PxU16(PxFilterFlag::eDEFAULT));
}

PxVec3 box_position(int i) {
    return PxVec3((i % kGrid) * kSpacing, (i / kGrid) * kSpacing, 1.0f + float(i % 7) * 0.3f);
}

// The ground: a grid of quads at z = 0 under the boxes.
void ground_mesh(std::vector<PxVec3> &vertices, std::vector<PxU32> &indices) {
    const float size = kGrid * kSpacing / kGroundCells;
    for (int y = 0; y <= kGroundCells; ++y)
        for (int x = 0; x <= kGroundCells; ++x)
            vertices.push_back(PxVec3(x * size - 1, y * size - 1, 0));
    for (int y = 0; y < kGroundCells; ++y)
        for (int x = 0; x < kGroundCells; ++x) {
            const PxU32 a = y * (kGroundCells + 1) + x, b = a + 1, c = a + kGroundCells + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// Slanted rays from above across the field: each passes several boxes and ends on the ground.
struct Ray {
    PxVec3 origin, dir;
};
std::vector<Ray> rays() {
    std::vector<Ray> out;
    std::srand(7);
    for (int i = 0; i < kRays; ++i) {
        const float x = float(std::rand() % 1800) / 10, y = float(std::rand() % 1800) / 10;
        PxVec3 d(float(std::rand() % 200 - 100) / 100, float(std::rand() % 200 - 100) / 100, -1.0f);
        d = d * (1.0f / d.magnitude());
        out.push_back({PxVec3(x, y, 10), d});
    }
    return out;
}

struct Ours {
    Ours() {
        foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, quiet);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
        dispatcher = PxDefaultCpuDispatcherCreate(0);
        material = physics->createMaterial(0.5f, 0.5f, 0);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.filterShader = shader;
        desc.cpuDispatcher = dispatcher;
        scene = physics->createScene(desc);
        for (int i = 0; i < kGrid * kGrid; ++i) {
            PxRigidStatic *a = physics->createRigidStatic(PxTransform(box_position(i)));
            PxShape *s = physics->createShape(PxBoxGeometry(kHalf, kHalf, kHalf), *material, true);
            a->attachShape(*s);
            s->release();
            scene->addActor(*a);
        }
        std::vector<PxVec3> vertices;
        std::vector<PxU32> indices;
        ground_mesh(vertices, indices);
        PxTriangleMeshDesc mesh;
        mesh.points.count = PxU32(vertices.size());
        mesh.points.stride = sizeof(PxVec3);
        mesh.points.data = vertices.data();
        mesh.triangles.count = PxU32(indices.size() / 3);
        mesh.triangles.stride = 12;
        mesh.triangles.data = indices.data();
        PxDefaultMemoryOutputStream cooked;
        cooking->cookTriangleMesh(mesh, cooked);
        PxDefaultMemoryInputData in(cooked.getData(), cooked.getSize());
        PxTriangleMesh *ground = physics->createTriangleMesh(in);
        PxRigidStatic *a = physics->createRigidStatic(PxTransform(PxIdentity));
        PxShape *s = physics->createShape(PxTriangleMeshGeometry(ground), *material, true);
        a->attachShape(*s);
        s->release();
        ground->release();
        scene->addActor(*a);
        // A scene the game steps: the broad phase has settled its static objects.
        for (int i = 0; i < kSettleSteps; ++i) {
            scene->simulate(1.0f / 60);
            scene->fetchResults(true);
        }
    }
    Malloc allocator;
    Quiet quiet;
    PxFoundation *foundation;
    PxPhysics *physics;
    PxCooking *cooking;
    PxDefaultCpuDispatcher *dispatcher;
    PxMaterial *material;
    PxScene *scene;
};

// The same Bullet world the layer keeps: static bodies in a dynamics world, stepped twice.
struct Reference {
    Reference()
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config),
          box(btVector3(kHalf, kHalf, kHalf)) {
        for (int i = 0; i < kGrid * kGrid; ++i) {
            const PxVec3 p = box_position(i);
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &box);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            world.addRigidBody(new btRigidBody(info));
        }
        std::vector<PxVec3> v;
        ground_mesh(v, indices);
        for (const PxVec3 &p : v)
            vertices.push_back(btVector3(p.x, p.y, p.z));
        array =
            new btTriangleIndexVertexArray(int(indices.size() / 3), reinterpret_cast<int *>(indices.data()),
                                           12, int(vertices.size()), &vertices[0][0], sizeof(btVector3));
        ground = new btBvhTriangleMeshShape(array, true);
        world.addRigidBody(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, ground)));
        for (int i = 0; i < kSettleSteps; ++i)
            world.stepSimulation(1.0f / 60, 0);
    }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape box;
    std::vector<PxU32> indices;
    std::vector<btVector3> vertices;
    btTriangleIndexVertexArray *array;
    btBvhTriangleMeshShape *ground;
};

Ours &ours_scene() {
    static Ours s;
    return s;
}
Reference &reference_world() {
    ours_scene(); // the same allocator for Bullet's own blocks
    static Reference r;
    return r;
}

const std::vector<Ray> &ray_set() {
    static std::vector<Ray> r = rays();
    return r;
}

btVector3 bt(const PxVec3 &v) {
    return btVector3(v.x, v.y, v.z);
}

// Both worlds are built, and every ray cast once through each, before any case is timed: the case
// that runs first then neither builds its world beside a cold one nor meets the rays first.
void prepare_worlds() {
    static const bool prepared = [] {
        Ours &s = ours_scene();
        Reference &w = reference_world();
        for (const Ray &r : ray_set()) {
            PxRaycastBuffer hit;
            s.scene->raycast(r.origin, r.dir, 50, hit);
            const btVector3 from = bt(r.origin), to = bt(r.origin + r.dir * 50);
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            w.world.rayTest(from, to, closest);
        }
        return true;
    }();
    benchmark::DoNotOptimize(prepared);
}

// What each ray found, one figure a ray: the nearest hit's distance (-1: none) or the number of hits.
using Answers = std::vector<float>;

// Runs `one` for every ray of the set in every iteration; it returns the hits it found and puts its
// ray's figure in `out` (`check`: the figure is checked, not timed). Once timing is over, every ray's figure
// must match what the other library found for it (`expected`), so that a case that finds the wrong hits
// cannot pass as fast.
template <typename F> void run_rays(benchmark::State &state, const Answers &expected, F one) {
    prepare_worlds();
    int hits = 0;
    float out = 0;
    for (auto _ : state)
        for (const Ray &r : ray_set())
            hits += one(r, out, false);
    state.counters["hits"] = float(hits) / float(state.iterations());
    for (size_t i = 0; i < ray_set().size(); ++i) {
        one(ray_set()[i], out, true);
        if (std::fabs(out - expected[i]) > 1e-3f * std::max(1.0f, std::fabs(expected[i])))
            return state.SkipWithError("a ray's hits differ from the other library's");
    }
}

float closest_pxl(const Ray &r, int &n) {
    PxRaycastBuffer hit;
    n = ours_scene().scene->raycast(r.origin, r.dir, 50, hit);
    benchmark::DoNotOptimize(hit.block.distance);
    return n ? hit.block.distance : -1.0f;
}

float closest_reference(const Ray &r, int &n) {
    const btVector3 from = bt(r.origin), to = bt(r.origin + r.dir * 50);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    reference_world().world.rayTest(from, to, hit);
    benchmark::DoNotOptimize(hit.m_closestHitFraction);
    n = int(hit.hasHit());
    return n ? hit.m_closestHitFraction * 50 : -1.0f;
}

int all_pxl(const Ray &r) {
    PxRaycastHit touches[64];
    PxRaycastBuffer all(touches, 64);
    ours_scene().scene->raycast(r.origin, r.dir, 50, all);
    return int(all.getNbTouches());
}

// `objects`: the number of objects hit instead of hits (the layer reports one hit an object, Bullet
// one a mesh triangle); counted only when the figure is checked.
int all_reference(const Ray &r, bool objects = false) {
    const btVector3 from = bt(r.origin), to = bt(r.origin + r.dir * 50);
    btCollisionWorld::AllHitsRayResultCallback all(from, to);
    reference_world().world.rayTest(from, to, all);
    // Nearest first, as the layer hands them out.
    std::vector<float> order(all.m_hitFractions.size());
    for (int i = 0; i < all.m_hitFractions.size(); ++i)
        order[i] = all.m_hitFractions[i];
    std::sort(order.begin(), order.end());
    if (objects) {
        std::vector<const btCollisionObject *> hit;
        for (int i = 0; i < all.m_collisionObjects.size(); ++i)
            hit.push_back(all.m_collisionObjects[i]);
        std::sort(hit.begin(), hit.end());
        return int(std::unique(hit.begin(), hit.end()) - hit.begin());
    }
    return all.m_hitFractions.size();
}

template <typename F> Answers answers(F one) {
    Answers a;
    for (const Ray &r : ray_set())
        a.push_back(one(r));
    return a;
}

const Answers &closest_expected_of_reference() {
    static const Answers a = answers([](const Ray &r) {
        int n;
        return closest_reference(r, n);
    });
    return a;
}
const Answers &closest_expected_of_pxl() {
    static const Answers a = answers([](const Ray &r) {
        int n;
        return closest_pxl(r, n);
    });
    return a;
}
const Answers &all_expected_of_reference() {
    static const Answers a = answers([](const Ray &r) { return float(all_reference(r, true)); });
    return a;
}
const Answers &all_expected_of_pxl() {
    static const Answers a = answers([](const Ray &r) { return float(all_pxl(r)); });
    return a;
}

void closest_ours(benchmark::State &state) {
    run_rays(state, closest_expected_of_reference(), [&](const Ray &r, float &out, bool) {
        int n;
        out = closest_pxl(r, n);
        return n;
    });
}

void closest_bullet(benchmark::State &state) {
    run_rays(state, closest_expected_of_pxl(), [&](const Ray &r, float &out, bool) {
        int n;
        out = closest_reference(r, n);
        return n;
    });
}

void all_ours(benchmark::State &state) {
    run_rays(state, all_expected_of_reference(), [&](const Ray &r, float &out, bool) {
        const int n = all_pxl(r);
        out = float(n);
        return n;
    });
}

void all_bullet(benchmark::State &state) {
    run_rays(state, all_expected_of_pxl(), [&](const Ray &r, float &out, bool check) {
        const int n = all_reference(r, check);
        out = float(n);
        return n;
    });
}

} // namespace

BENCHMARK(closest_ours)->Name("closest/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(closest_bullet)->Name("closest/bullet")->Unit(benchmark::kMillisecond);
BENCHMARK(all_ours)->Name("all_hits/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(all_bullet)->Name("all_hits/bullet")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
