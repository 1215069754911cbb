// Binary collections: objects found by serial id, external references, damaged data refused whole.
#include "pxl_test_kit.h"

#include "game_data/pxl_collection_writer.h"

#include <cstdlib>

namespace pxl_test {
namespace {

namespace cw = pxl_collection_writer;

// A 128-byte aligned copy of the bytes, as the engine keeps them.
struct Block {
    // read() passes this size on as the byte count, so it stays the exact length of the data and
    // does not include the padding that the allocation below adds.
    explicit Block(const std::vector<uint8_t> &bytes) : size(PxU32(bytes.size())) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded
        // up: 128 bytes stay 128, 129 become 256.
        data = std::aligned_alloc(128, (bytes.size() + 127) & ~size_t(127));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~Block() { std::free(data); }
    void *data;
    PxU32 size;
};

// Adds a serialization registry to the base fixture, plus read() and release() so that a test can
// load a block and drop the result in one call. The registry is built from physics, which ties the
// order of SetUp and TearDown.
struct CollectionTest : PxlTest {
    void SetUp() override {
        // The base goes first because the registry is created from its physics object.
        PxlTest::SetUp();
        registry = PxSerialization::createSerializationRegistry(*physics);
    }
    void TearDown() override {
        // Reverse order of SetUp: the registry must go while the physics object it was made from
        // still exists.
        registry->release();
        PxlTest::TearDown();
    }
    // The external collection answers for ids that the block refers to but does not hold. With
    // null, such a reference makes the read fail, as the "no shared part" case shows.
    PxCollection *read(const Block &b, const PxCollection *external = nullptr) {
        return PxSerialization::createCollectionFromBinary(b.data, b.size, *registry, external);
    }
    static void release(PxCollection *c) {
        // Releasing a collection frees the container and not its members, so the objects go first.
        // Tests release an instance part before the shared part whose material it uses.
        PxCollectionExt::releaseObjects(*c);
        c->release();
    }
    PxSerializationRegistry *registry = nullptr;
};

// Shared part: one material; instance part: a box on it, hanging from the world by a revolute joint.
std::vector<uint8_t> shared_part() {
    cw::Writer w;
    // Id 7 is the link between the parts: instance_part() uses it by default and jointed() names
    // it outright, yet neither writes the material itself.
    w.material(7, 0.25f, 0.2f, 0.5f, PxCombineMode::eMAX, PxCombineMode::eMIN);
    return w.bytes();
}
// The defaults give a sound part. The arguments let a test break one link at a time: material 8
// exists nowhere, and shape id 11 collides with the body's own id.
std::vector<uint8_t> instance_part(uint32_t material = 7, uint32_t shape_id = 13) {
    cw::Writer w;
    cw::Shape box;
    box.id = shape_id;
    box.geometry = PxGeometryType::eBOX;
    box.material = material;
    box.sim_filter[0] = 3;
    cw::Pose at;
    // The same pose serves as the body's place and as the joint's world frame, so the hinge sits
    // at the body's origin, 5 up.
    at.p[2] = 5;
    w.rigid_dynamic(11, at, 2.0f, 0, {box});
    // Actor id 0 means the world and is read back as a null actor; 11 is the body written just
    // above. The 100 comes back as the break force.
    w.joint(12, PxConcreteType::eREVOLUTE_JOINT, 0, at, 11, cw::Pose(), 100.0f, 50.0f);
    return w.bytes();
}

// A box (id 11) on the shared material with one joint of each type to the world, ids 20 .. 25 in
// type order (spherical, revolute, prismatic, fixed, distance, D6).
std::vector<uint8_t> jointed(const cw::JointParams &params, uint32_t version = 2) {
    cw::Writer w(version);
    cw::Shape box;
    // No id is set for this shape, so it does not appear as an object of the collection; see the
    // count of 7 in the joint test.
    box.geometry = PxGeometryType::eBOX;
    box.material = 7;
    w.rigid_dynamic(11, cw::Pose(), 1.0f, 0, {box});
    // Joint type numbers run without a gap from 0x100 to 0x105, so the id follows from the type:
    // the D6 joint, 0x105, gets 20 + 5 = 25. A break force near the largest float keeps the joints
    // from breaking.
    for (uint32_t type = 0x100; type <= 0x105; ++type)
        w.joint(20 + type - 0x100, type, 0, cw::Pose(), 11, cw::Pose(), 3.4e38f, 3.4e38f, params);
    return w.bytes();
}

// Values differ between neighbouring fields, so a reader that swaps two of them or reads at a
// shifted offset fails a comparison in the joint test.
cw::JointParams authored() {
    cw::JointParams p;
    // Flag 2 enables the limit, then come the two cone angles. The inner braces hold restitution,
    // bounce threshold, stiffness, damping and contact distance, in that order.
    p.spherical = {2, 0.5f, 0.25f, {0.1f, 0.2f, 30, 4, 0.05f}};
    // Flags 1 and 2 enable the limit and the drive. The last three numbers are drive velocity,
    // drive force limit and gear ratio.
    p.revolute = {1 | 2, -0.5f, 1.0f, {0.3f, 0.1f, 20, 2, 0.2f}, 3.0f, 500.0f, 2.0f};
    p.prismatic = {2, -1, 2, {0, 0, 10, 1, 0.1f}};
    // Flags 2, 4 and 8 enable maximum, minimum and spring. Then follow minimum, maximum,
    // tolerance, stiffness and damping.
    p.distance = {2 | 4 | 8, 0.5f, 3, 0.1f, 40, 5};
    cw::D6Params &d = p.d6;
    // Order is X, Y, Z, twist, swing 1, swing 2, with 0 locked, 1 limited and 2 free. All three
    // kinds occur, so a constant result cannot pass.
    const uint32_t motion[6] = {1, 2, 0, 1, 2, 2};
    std::memcpy(d.motion, motion, sizeof motion);
    d.linear = 2;
    d.linear_limit.stiffness = 7;
    d.twist_lower = -0.3f, d.twist_upper = 0.6f, d.twist_limit.damping = 3;
    d.swing_y = 0.4f, d.swing_z = 0.7f, d.swing_limit.restitution = 0.5f;
    // Stiffness, damping, force limit, flags. Flag 1 makes it an acceleration drive; the X drive
    // below has 0, so both states are tested.
    d.drives[PxD6Drive::eSLERP] = {100, 10, 1000, 1};
    d.drives[PxD6Drive::eX] = {50, 5, 200, 0};
    d.drive_position.p[2] = 3;
    d.drive_linear[0] = 1, d.drive_angular[2] = 2;
    return p;
}

// Version 2 joints keep their limits, springs and drives; version 1 joints have the defaults.
TEST_F(CollectionTest, JointsKeepTheirLimitsSpringsAndDrives) {
    // The old block is given the same parameters but written as version 1, which does not carry
    // them, so whatever it reads back must be a default.
    Block shared(shared_part()), instance(jointed(authored())), old(jointed(authored(), 1));
    PxCollection *base = read(shared);
    PxCollection *c = read(instance, base);
    ASSERT_NE(c, nullptr);
    // The body and six joints. The material belongs to base and the shape has no id, so neither
    // counts.
    EXPECT_EQ(c->getNbObjects(), 7u);

    // is<>() gives null when the concrete type differs, so this chain also relies on id 20 being a
    // spherical joint.
    const PxSphericalJoint &ball = *static_cast<PxJoint *>(c->find(20))->is<PxSphericalJoint>();
    EXPECT_TRUE(ball.getSphericalJointFlags().isSet(PxSphericalJointFlag::eLIMIT_ENABLED));
    const PxJointLimitCone cone = ball.getLimitCone();
    EXPECT_EQ(cone.yAngle, 0.5f);
    EXPECT_EQ(cone.zAngle, 0.25f);
    EXPECT_EQ(cone.restitution, 0.1f);
    EXPECT_EQ(cone.bounceThreshold, 0.2f);
    EXPECT_EQ(cone.stiffness, 30.0f);
    EXPECT_EQ(cone.damping, 4.0f);
    EXPECT_EQ(cone.contactDistance, 0.05f);

    const PxRevoluteJoint &hinge = *static_cast<PxJoint *>(c->find(21))->is<PxRevoluteJoint>();
    // Comparing the whole flag word also catches a stray extra bit, which isSet() would let
    // through.
    EXPECT_EQ(PxU16(hinge.getRevoluteJointFlags()), 1 | 2);
    EXPECT_EQ(hinge.getLimit().lower, -0.5f);
    EXPECT_EQ(hinge.getLimit().upper, 1.0f);
    EXPECT_EQ(hinge.getLimit().stiffness, 20.0f);
    EXPECT_EQ(hinge.getLimit().contactDistance, 0.2f);
    EXPECT_EQ(hinge.getDriveVelocity(), 3.0f);
    EXPECT_EQ(hinge.getDriveForceLimit(), 500.0f);
    EXPECT_EQ(hinge.getDriveGearRatio(), 2.0f);

    const PxPrismaticJoint &slider = *static_cast<PxJoint *>(c->find(22))->is<PxPrismaticJoint>();
    EXPECT_TRUE(slider.getPrismaticJointFlags().isSet(PxPrismaticJointFlag::eLIMIT_ENABLED));
    EXPECT_EQ(slider.getLimit().lower, -1.0f);
    EXPECT_EQ(slider.getLimit().upper, 2.0f);
    EXPECT_EQ(slider.getLimit().damping, 1.0f);
    EXPECT_EQ(slider.getLimit().contactDistance, 0.1f);

    EXPECT_NE(static_cast<PxJoint *>(c->find(23))->is<PxFixedJoint>(), nullptr);

    const PxDistanceJoint &rope = *static_cast<PxJoint *>(c->find(24))->is<PxDistanceJoint>();
    EXPECT_EQ(PxU16(rope.getDistanceJointFlags()), 2 | 4 | 8);
    EXPECT_EQ(rope.getMinDistance(), 0.5f);
    EXPECT_EQ(rope.getMaxDistance(), 3.0f);
    EXPECT_EQ(rope.getTolerance(), 0.1f);
    EXPECT_EQ(rope.getStiffness(), 40.0f);
    EXPECT_EQ(rope.getDamping(), 5.0f);

    const PxD6Joint &d6 = *static_cast<PxJoint *>(c->find(25))->is<PxD6Joint>();
    const PxD6Motion::Enum motions[6] = {PxD6Motion::eLIMITED, PxD6Motion::eFREE, PxD6Motion::eLOCKED,
                                         PxD6Motion::eLIMITED, PxD6Motion::eFREE, PxD6Motion::eFREE};
    for (PxU32 a = 0; a < 6; ++a)
        EXPECT_EQ(d6.getMotion(PxD6Axis::Enum(a)), motions[a]) << a;
    EXPECT_EQ(d6.getLinearLimit().value, 2.0f);
    EXPECT_EQ(d6.getLinearLimit().stiffness, 7.0f);
    EXPECT_EQ(d6.getTwistLimit().lower, -0.3f);
    EXPECT_EQ(d6.getTwistLimit().upper, 0.6f);
    EXPECT_EQ(d6.getTwistLimit().damping, 3.0f);
    EXPECT_EQ(d6.getSwingLimit().yAngle, 0.4f);
    EXPECT_EQ(d6.getSwingLimit().zAngle, 0.7f);
    EXPECT_EQ(d6.getSwingLimit().restitution, 0.5f);
    const PxD6JointDrive slerp = d6.getDrive(PxD6Drive::eSLERP), x = d6.getDrive(PxD6Drive::eX);
    EXPECT_EQ(slerp.stiffness, 100.0f);
    EXPECT_EQ(slerp.damping, 10.0f);
    EXPECT_EQ(slerp.forceLimit, 1000.0f);
    EXPECT_TRUE(slerp.flags.isSet(PxD6JointDriveFlag::eACCELERATION));
    EXPECT_EQ(x.stiffness, 50.0f);
    EXPECT_FALSE(x.flags.isSet(PxD6JointDriveFlag::eACCELERATION));
    EXPECT_EQ(d6.getDrivePosition().p.z, 3.0f);
    PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    EXPECT_EQ(linear.x, 1.0f);
    EXPECT_EQ(angular.z, 2.0f);
    release(c);

    c = read(old, base);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(static_cast<PxJoint *>(c->find(20))
                     ->is<PxSphericalJoint>()
                     ->getSphericalJointFlags()
                     .isSet(PxSphericalJointFlag::eLIMIT_ENABLED));
    // The authored upper limit was 1, so a half turn here can come only from the default.
    EXPECT_EQ(static_cast<PxJoint *>(c->find(21))->is<PxRevoluteJoint>()->getLimit().upper, cw::kHalfTurn);
    // Y was authored as free (2), hence locked shows that the authored motion was not used.
    EXPECT_EQ(static_cast<PxJoint *>(c->find(25))->is<PxD6Joint>()->getMotion(PxD6Axis::eY),
              PxD6Motion::eLOCKED);
    release(c);
    release(base);
}

TEST_F(CollectionTest, ObjectsAreFoundByIdAndResolveThroughTheSharedPart) {
    Block shared(shared_part()), instance(instance_part());
    PxCollection *base = read(shared);
    ASSERT_NE(base, nullptr);
    PxCollection *scene_objects = read(instance, base);
    ASSERT_NE(scene_objects, nullptr);
    // Body 11, joint 12 and shape 13. Here the shape has an id and so counts, while the material
    // stays in base.
    EXPECT_EQ(scene_objects->getNbObjects(), 3u);
    auto *material = base->find(7)->is<PxMaterial>();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getFrictionCombineMode(), PxCombineMode::eMAX);
    EXPECT_EQ(material->getRestitution(), 0.5f);
    auto *body = scene_objects->find(11)->is<PxRigidDynamic>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getMass(), 2.0f);
    EXPECT_EQ(body->getGlobalPose().p.z, 5.0f);
    PxShape *shape = nullptr;
    ASSERT_EQ(body->getShapes(&shape, 1), 1u);
    EXPECT_EQ(shape->getSimulationFilterData().word0, 3u);
    // Looking the shape up by id and asking its body for it must lead to one and the same object.
    EXPECT_EQ(scene_objects->find(13), shape);
    PxMaterial *used = nullptr;
    shape->getMaterials(&used, 1);
    // Pointer equality proves that the reference was bound to the object in base and not to a copy
    // with equal values.
    EXPECT_EQ(used, material);
    auto *hinge = static_cast<PxJoint *>(scene_objects->find(12))->is<PxRevoluteJoint>();
    ASSERT_NE(hinge, nullptr);
    PxReal force, torque;
    hinge->getBreakForce(force, torque);
    EXPECT_EQ(force, 100.0f);
    PxRigidActor *a0, *a1;
    hinge->getActors(a0, a1);
    EXPECT_EQ(a0, nullptr);
    EXPECT_EQ(a1, body);
    EXPECT_EQ(scene_objects->find(99), nullptr);
    release(scene_objects);
    release(base);
}

TEST_F(CollectionTest, DamagedCollectionsGiveNullAndLeaveNothing) {
    Block shared(shared_part());
    PxCollection *base = read(shared);
    std::vector<uint8_t> cut = instance_part();
    // Dropping 6 bytes cuts into the last object, the joint, while the header and the earlier
    // objects stay whole.
    cut.resize(cut.size() - 6);
    std::vector<uint8_t> bad_magic = instance_part();
    bad_magic[0] ^= 1;
    std::vector<uint8_t> oversized = instance_part();
    oversized[25] = 0xff; // the first object's size runs past the end
    std::vector<uint8_t> version_3 = instance_part();
    // Byte 4 is the low byte of the version in the header, the same byte that is patched to 2
    // further down.
    version_3[4] = 3;
    cw::JointParams unknown_flag = authored(), unknown_motion = authored(), unknown_drive_flag = authored();
    unknown_flag.revolute.flags = 8;
    // Motions end at 2, free, so 3 is the first value out of range. In the same way drive flag 2
    // lies just above the one known flag, 1.
    unknown_motion.d6.motion[4] = 3;
    unknown_drive_flag.d6.drives[2].flags = 2;
    std::vector<uint8_t> without_parameters = jointed(authored(), 1);
    without_parameters[4] = 2; // version 2 joints must carry them
    // Each row damages one thing and names the words its error must contain, so a refusal for
    // another reason fails. "Id used twice" reads the shared part against itself, which puts id 7
    // on both sides.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const PxCollection *external;
        const char *message;
    } cases[] = {
        {"cut short", cut, base, "createCollectionFromBinary"},
        {"bad magic", bad_magic, base, "magic"},
        {"object past the end", oversized, base, "past the end"},
        {"material missing", instance_part(8), base, "material missing"},
        {"no shared part", instance_part(), nullptr, "material missing"},
        {"id used twice", shared_part(), base, "used twice"},
        {"shape id used twice", instance_part(7, 11), base, "used twice"},
        {"version 3", version_3, base, "magic or version"},
        {"unknown joint flag", jointed(unknown_flag), base, "bad joint parameters"},
        {"unknown D6 motion", jointed(unknown_motion), base, "bad joint parameters"},
        {"unknown drive flag", jointed(unknown_drive_flag), base, "bad joint parameters"},
        {"joints without parameters", without_parameters, base, "bad joint parameters"},
    };
    // Taken after base is loaded, so its objects are part of the count and anything a refused read
    // leaves behind shows as a higher number.
    const long before = allocator.live;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message left by an earlier case could satisfy the check for this one.
        errors.entries.clear();
        Block block(c.bytes);
        EXPECT_EQ(read(block, c.external), nullptr);
        EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, c.message));
        EXPECT_EQ(allocator.live, before);
    }
    std::vector<uint8_t> bytes = shared_part();
    std::vector<uint8_t> shifted(bytes.size() + 128);
    Block unaligned(shifted);
    // The block starts on a 128-byte boundary, so 4 bytes in is misaligned. The size shrinks by
    // the same 4 to keep the range inside the block.
    EXPECT_EQ(PxSerialization::createCollectionFromBinary(static_cast<uint8_t *>(unaligned.data) + 4,
                                                          unaligned.size - 4, *registry),
              nullptr);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "128-byte aligned"));
    release(base);
}

} // namespace
} // namespace pxl_test
