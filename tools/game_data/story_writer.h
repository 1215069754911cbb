/*
 * Lays out a story as one blob whose header and curve records hold offsets to the data behind
 * them. write() therefore gathers the keys and computes the section positions before it emits any
 * bytes, then writes the sections in the same order. table() packs finished blobs into a level's
 * table, aligned to four bytes.
 */
#pragma once

// Writes story blobs and level story tables for tests and fuzz seeds: the header, the curve
// descriptors, their keys, then the extra units, event tracks and clip records.

#include "application/story/story_data.h"
#include "game_data/engine_names.h"
#include "game_data/scene_writer.h"

#include <utility>

namespace game_data {

struct StoryWriter {
    struct Curve {
        u32 target_kind = 0, unit = 0, node = 0;
        std::array<u32, 8> target{};
        u32 kind = 0, dimension = 1, before = 0, after = 0;
        // write() stores the number of keys but not their lengths, so each key must hold exactly 1
        // + `dimension` floats.
        std::vector<std::vector<float>> keys; // each: the time, then `dimension` floats
    };
    struct Track {
        u32 name = 0, cursor = 0;
        std::vector<float> times;
    };
    struct Clip {
        u64 animation = 0;
        u32 unit = 0;
        float start = 0, duration = 0;
        u8 loop = 0;
    };

    u32 version = story_data::VERSION;
    float start = 0, end = 1;
    std::vector<Curve> curves;
    std::vector<u32> extra_units;
    std::vector<Track> tracks;
    std::vector<Clip> clips;

    // A transform curve of the channel over (time, value) keys.
    static Curve channel(u32 unit, u32 node, u32 channel, std::vector<std::vector<float>> keys) {
        // The default dimension of 1 stays, so each key is a {time, value} pair.
        Curve c;
        c.unit = unit;
        c.node = node;
        c.target[0] = channel;
        c.keys = std::move(keys);
        return c;
    }

    std::vector<u8> write() const {
        Bytes keys;
        std::vector<u32> key_offsets;
        for (const Curve &c : curves) {
            // Counted in floats from the start of the key area, not in bytes. If the first curve
            // has two {time, value} keys, the second curve's offset is 4.
            key_offsets.push_back(u32(keys.data.size() / 4));
            for (const auto &k : c.keys)
                keys.raw(k.data(), 4 * k.size());
        }
        // From here on positions are in bytes from the start of the blob, each section starting
        // where the last one ends. They hold only while the size constants equal the bytes written
        // below.
        const u32 key_start = u32(story_data::HEADER_SIZE + story_data::CURVE_SIZE * curves.size());
        const u32 units_at = key_start + u32(keys.data.size());
        u32 tracks_at = units_at + u32(4 * extra_units.size());
        u32 track_bytes = 0;
        for (const Track &t : tracks)
            track_bytes += u32(story_data::TRACK_HEAD_SIZE + 4 * t.times.size());
        const u32 clips_at = tracks_at + track_bytes;
        const StoryHeader header = {version,
                                    u32(curves.size()),
                                    u32(extra_units.size()),
                                    u32(tracks.size()),
                                    u32(clips.size()),
                                    units_at,
                                    tracks_at,
                                    clips_at,
                                    start,
                                    end};
        Bytes b;
        b.raw(&header, sizeof header);
        for (size_t i = 0; i < curves.size(); ++i) {
            const Curve &c = curves[i];
            StoryCurve record = {c.target_kind,      c.unit,      c.node,   {},      c.kind,
                                 u32(c.keys.size()), c.dimension, c.before, c.after, key_offsets[i]};
            memcpy(record.target, c.target.data(), sizeof record.target);
            b.raw(&record, sizeof record);
        }
        b.raw(keys.data.data(), keys.data.size()).raw(extra_units.data(), 4 * extra_units.size());
        // A track is three words and then its times, so TRACK_HEAD_SIZE has to be 12 for clips_at
        // to be right.
        for (const Track &t : tracks)
            b.u32s({t.name, t.cursor, u32(t.times.size())}).raw(t.times.data(), 4 * t.times.size());
        // The literal's two zeros and its terminator are the 3 padding bytes that round a clip up
        // to 24 bytes.
        for (const Clip &c : clips)
            b.raw(&c.animation, 8)
                .u32s({c.unit})
                .raw(&c.start, 4)
                .raw(&c.duration, 4)
                .raw(&c.loop, 1)
                .raw("\0\0", 3);
        return b.data;
    }

    // A level's story table: the count, the {name, offset} pairs, then the stories one after another.
    static std::vector<u8> table(const std::vector<std::pair<u32, std::vector<u8>>> &stories) {
        Bytes head, body;
        head.u32s({u32(stories.size())});
        for (const auto &s : stories) {
            // Offsets count from the end of the pairs, not from the start of the table. Stories of
            // 10 and 4 bytes get the offsets 0 and 12, since the first is padded to 12.
            head.u32s({s.first, u32(body.data.size())});
            body.raw(s.second.data(), s.second.size());
            while (body.data.size() % 4)
                body.data.push_back(0);
        }
        return head.raw(body.data.data(), body.data.size()).data;
    }
};

} // namespace game_data
