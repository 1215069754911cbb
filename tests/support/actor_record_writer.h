/*
 * Builds the record by copying struct fields to fixed offsets in a zero-filled buffer, in the byte
 * order of the machine that runs the test. A test fills an Actor with Shapes, whose setters can be
 * chained, and passes it to write.
 */
#pragma once

// Writes an actor description as a unit resource holds it (engine/physics/actor_resource.h): the
// header, 144-byte shape records and the trailer of identification words.
#include <cstdint>
#include <cstring>
#include <vector>

namespace actor_record_writer {

struct Shape {
    uint32_t type = 0;
    uint8_t geometry[48] = {};
    uint32_t material = 0, shape_template = 0;
    float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t resource_word = 0;

    // At most 12 floats fit into the 48 bytes of geometry.
    Shape &floats(std::initializer_list<float> values) {
        std::memcpy(geometry, values.begin(), values.size() * sizeof(float));
        return *this;
    }
    Shape &pointer(const void *p) {
        std::memcpy(geometry, &p, sizeof p);
        return *this;
    }
};

struct Actor {
    uint32_t actor_template = 0;
    float mass_override = 0;
    std::vector<Shape> shapes;
    uint32_t ids[6] = {11, 12, 13, 14, 15, 16};
    uint32_t resource_word = 99;
};

template <typename T> void put(std::vector<uint8_t> &out, const T &v, size_t at) {
    std::memcpy(out.data() + at, &v, sizeof v);
}

inline std::vector<uint8_t> write(const Actor &a) {
    // One shape gives 12 + 144 + 28 = 184 bytes, with the trailer starting at 156.
    std::vector<uint8_t> out(12 + 144 * a.shapes.size() + 28, 0);
    put(out, a.actor_template, 0);
    put(out, a.mass_override, 4);
    put(out, uint32_t(a.shapes.size()), 8);
    size_t at = 12;
    for (const Shape &s : a.shapes) {
        put(out, s.type, at);
        // Geometry starts at 8, so bytes 4 to 7 of a shape stay zero, as do 132 to 143 behind its
        // resource word.
        std::memcpy(out.data() + at + 8, s.geometry, sizeof s.geometry);
        put(out, s.material, at + 56);
        put(out, s.shape_template, at + 60);
        std::memcpy(out.data() + at + 64, s.pose, sizeof s.pose);
        put(out, s.resource_word, at + 128);
        at += 144;
    }
    for (uint32_t id : a.ids) {
        put(out, id, at);
        at += 4;
    }
    put(out, a.resource_word, at);
    return out;
}

} // namespace actor_record_writer
