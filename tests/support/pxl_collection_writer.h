/*
 * Serialises physics objects into one growing byte array, to which `bytes` prepends a header with
 * the object count. Each object is a head of three words (kind, id, body size) followed by its
 * fields without padding, in the machine's own byte order. The body size is known only afterwards,
 * so `begin` leaves a zero that `end` fills in. There is one saved position for it, so objects
 * cannot nest.
 */
#pragma once

// Writes the physics layer's binary collections (platform/pxl/README.md) for fixtures and data writers.
#include <cstdint>
#include <cstring>
#include <vector>

namespace pxl_collection_writer {

// The defaults are the identity: no offset, and a rotation quaternion with its w part last.
struct Pose {
    float p[3] = {0, 0, 0};
    float q[4] = {0, 0, 0, 1};
};

struct Shape {
    uint32_t id = 0;                      // serial id, 0: none
    uint32_t geometry = 0;                // sphere 0, plane 1, capsule 2, box 3
    // All three values are written whatever the geometry, so a shape takes 88 bytes even as a
    // sphere that needs only the radius.
    float params[3] = {0.5f, 0.5f, 0.5f}; // radius; radius, half height; half extents
    Pose pose;
    uint32_t flags = 1 | 2 | 8; // simulation, scene query, visualisation
    uint32_t material = 0;
    uint32_t sim_filter[4] = {0, 0, 0, 0}, query_filter[4] = {0, 0, 0, 0};
};

class Writer {
public:
    void material(uint32_t id, float static_friction, float dynamic_friction, float restitution,
                  uint32_t friction_combine = 0, uint32_t restitution_combine = 0) {
        begin(1, id);
        // The comma operator runs its operands left to right, so the calls on a line write their
        // fields in reading order. This body is 20 bytes.
        f32(static_friction), f32(dynamic_friction), f32(restitution);
        u32(friction_combine), u32(restitution_combine);
        end();
    }
    void rigid_static(uint32_t id, const Pose &pose, const std::vector<Shape> &shapes) {
        begin(2, id);
        put_pose(pose);
        put_shapes(shapes);
        end();
    }
    void rigid_dynamic(uint32_t id, const Pose &pose, float mass, uint32_t body_flags,
                       const std::vector<Shape> &shapes) {
        begin(3, id);
        put_pose(pose);
        // Mass and flags sit between the pose and the shapes; that is the only difference in
        // layout from a static body. With one shape the body is 28 + 8 + 4 + 88 = 128 bytes.
        f32(mass), u32(body_flags);
        put_shapes(shapes);
        end();
    }
    // Types: 0x100 spherical, 0x101 revolute, 0x102 prismatic, 0x103 fixed, 0x104 distance, 0x105 D6.
    // Actor id 0 ties that end to the world.
    void joint(uint32_t id, uint32_t type, uint32_t actor0, const Pose &frame0, uint32_t actor1,
               const Pose &frame1, float break_force = 3.4e38f, float break_torque = 3.4e38f) {
        begin(4, id);
        u32(type), u32(actor0), u32(actor1);
        put_pose(frame0), put_pose(frame1);
        f32(break_force), f32(break_torque);
        end();
    }
    // The whole collection: header, then the objects in the order written.
    std::vector<uint8_t> bytes() const {
        // Builds a fresh copy and leaves the writer unchanged, so more objects can be added and
        // `bytes` called again. With none written the result is the 16-byte header with a count of
        // 0.
        std::vector<uint8_t> out;
        const uint32_t header[4] = {0x534c5850, 1, count_, 0};
        append(out, header, 16);
        out.insert(out.end(), objects_.begin(), objects_.end());
        return out;
    }

private:
    static void append(std::vector<uint8_t> &out, const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    }
    // Inside this class `u32` is a function that appends, not an integer type.
    void u32(uint32_t v) { append(objects_, &v, 4); }
    void f32(float v) { append(objects_, &v, 4); }
    void put_pose(const Pose &pose) {
        for (float v : pose.p)
            f32(v);
        for (float v : pose.q)
            f32(v);
    }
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
        // An index, not a pointer, because appending the body may move the array's storage.
        size_at_ = objects_.size() - 4;
    }
    void end() {
        // Counts from just after the size word, so the 12-byte head is left out.
        const uint32_t size = uint32_t(objects_.size() - size_at_ - 4);
        std::memcpy(&objects_[size_at_], &size, 4);
        ++count_;
    }
    std::vector<uint8_t> objects_;
    size_t size_at_ = 0;
    uint32_t count_ = 0;
};

} // namespace pxl_collection_writer
