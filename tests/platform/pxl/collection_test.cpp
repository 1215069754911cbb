// Binary collections: objects found by serial id, external references, damaged data refused whole.
#include "pxl_test_kit.h"

#include "support/pxl_collection_writer.h"

#include <cstdlib>

namespace pxl_test {
namespace {

namespace cw = pxl_collection_writer;

// A 128-byte aligned copy of the bytes, as the engine keeps them.
struct Block {
    explicit Block(const std::vector<uint8_t> &bytes) : size(PxU32(bytes.size())) {
        data = std::aligned_alloc(128, (bytes.size() + 127) & ~size_t(127));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~Block() { std::free(data); }
    void *data;
    PxU32 size;
};

struct CollectionTest : PxlTest {
    void SetUp() override {
        PxlTest::SetUp();
        registry = PxSerialization::createSerializationRegistry(*physics);
    }
    void TearDown() override {
        registry->release();
        PxlTest::TearDown();
    }
    PxCollection *read(const Block &b, const PxCollection *external = nullptr) {
        return PxSerialization::createCollectionFromBinary(b.data, b.size, *registry, external);
    }
    static void release(PxCollection *c) {
        PxCollectionExt::releaseObjects(*c);
        c->release();
    }
    PxSerializationRegistry *registry = nullptr;
};

// Shared part: one material; instance part: a box on it, hanging from the world by a revolute joint.
std::vector<uint8_t> shared_part() {
    cw::Writer w;
    w.material(7, 0.25f, 0.2f, 0.5f, PxCombineMode::eMAX, PxCombineMode::eMIN);
    return w.bytes();
}
std::vector<uint8_t> instance_part(uint32_t material = 7, uint32_t shape_id = 13) {
    cw::Writer w;
    cw::Shape box;
    box.id = shape_id;
    box.geometry = PxGeometryType::eBOX;
    box.material = material;
    box.sim_filter[0] = 3;
    cw::Pose at;
    at.p[2] = 5;
    w.rigid_dynamic(11, at, 2.0f, 0, {box});
    w.joint(12, PxConcreteType::eREVOLUTE_JOINT, 0, at, 11, cw::Pose(), 100.0f, 50.0f);
    return w.bytes();
}

TEST_F(CollectionTest, ObjectsAreFoundByIdAndResolveThroughTheSharedPart) {
    Block shared(shared_part()), instance(instance_part());
    PxCollection *base = read(shared);
    ASSERT_NE(base, nullptr);
    PxCollection *scene_objects = read(instance, base);
    ASSERT_NE(scene_objects, nullptr);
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
    EXPECT_EQ(scene_objects->find(13), shape);
    PxMaterial *used = nullptr;
    shape->getMaterials(&used, 1);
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
    cut.resize(cut.size() - 6);
    std::vector<uint8_t> bad_magic = instance_part();
    bad_magic[0] ^= 1;
    std::vector<uint8_t> oversized = instance_part();
    oversized[24] = 0xff; // the first object's size runs past the end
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
    };
    const long before = allocator.live;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.entries.clear();
        Block block(c.bytes);
        EXPECT_EQ(read(block, c.external), nullptr);
        EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, c.message));
        EXPECT_EQ(allocator.live, before);
    }
    std::vector<uint8_t> bytes = shared_part();
    std::vector<uint8_t> shifted(bytes.size() + 128);
    Block unaligned(shifted);
    EXPECT_EQ(PxSerialization::createCollectionFromBinary(static_cast<uint8_t *>(unaligned.data) + 4,
                                                          unaligned.size - 4, *registry),
              nullptr);
    EXPECT_TRUE(errors.contains(PxErrorCode::eINVALID_PARAMETER, "128-byte aligned"));
    release(base);
}

} // namespace
} // namespace pxl_test
