/*
 * Collects a particle effect in plain structs and turns it into one flat byte image. Callers set
 * the header fields, add variables and clouds, fill each cloud through its own methods, and call
 * `bytes()` last. That call only reads the structs, so it can be repeated after further changes. A
 * cloud's offsets count from the start of its own record, and a visualizer's from just after its
 * type word, so neither depends on what precedes it in the image.
 */
#pragma once

// Writes "particles" resources for tests: a header, variables and cloud records with their
// spawn, simulate and visualizer lists, laid out as the data compiler does.
#include "application/particle/particle_effect.h"
#include "game_data/engine_names.h"

#include <cstring>
#include <utility>
#include <vector>

namespace game_data {

struct ParticleEffectWriter {
    struct Visualizer {
        u32 type;
        std::vector<u8> outputs; // u32 code, record, ...
        // Kept apart from `outputs` because entries vary in length, so the byte size alone doesn't
        // give their number.
        u32 output_count = 0;
        u32 vertex_channel_count = 0;
        // Bytes of the record past its fixed fields and output list (0 keeps it tight).
        u32 extra = 0;
        u32 vertex_size = 16; // of one output record
        // Copied over the start of the fixed fields, so it must fit within the type's `min_size`.
        std::vector<u8> head; // the record's own fields before its channel list
        std::vector<u8> tail; // after the output list, at `tail_offset()` of the record
        u32 ribbon_key = 0;   // a ribbon's: the channel that orders its particles

        // Depends on the outputs added so far, so call it after the last `output()`. Two outputs
        // with 16-byte records take 2 * (4 + 16) = 40 bytes, which puts the tail at `min_size` +
        // 40.
        u32 tail_offset() const {
            return particle_effect::VISUALIZER_FIELDS[type].min_size + u32(outputs.size());
        }

        Visualizer &output(u32 code, const std::vector<u8> &record) {
            append_word(outputs, code);
            outputs.insert(outputs.end(), record.begin(), record.end());
            ++output_count;
            return *this;
        }
    };

    struct Cloud {
        u32 capacity = 16;
        float min_capacity_multiplier = 0.0f;
        std::vector<u32> channel_sizes;
        u32 position_channel = particle_effect::NO_CHANNEL;
        u32 plane_normal_channel = particle_effect::NO_CHANNEL;
        u32 plane_offset_channel = particle_effect::NO_CHANNEL;
        float local_pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float bounds_margin = 0.0f;
        u32 shadow_caster = 0;
        // Bytes of per-cloud state. An operator that needs some takes the current value as its
        // offset, then adds its own size.
        u32 state_size = 0;
        u32 material_key = 0;
        std::vector<u8> spawn_list;
        u32 spawn_count = 0;
        std::vector<u8> simulate_list;
        u32 simulate_count = 0;
        std::vector<u8> data_area;
        std::vector<Visualizer> visualizers;

        // Adds a channel of `size` bytes and returns its offset.
        u32 channel(u32 size) {
            // Channels are packed in the order added, with no padding: after channels of 16 and 4
            // bytes the next starts at 20.
            u32 offset = 0;
            for (u32 s : channel_sizes)
                offset += s;
            channel_sizes.push_back(size);
            return offset;
        }
        Cloud &spawn(u32 code, const std::vector<u8> &record) {
            // Spawn records sit inline after their code word, unlike simulate records, which the
            // list reaches through an offset.
            append_word(spawn_list, code);
            spawn_list.insert(spawn_list.end(), record.begin(), record.end());
            ++spawn_count;
            return *this;
        }
        // The record goes to the end of the data area; returns its offset there.
        u32 simulate(u8 code, const std::vector<u8> &record) {
            const u32 offset = u32(data_area.size());
            data_area.insert(data_area.end(), record.begin(), record.end());
            // An entry is five bytes, a code byte and an unaligned offset word, so the second
            // entry's offset starts at byte 6 of the list.
            simulate_list.push_back(code);
            append_word(simulate_list, offset);
            ++simulate_count;
            return offset;
        }
        Visualizer &visualizer(u32 type) {
            // Positional, so it must follow the order of the fields; `ribbon_key` is left out and
            // keeps its default of 0.
            visualizers.push_back(Visualizer{type, {}, 0, 0, 0, 16, {}, {}});
            return visualizers.back();
        }
    };

    float duration = 2.0f;
    float cull_min_age = 0.0f;
    float update_cull_distance = 2e9f;
    float render_cull_distance = 100.0f;
    u32 random_seed = 0;
    u32 shadow_caster = 0;
    u32 extra_views = 0;
    std::vector<u32> variable_names;
    std::vector<float> variable_defaults; // three per variable
    std::vector<Cloud> clouds;

    // The reference lasts until the next `cloud()` call, which may move the vector's elements. The
    // same holds for `visualizer()`.
    Cloud &cloud() {
        clouds.emplace_back();
        return clouds.back();
    }
    void variable(u32 name, float x, float y, float z) {
        variable_names.push_back(name);
        variable_defaults.insert(variable_defaults.end(), {x, y, z});
    }

    std::vector<u8> bytes() const {
        std::vector<u8> out;
        append_word(out, 0);
        append_float(out, duration);
        append_float(out, cull_min_age);
        append_float(out, update_cull_distance);
        append_float(out, render_cull_distance);
        append_word(out, random_seed);
        append_word(out, shadow_caster);
        append_word(out, extra_views);
        append_word(out, u32(variable_names.size()));
        append_word(out, u32(clouds.size()));
        // All names come first, then all defaults: two variables give two words followed by six
        // floats. Only the number of names is stored, so the defaults must stay at three for each.
        for (u32 n : variable_names)
            append_word(out, n);
        for (float f : variable_defaults)
            append_float(out, f);
        for (const Cloud &c : clouds)
            write_cloud(out, c);
        return out;
    }

    // Grown and copied rather than inserted: g++ 12 at -O3 clones the four-byte insert and warns
    // that the clone may copy from a null pointer.
    static void append_word(std::vector<u8> &out, u32 v) {
        const size_t at = out.size();
        // May move the buffer, which is why positions are kept as indexes and `data()` is read
        // afterwards.
        out.resize(at + 4);
        memcpy(out.data() + at, &v, 4);
    }
    static void append_float(std::vector<u8> &out, float f) {
        u32 v;
        memcpy(&v, &f, 4);
        append_word(out, v);
    }
    // Overwrites four bytes that must already exist; it doesn't grow the buffer.
    static void put_word(std::vector<u8> &out, size_t at, u32 v) { memcpy(out.data() + at, &v, 4); }
    // Pads the whole image's size, which also aligns within a record because records start on
    // multiples of four.
    static void pad4(std::vector<u8> &out) {
        while (out.size() % 4)
            out.push_back(0);
    }
    // A record of words, for operator records in tests.
    static std::vector<u8> words(std::initializer_list<u32> values) {
        std::vector<u8> out;
        for (u32 v : values)
            append_word(out, v);
        return out;
    }

    // An operator record of mixed fields, in order.
    struct Record {
        std::vector<u8> bytes;

        Record &word(u32 v) {
            append_word(bytes, v);
            return *this;
        }
        Record &real(float f) {
            append_float(bytes, f);
            return *this;
        }
        Record &reals(std::initializer_list<float> values) {
            for (float f : values)
                append_float(bytes, f);
            return *this;
        }
        // A flag byte padded to a word.
        Record &flag(u8 v) {
            bytes.push_back(v);
            bytes.insert(bytes.end(), 3, 0);
            return *this;
        }
        Record &zeros(size_t n) {
            bytes.insert(bytes.end(), n, 0);
            return *this;
        }
        // An 84-byte curve of {time, value} keys; `count` overrides the key count field.
        Record &curve(std::initializer_list<std::pair<float, float>> keys, u32 count = 0xFFFFFFFFu) {
            // Ten slots each, so at most ten keys. Unused slots stay zero, and the size is fixed
            // at 40 + 40 + 4 = 84 bytes.
            float times[10] = {}, values[10] = {};
            u32 n = 0;
            for (const auto &k : keys) {
                times[n] = k.first;
                values[n++] = k.second;
            }
            for (float t : times)
                append_float(bytes, t);
            for (float v : values)
                append_float(bytes, v);
            // Two keys store a count of 2, while passing 12 stores 12 over the same ten slots.
            return word(count == 0xFFFFFFFFu ? n : count);
        }
        // Lets a chained temporary go straight to `spawn()` or `simulate()`, which copy the bytes
        // before it is destroyed.
        operator const std::vector<u8> &() const { return bytes; }
    };

private:
    static void write_visualizer(std::vector<u8> &out, const Visualizer &v) {
        append_word(out, v.type);
        // Taken after the type word, so `record_size` doesn't include that word.
        const size_t record = out.size();
        const particle_effect::VisualizerFields &f = particle_effect::VISUALIZER_FIELDS[v.type];
        out.resize(record + f.min_size, 0);
        put_word(out, record + f.channel_list, v.vertex_channel_count);
        put_word(out, record + f.output_count, v.output_count);
        put_word(out, record + f.output_count - 4, v.vertex_size);
        put_word(out, record + f.output_offset, f.min_size);
        if (v.type == particle_effect::VISUALIZER_RIBBON) put_word(out, record + f.scratch + 4, v.ribbon_key);
        // Runs after the words above, so `head` wins where they overlap. The check avoids a
        // `memcpy` from an empty vector's possibly null pointer.
        if (!v.head.empty()) memcpy(out.data() + record, v.head.data(), v.head.size());
        out.insert(out.end(), v.outputs.begin(), v.outputs.end());
        out.insert(out.end(), v.tail.begin(), v.tail.end());
        out.resize(out.size() + v.extra, 0);
        pad4(out);
        // Written last so that it covers the outputs, tail, extra bytes and padding.
        put_word(out, record + f.record_size, u32(out.size() - record));
    }

    static void write_cloud(std::vector<u8> &out, const Cloud &c) {
        const size_t start = out.size();
        // Reserves the record's place; the offsets are known only once the lists are appended, so
        // `r` is filled locally and copied in at the end.
        out.resize(start + sizeof(ParticleCloudRecord), 0);
        ParticleCloudRecord r = {};
        r.material_key = c.material_key;
        r.capacity = c.capacity;
        r.min_capacity_multiplier = c.min_capacity_multiplier;
        r.channel_count = u32(c.channel_sizes.size());
        // The record holds 16 sizes. With 17 channels `channel_count` is still 17, but
        // `particle_size` sums the first 16.
        for (size_t k = 0; k < c.channel_sizes.size() && k < 16; ++k) {
            r.channel_sizes[k] = c.channel_sizes[k];
            r.particle_size += c.channel_sizes[k];
        }
        r.position_channel = c.position_channel;
        r.plane_normal_channel = c.plane_normal_channel;
        r.plane_offset_channel = c.plane_offset_channel;
        memcpy(r.local_pose, c.local_pose, sizeof r.local_pose);
        r.bounds_margin = c.bounds_margin;
        r.shadow_caster = c.shadow_caster;
        r.state_size = c.state_size;
        r.spawn_count = c.spawn_count;
        r.spawn_offset = u32(out.size() - start);
        out.insert(out.end(), c.spawn_list.begin(), c.spawn_list.end());
        pad4(out);
        r.simulate_count = c.simulate_count;
        r.simulate_offset = u32(out.size() - start);
        out.insert(out.end(), c.simulate_list.begin(), c.simulate_list.end());
        // Needed because of the five-byte entries: three take 15 bytes and are padded to 16, so
        // the data area starts aligned.
        pad4(out);
        r.data_offset = u32(out.size() - start);
        out.insert(out.end(), c.data_area.begin(), c.data_area.end());
        pad4(out);
        r.visualizer_count = u32(c.visualizers.size());
        r.visualizer_offset = u32(out.size() - start);
        for (const Visualizer &v : c.visualizers)
            write_visualizer(out, v);
        r.record_size = u32(out.size() - start);
        memcpy(out.data() + start, &r, sizeof r);
    }
};

} // namespace game_data
