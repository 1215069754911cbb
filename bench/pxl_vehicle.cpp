// 64 four-wheel vehicles driving for 600 steps on a triangle-mesh ground: PXL's vehicle model
// (batched suspension raycasts, drive update, scene step) against Bullet's btRaycastVehicle with the
// same wheels, springs and engine force.
#include "bench_ratio.h"
#include "bullet_world.h"
#include "pxl_bench_support.h"

#include "pxl/pxl.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <vector>

using namespace physx;

namespace {

// Both benchmarks drive the same fleet from start() over the ground of ground_mesh(), and time
// only the stepping. ours() has to run the vehicle model by hand: suspension raycasts write into
// shared buffers, the vehicle update turns them into forces, and the scene step then moves the
// bodies. bullet() registers its vehicles with the world, which updates them inside its own step.
// Throttle and steering are set once at construction and hold for the whole run. Each reports the
// mean final y, by which the two can be compared.
constexpr int kVehicles = 64, kSteps = 600, kGrid = 40;
constexpr float kDt = 1.0f / 60.0f, kCell = 10.0f, kRadius = 0.4f, kMass = 1200;
// Wheel centres relative to the chassis: the first two are the front pair at y = 1.4, which is why
// `w < 2` picks the steered wheels below.
const float kWheels[4][3] = {
    {-0.9f, 1.4f, -0.3f}, {0.9f, 1.4f, -0.3f}, {-0.9f, -1.4f, -0.3f}, {0.9f, -1.4f, -0.3f}};

using pxl_bench::Malloc;
using pxl_bench::Quiet;

// A gently waved grid of kGrid x kGrid cells centred on the origin.
void ground_mesh(std::vector<PxVec3> &points, std::vector<PxU32> &indices) {
    // There are 41 x 41 vertices, one more each way than cells, from -200 to 200. Heights cycle
    // through 0, 0.05 and 0.1 along each row and column.
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x)
            points.push_back(PxVec3((x - kGrid / 2) * kCell, (y - kGrid / 2) * kCell, ((x + y) % 3) * 0.05f));
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            // Corners of one cell: for x = 1, y = 2, a = 2 * 41 + 1 = 83, b = 84, c = 124, d =
            // 125. Both triangles run counter-clockwise seen from above, so their normals point
            // up.
            const PxU32 a = PxU32(y * (kGrid + 1) + x), b = a + 1, c = a + kGrid + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// Eight columns 8 apart and eight rows 12 apart: vehicle 9 starts at x = 8 - 28 = -20, y = 12 - 60
// = -48. At z = 0.75 a wheel centre is at 0.45 and its lowest point at 0.05, within the range of
// ground heights.
PxVec3 start(int i) {
    return PxVec3((i % 8) * 8.0f - 28, (i / 8) * 12.0f - 60, 0.75f);
}

PxFilterFlags solve_all(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                        PxPairFlags &flags, const void *, PxU32) {
    flags = PxPairFlags(PxU16(PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eSOLVE_CONTACT));
    return PxFilterFlags();
}

// Run for a shape a suspension ray may hit. Bit 0 of word0 marks a chassis, set in make_vehicle(),
// so rays pass through vehicles, their own included, and stop at the ground, whose word0 is left
// at its default.
PxQueryHitType::Enum ignore_vehicles(PxFilterData, PxFilterData shape, const void *, PxU32, PxHitFlags &) {
    return shape.word0 & 1 ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

struct Sdk {
    Sdk() {
        foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
        dispatcher = PxDefaultCpuDispatcherCreate(0);
        material = physics->createMaterial(0.8f, 0.8f, 0.0f);
        // The vehicle library has to be initialised before make_vehicle() sets up the first
        // vehicle.
        PxInitVehicleSDK(*physics);
        std::vector<PxVec3> points;
        std::vector<PxU32> indices;
        ground_mesh(points, indices);
        PxTriangleMeshDesc desc;
        desc.points.count = PxU32(points.size());
        desc.points.stride = sizeof(PxVec3);
        desc.points.data = points.data();
        desc.triangles.count = PxU32(indices.size() / 3);
        // Three 32-bit indices make one triangle, hence 12 bytes.
        desc.triangles.stride = 12;
        desc.triangles.data = indices.data();
        PxDefaultMemoryOutputStream out;
        cooking->cookTriangleMesh(desc, out);
        // Reads from the memory owned by `out`, so the stream must stay alive until the mesh is
        // created.
        PxDefaultMemoryInputData in(out.getData(), out.getSize());
        mesh = physics->createTriangleMesh(in);
    }
    Malloc allocator;
    Quiet errors;
    PxFoundation *foundation;
    PxPhysics *physics;
    PxCooking *cooking;
    PxDefaultCpuDispatcher *dispatcher;
    PxMaterial *material;
    PxTriangleMesh *mesh;
};
Sdk &sdk() {
    static Sdk s;
    return s;
}

// Builds the body, describes its wheels, then hands both to the vehicle. The caller has to release
// the vehicle and its body separately.
PxVehicleDrive4W *make_vehicle(Sdk &s, PxScene &scene, int i) {
    PxRigidDynamic *body = s.physics->createRigidDynamic(PxTransform(start(i)));
    PxShape *chassis = s.physics->createShape(PxBoxGeometry(1, 2, 0.25f), *s.material, true);
    chassis->setQueryFilterData(PxFilterData(1, 0, 0, 0));
    body->attachShape(*chassis);
    chassis->release();
    body->setMass(kMass);
    // The inertia of a solid 2 x 4 x 0.5 box of mass 1200: 100 * (16 + 0.25) = 1625, 100 * (4 +
    // 0.25) = 425, 100 * (4 + 16) = 2000. bullet() uses the same figures.
    body->setMassSpaceInertiaTensor(PxVec3(1625, 425, 2000));
    PxVehicleWheelsSimData *wheels = PxVehicleWheelsSimData::allocate(4);
    for (PxU32 w = 0; w < 4; ++w) {
        PxVehicleWheelData wheel;
        wheel.mRadius = kRadius;
        wheel.mWidth = 0.3f;
        // A solid cylinder of mass 20: 0.5 * 20 * 0.4 * 0.4 = 1.6.
        wheel.mMOI = 0.5f * 20 * kRadius * kRadius;
        wheel.mMaxSteer = w < 2 ? 0.5f : 0;
        wheels->setWheelData(w, wheel);
        PxVehicleSuspensionData suspension;
        suspension.mSpringStrength = 35000;
        suspension.mSpringDamperRate = 4500;
        // The wheels sit symmetrically about the centre, so each carries a quarter of the mass,
        // 300.
        suspension.mSprungMass = kMass / 4;
        wheels->setSuspensionData(w, suspension);
        wheels->setTireData(w, PxVehicleTireData());
        const PxVec3 centre(kWheels[w][0], kWheels[w][1], kWheels[w][2]);
        wheels->setWheelCentreOffset(w, centre);
        wheels->setSuspForceAppPointOffset(w, centre);
        wheels->setTireForceAppPointOffset(w, centre);
        wheels->setSuspTravelDirection(w, PxVec3(0, 0, -1));
    }
    PxVehicleDriveSimData4W drive;
    PxVehicleDrive4W *v = PxVehicleDrive4W::allocate(4);
    v->setup(s.physics, body, *wheels, drive, 0);
    // The description is needed only until setup() has taken it over.
    wheels->free();
    // Must come before the gear and the inputs, since it resets the drive state and would wipe
    // them.
    v->setToRestState();
    v->mDriveDynData.forceGearChange(PxVehicleGearsData::eFIRST);
    v->mDriveDynData.setUseAutoGears(true);
    v->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL, 0.6f);
    // Odd vehicles turn right, even ones go straight. 0.2 of the 0.5 maximum steer is 0.1 radians,
    // the angle bullet() sets directly.
    v->mDriveDynData.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT, i % 2 ? 0.2f : 0);
    scene.addActor(*body);
    return v;
}

void ours(benchmark::State &state) {
    Sdk &s = sdk();
    for (auto _ : state) {
        state.PauseTiming();
        PxSceneDesc desc(s.physics->getTolerancesScale());
        desc.gravity = PxVec3(0, 0, -9.82f);
        desc.filterShader = solve_all;
        desc.cpuDispatcher = s.dispatcher;
        PxScene *scene = s.physics->createScene(desc);
        PxRigidStatic *ground = s.physics->createRigidStatic(PxTransform(PxIdentity));
        PxShape *shape = s.physics->createShape(PxTriangleMeshGeometry(s.mesh), *s.material, true);
        ground->attachShape(*shape);
        shape->release();
        scene->addActor(*ground);
        std::vector<PxVehicleWheels *> vehicles;
        for (int i = 0; i < kVehicles; ++i)
            vehicles.push_back(make_vehicle(s, *scene, i));
        // One slot for each wheel, 256 in all. The batch query and perVehicle keep raw pointers
        // into these vectors, so they must not be resized while the loop runs.
        std::vector<PxRaycastQueryResult> results(4 * kVehicles);
        std::vector<PxRaycastHit> hits(4 * kVehicles);
        std::vector<PxWheelQueryResult> wheels(4 * kVehicles);
        std::vector<PxVehicleWheelQueryResult> perVehicle(kVehicles);
        // Each vehicle gets its own run of four wheel results: vehicle 3 writes to wheels[12] to
        // wheels[15].
        for (int i = 0; i < kVehicles; ++i)
            perVehicle[i] = {&wheels[4 * i], 4};
        // Room for one raycast a wheel, and none for sweeps or overlaps.
        PxBatchQueryDesc bq(4 * kVehicles, 0, 0);
        bq.queryMemory.userRaycastResultBuffer = results.data();
        bq.queryMemory.userRaycastTouchBuffer = hits.data();
        bq.queryMemory.raycastTouchBufferSize = 4 * kVehicles;
        bq.preFilterShader = ignore_vehicles;
        PxBatchQuery *batch = scene->createBatchQuery(bq);
        PxVehicleDrivableSurfaceToTireFrictionPairs *friction =
            PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        const PxMaterial *materials[1] = {s.material};
        PxVehicleDrivableSurfaceType types[1];
        friction->setup(1, 1, materials, types);
        state.ResumeTiming();
        // The order matters: the raycasts find the ground under each wheel, the update turns those
        // hits into forces on the bodies, and simulate() applies them.
        for (int i = 0; i < kSteps; ++i) {
            PxVehicleSuspensionRaycasts(batch, kVehicles, vehicles.data(), PxU32(results.size()),
                                        results.data());
            PxVehicleUpdates(kDt, PxVec3(0, 0, -9.82f), *friction, kVehicles, vehicles.data(),
                             perVehicle.data());
            scene->simulate(kDt);
            scene->fetchResults(true);
        }
        state.PauseTiming();
        // Sums final positions, not distances. The starting rows average y = -18, so a mean of -18
        // would mean no net progress.
        float travelled = 0;
        for (PxVehicleWheels *v : vehicles)
            travelled += v->getRigidDynamicActor()->getGlobalPose().p.y;
        state.counters["mean_y"] = travelled / kVehicles;
        // The batch query belongs to the scene, so it goes first. Each body is fetched before its
        // vehicle is released, as it is reached through the vehicle.
        friction->release();
        batch->release();
        for (PxVehicleWheels *v : vehicles) {
            PxRigidDynamic *body = v->getRigidDynamicActor();
            v->release();
            body->release();
        }
        ground->release();
        scene->release();
        state.ResumeTiming();
    }
}

void bullet(benchmark::State &state) {
    sdk(); // the same allocator for Bullet's own blocks
    // Kept outside the loop because Bullet's vertex array points at this data instead of copying
    // it.
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    ground_mesh(points, indices);
    for (auto _ : state) {
        state.PauseTiming();
        auto *reference = new physics_bench::BulletWorld();
        btDiscreteDynamicsWorld *world = &reference->world;
        world->setGravity(btVector3(0, 0, -9.82f));
        auto *array =
            new btTriangleIndexVertexArray(int(indices.size() / 3), reinterpret_cast<int *>(indices.data()),
                                           12, int(points.size()), &points[0].x, sizeof(PxVec3));
        auto *meshShape = new btBvhTriangleMeshShape(array, true);
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, meshShape);
        auto *groundBody = new btRigidBody(groundInfo);
        world->addRigidBody(groundBody);
        auto *chassisShape = new btBoxShape(btVector3(1, 2, 0.25f));
        btVehicleRaycaster *raycaster = new btDefaultVehicleRaycaster(world);
        btRaycastVehicle::btVehicleTuning tuning;
        // The spring and damper rates of make_vehicle() divided by the 300 each wheel carries:
        // about 116.7 and 15. Compression and rebound share one damping value.
        tuning.m_suspensionStiffness = 35000 / (kMass / 4);
        tuning.m_suspensionDamping = 4500 / (kMass / 4);
        tuning.m_suspensionCompression = tuning.m_suspensionDamping;
        // This one is in centimetres: 0.4 of travel.
        tuning.m_maxSuspensionTravelCm = 40;
        tuning.m_frictionSlip = 0.8f;
        std::vector<btRigidBody *> bodies;
        std::vector<btRaycastVehicle *> vehicles;
        for (int i = 0; i < kVehicles; ++i) {
            btVector3 inertia(1625, 425, 2000);
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, chassisShape, inertia);
            const PxVec3 p = start(i);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            auto *body = new btRigidBody(info);
            // Keeps Bullet from putting a vehicle's body to sleep, which would stop it from
            // driving on.
            body->setActivationState(DISABLE_DEACTIVATION);
            world->addRigidBody(body);
            auto *vehicle = new btRaycastVehicle(tuning, body, raycaster);
            // Axis indices for right, up and forward: x, z and y, matching the chassis and wheel
            // layout.
            vehicle->setCoordinateSystem(0, 2, 1);
            // Bullet wants the top of the suspension, not the wheel centre. Raising it by the rest
            // length of 0.3 gives -0.3 + 0.3 = 0, so at rest length the wheel hangs at the -0.3
            // used in ours().
            for (int w = 0; w < 4; ++w)
                vehicle->addWheel(btVector3(kWheels[w][0], kWheels[w][1], kWheels[w][2] + 0.3f),
                                  btVector3(0, 0, -1), btVector3(1, 0, 0), 0.3f, kRadius, tuning, w < 2);
            // Works out at 3000 for each wheel, 12000 a vehicle. The value stays in force until
            // changed, so it is set just once.
            for (int w = 0; w < 4; ++w)
                vehicle->applyEngineForce(0.6f * 500 * 4 * 4 / kRadius / 4, w);
            // A negative angle about the upward axis turns right. Only wheels 0 and 1, the front
            // pair, are steered.
            vehicle->setSteeringValue(i % 2 ? -0.1f : 0, 0);
            vehicle->setSteeringValue(i % 2 ? -0.1f : 0, 1);
            // From here the world updates the vehicle, raycasts included, in each
            // stepSimulation(), so the timed loop needs no separate vehicle call.
            world->addVehicle(vehicle);
            bodies.push_back(body);
            vehicles.push_back(vehicle);
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            world->stepSimulation(kDt, 0, kDt);
        state.PauseTiming();
        float travelled = 0;
        for (btRigidBody *b : bodies)
            travelled += b->getWorldTransform().getOrigin().y();
        state.counters["mean_y"] = travelled / kVehicles;
        // The vehicle goes before the body it drives, and each is taken out of the world before
        // being deleted.
        for (int i = 0; i < kVehicles; ++i) {
            world->removeVehicle(vehicles[i]);
            delete vehicles[i];
            world->removeRigidBody(bodies[i]);
            delete bodies[i];
        }
        world->removeRigidBody(groundBody);
        delete groundBody;
        // The raycaster is shared by the vehicles, so it outlives them. The mesh shape refers to
        // the vertex array and is deleted before it.
        delete raycaster;
        delete chassisShape;
        delete meshShape;
        delete array;
        delete reference;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(ours)->Name("vehicles_driving/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bullet)->Name("vehicles_driving/bullet")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
