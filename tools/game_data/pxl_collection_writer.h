/*
 * Serialises physics objects into a 16-byte header followed by records that each state their own
 * size. Each public Writer method that adds an object calls begin, appends its fields in a fixed
 * order through u32 and f32, and calls end, which fills in the size. The records share one buffer
 * and one remembered size position, so a record must be ended before the next is begun. Ids,
 * ranges and references between objects are written as given, which leaves checking them to the
 * caller.
 */
#pragma once

// Writes the physics layer's binary collections (platform/pxl/README.md) for fixtures and data writers.
#include "pxl/pxl_actor.h"
#include "pxl/pxl_collection_format.h"
#include "pxl/pxl_geometry.h"
#include "pxl/pxl_joint_types.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pxl_collection_writer {

using namespace physx;

struct Pose {
    float p[3] = {0, 0, 0};
    // The order is x, y, z, w and the default is the identity, so a Pose given as {} means no
    // offset and no turn.
    float q[4] = {0, 0, 0, 1};
};

struct Shape {
    uint32_t id = 0;                             // serial id, 0: none
    uint32_t geometry = PxGeometryType::eSPHERE; // sphere, plane, capsule or box
    // All three are written whatever the geometry, which keeps shape entries the same size: a
    // sphere of radius 2 sets params[0], and the other two go out at 0.5.
    float params[3] = {0.5f, 0.5f, 0.5f};        // radius; radius, half height; half extents
    Pose pose;
    uint32_t flags =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    uint32_t material = 0;
    uint32_t sim_filter[4] = {0, 0, 0, 0}, query_filter[4] = {0, 0, 0, 0};
};

// Softness of a limit: restitution, bounce threshold, stiffness, damping, contact distance.
struct Softness {
    float restitution = 0, bounce_threshold = 0, stiffness = 0, damping = 0, contact_distance = 0;
};

// The first is about 1.5708 radians, so a default range from -kHalfTurn to kHalfTurn spans 180
// degrees. The second is about 1.13e38, a third of nearly the largest float, so that upper -
// lower, about 2.27e38, is still finite.
const float kHalfTurn = 3.14159265f / 2, kFar = 3.4e38f / 3;

// Each joint type's own parameters, by default as the layer makes the joint.
struct SphericalParams {
    uint32_t flags = 0; // PxSphericalJointFlag
    float y_angle = kHalfTurn, z_angle = kHalfTurn;
    Softness limit{0, 0, 0, 0, -1};
};
struct RevoluteParams {
    uint32_t flags = 0; // PxRevoluteJointFlag
    float lower = -kHalfTurn, upper = kHalfTurn;
    Softness limit{0, 0, 0, 0, 0.1f};
    float drive_velocity = 0, drive_force_limit = 3.4e38f, gear_ratio = 1;
};
struct PrismaticParams {
    uint32_t flags = 0; // PxPrismaticJointFlag
    float lower = -kFar, upper = kFar;
    Softness limit{0, 0, 0, 0, 0.01f};
};
struct DistanceParams {
    // The maximum starts switched on at distance 0, so a caller who wants other limits has to
    // assign flags afresh; adding bits alone would keep this one.
    uint32_t flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
    float min_distance = 0, max_distance = 0, tolerance = 0.025f, stiffness = 0, damping = 0;
};
struct D6Drive {
    float stiffness = 0, damping = 0, force_limit = 3.4e38f;
    uint32_t flags = 0; // PxD6JointDriveFlag
};
struct D6Params {
    // Zero is locked, so a default D6 joint holds all six axes, and the limits below matter only
    // once an axis is set to limited.
    uint32_t motion[PxD6Axis::eCOUNT] = {}; // PxD6Motion of x, y, z, twist, swing 1, swing 2
    float linear = kFar;
    Softness linear_limit{0, 0, 0, 0, 0.01f};
    float twist_lower = -kHalfTurn, twist_upper = kHalfTurn;
    Softness twist_limit{0, 0, 0, 0, 0.1f};
    float swing_y = kHalfTurn, swing_z = kHalfTurn;
    Softness swing_limit{0, 0, 0, 0, -1};
    D6Drive drives[PxD6Drive::eCOUNT]; // x, y, z, swing, twist, slerp
    Pose drive_position;
    float drive_linear[3] = {0, 0, 0}, drive_angular[3] = {0, 0, 0};
};
// The member of the joint's type is written; the others are ignored.
struct JointParams {
    SphericalParams spherical;
    RevoluteParams revolute;
    PrismaticParams prismatic;
    DistanceParams distance;
    D6Params d6;
};

class Writer {
public:
    // The version goes into the header and also decides whether joint records carry parameters, so
    // it is set once, before any object is written.
    explicit Writer(uint32_t version = pxl_collection::kVersion) : version_(version) {}

    void material(uint32_t id, float static_friction, float dynamic_friction, float restitution,
                  uint32_t friction_combine = 0, uint32_t restitution_combine = 0) {
        begin(pxl_collection::kMaterial, id);
        f32(static_friction), f32(dynamic_friction), f32(restitution);
        u32(friction_combine), u32(restitution_combine);
        end();
    }
    void rigid_static(uint32_t id, const Pose &pose, const std::vector<Shape> &shapes) {
        begin(pxl_collection::kStatic, id);
        put_pose(pose);
        put_shapes(shapes);
        end();
    }
    void rigid_dynamic(uint32_t id, const Pose &pose, float mass, uint32_t body_flags,
                       const std::vector<Shape> &shapes) {
        begin(pxl_collection::kDynamic, id);
        put_pose(pose);
        // These two fields are what a dynamic record has beyond a static one. A kinematic body is
        // also written here, told apart by a bit in body_flags.
        f32(mass), u32(body_flags);
        put_shapes(shapes);
        end();
    }
    // Types: PxConcreteType's joints. Actor id 0 ties that end to the world.
    void joint(uint32_t id, uint32_t type, uint32_t actor0, const Pose &frame0, uint32_t actor1,
               const Pose &frame1, float break_force = 3.4e38f, float break_torque = 3.4e38f,
               const JointParams &params = {}) {
        begin(pxl_collection::kJoint, id);
        u32(type), u32(actor0), u32(actor1);
        put_pose(frame0), put_pose(frame1);
        f32(break_force), f32(break_torque);
        // For an earlier version the record ends after the break limits: params is dropped without
        // an error, and the size that end stores is smaller to match.
        if (version_ >= pxl_collection::kJointParametersVersion) put_params(type, params);
        end();
    }
    // The whole collection: header, then the objects in the order written.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        // Built here and not in the constructor because count_ is known only after the last end.
        // Nothing in the Writer changes, so more objects can be added and bytes called again.
        const uint32_t header[4] = {pxl_collection::kMagic, version_, count_, 0};
        append(out, header, 16);
        out.insert(out.end(), objects_.begin(), objects_.end());
        return out;
    }

private:
    static void append(std::vector<uint8_t> &out, const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    }
    // Inside this class u32(x) appends four bytes and is not a cast, which is why conversions are
    // spelled uint32_t.
    void u32(uint32_t v) { append(objects_, &v, 4); }
    void f32(float v) { append(objects_, &v, 4); }
    void put_pose(const Pose &pose) {
        for (float v : pose.p)
            f32(v);
        for (float v : pose.q)
            f32(v);
    }
    void put_softness(const Softness &s) {
        f32(s.restitution), f32(s.bounce_threshold), f32(s.stiffness), f32(s.damping),
            f32(s.contact_distance);
    }
    // Writes seven floats, 28 bytes: the two bounds, then the five softness values.
    void put_limit(float a, float b, const Softness &s) { f32(a), f32(b), put_softness(s); }
    // The order of these calls is the stored layout. Reordering a parameter struct's members
    // leaves the output alone, but reordering the calls changes it.
    void put_params(uint32_t type, const JointParams &p) {
        switch (type) {
        case PxConcreteType::eSPHERICAL_JOINT:
            u32(p.spherical.flags);
            put_limit(p.spherical.y_angle, p.spherical.z_angle, p.spherical.limit);
            break;
        case PxConcreteType::eREVOLUTE_JOINT:
            u32(p.revolute.flags);
            put_limit(p.revolute.lower, p.revolute.upper, p.revolute.limit);
            f32(p.revolute.drive_velocity), f32(p.revolute.drive_force_limit), f32(p.revolute.gear_ratio);
            break;
        case PxConcreteType::ePRISMATIC_JOINT:
            u32(p.prismatic.flags);
            put_limit(p.prismatic.lower, p.prismatic.upper, p.prismatic.limit);
            break;
        case PxConcreteType::eDISTANCE_JOINT:
            u32(p.distance.flags);
            f32(p.distance.min_distance), f32(p.distance.max_distance), f32(p.distance.tolerance);
            f32(p.distance.stiffness), f32(p.distance.damping);
            break;
        case PxConcreteType::eD6_JOINT: {
            const D6Params &d = p.d6;
            for (uint32_t m : d.motion)
                u32(m);
            // The linear limit has a single bound, so it can't go through put_limit, which writes
            // two.
            f32(d.linear), put_softness(d.linear_limit);
            put_limit(d.twist_lower, d.twist_upper, d.twist_limit);
            put_limit(d.swing_y, d.swing_z, d.swing_limit);
            for (const D6Drive &drive : d.drives)
                f32(drive.stiffness), f32(drive.damping), f32(drive.force_limit), u32(drive.flags);
            put_pose(d.drive_position);
            for (float v : d.drive_linear)
                f32(v);
            for (float v : d.drive_angular)
                f32(v);
            break;
        }
        // Any type without a case above also ends up here and adds no bytes.
        default: // fixed joints have none
            break;
        }
    }
    // After the count, each shape takes 88 bytes: 8 for id and geometry, 12 for params, 28 for the
    // pose, 8 for flags and material, and 32 for the two filters. An empty list is written as a
    // count of 0.
    void put_shapes(const std::vector<Shape> &shapes) {
        u32(uint32_t(shapes.size()));
        for (const Shape &s : shapes) {
            u32(s.id), u32(s.geometry);
            for (float v : s.params)
                f32(v);
            put_pose(s.pose);
            u32(s.flags), u32(s.material);
            for (uint32_t w : s.sim_filter)
                u32(w);
            for (uint32_t w : s.query_filter)
                u32(w);
        }
    }
    void begin(uint32_t kind, uint32_t id) {
        u32(kind), u32(id), u32(0);
        // Remembers where the placeholder size was put. It is an index and not a pointer because
        // objects_ may reallocate as the fields are appended.
        size_at_ = objects_.size() - 4;
    }
    void end() {
        // Counts only the bytes after the size field. For a material written first, size_at_ is 8
        // and the buffer ends at 32, so the size is 32 - 8 - 4 = 20, its five 4-byte fields.
        const uint32_t size = uint32_t(objects_.size() - size_at_ - 4);
        std::memcpy(&objects_[size_at_], &size, 4);
        ++count_;
    }
    uint32_t version_;
    std::vector<uint8_t> objects_;
    size_t size_at_ = 0;
    uint32_t count_ = 0;
};

} // namespace pxl_collection_writer
