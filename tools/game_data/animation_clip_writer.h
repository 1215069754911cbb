#pragma once

// Writes compiled "animation" clips for tests: a header, sync markers, an initial pose (full or
// compressed), the keys and events of the stream placed where the evaluator needs them, and END.

#include "engine/animation/animation_clip.h"
#include "game_data/engine_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace game_data {

enum ClipChannel : u32 { CLIP_POSITION = 0, CLIP_ROTATION = 1, CLIP_SCALE = 2 };

struct ClipKey {
    u32 channel; // ClipChannel
    u32 bone;
    float time;
    float v[4]; // x, y, z (and w for rotations)
    bool compressed = false;
};

struct ClipEvent {
    u32 value;
    float time;
};

struct ClipSource {
    u32 bone_count = 1;
    float length = 1.0f;
    u32 auxiliary_offset = 0;
    std::vector<AnimationSyncMarker> markers;
    bool compressed_pose = false; // item kind 1 rather than 7
    // The initial pose, per bone; missing bones get the identity.
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    std::vector<Vector3> scales;
    // Each channel's keys after the initial pose, in ascending time.
    std::vector<ClipKey> keys;
    std::vector<ClipEvent> events;
    bool end = true; // leave END out to make a damaged clip
    // A channel of one key after the initial pose holds that key from time 0 (the evaluator's rule
    // for a window whose k1 and k2 lie at time 0), so a track keyed only at its start and its end
    // would never move: the writer repeats such a key, and the channel runs from the initial pose
    // to it. Tests of the rule itself keep the lone key.
    bool hold_lone_keys = false;
};

// Quantisation as the decoder reads it back.
inline u16 quantise_component(float v) {
    const float q = std::round((v + 10.0f) / (10.0f / 32767.0f));
    return u16(std::clamp(q, 0.0f, 65535.0f));
}
inline u32 pack_rotation(Quaternion q) {
    float c[4] = {q.x, q.y, q.z, q.w};
    u32 largest = 0;
    for (u32 i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    if (c[largest] < 0.0f)
        for (float &x : c)
            x = -x;
    auto code = [](float v) {
        return u32(std::clamp(std::round((v + 0.75f) / 0.00146484375f), 0.0f, 1023.0f));
    };
    return largest | code(c[(largest + 1) & 3]) << 2 | code(c[(largest + 2) & 3]) << 12 |
           code(c[(largest + 3) & 3]) << 22;
}
// A compressed key's packed word: its kind in the high bits of the first u16, the bone, the time
// in milliseconds.
inline u32 pack_word(u32 kind, u32 bone, float time) {
    return kind << 16 | (bone & 0x3FF) << 20 | (u32(std::lround(time * 1000.0f)) & 0xFFFFF);
}

class ClipBytes {
public:
    std::vector<u8> out;

    template <typename T> void put(const T &v) {
        const u8 *p = reinterpret_cast<const u8 *>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void u16_(u32 v) { put(u16(v)); }
    void packed(u32 word) {
        u16_(word >> 16);
        u16_(word & 0xFFFF);
    }
    void quantised(const float *v) {
        for (int i = 0; i < 3; ++i)
            u16_(quantise_component(v[i]));
    }

    void key(const ClipKey &k) {
        if (k.compressed) {
            static const u32 kinds[3] = {AnimationStreamItem::POSITION_KEY_COMPRESSED,
                                         AnimationStreamItem::ROTATION_KEY_COMPRESSED,
                                         AnimationStreamItem::SCALE_KEY_COMPRESSED};
            packed(pack_word(kinds[k.channel], k.bone, k.time));
            if (k.channel == CLIP_ROTATION)
                put(pack_rotation({k.v[0], k.v[1], k.v[2], k.v[3]}));
            else
                quantised(k.v);
            return;
        }
        u16_(AnimationStreamItem::POSITION_KEY + k.channel);
        u16_(k.bone);
        put(k.time);
        for (u32 i = 0; i < (k.channel == CLIP_ROTATION ? 4u : 3u); ++i)
            put(k.v[i]);
    }
    void event(const ClipEvent &e) {
        u16_(AnimationStreamItem::EVENT);
        put(e.value);
        put(e.time);
    }
    void end() { u16_(AnimationStreamItem::END); }
};

inline std::vector<u8> write_animation_clip(const ClipSource &c) {
    ClipBytes b;
    b.put(u32(0));
    b.put(c.bone_count);
    b.put(c.length);
    b.put(c.auxiliary_offset);
    b.put(u32(c.markers.size()));
    for (const AnimationSyncMarker &m : c.markers)
        b.put(m);

    b.u16_(c.compressed_pose ? AnimationStreamItem::INITIAL_POSE_COMPRESSED
                             : AnimationStreamItem::INITIAL_POSE);
    for (u32 i = 0; i < c.bone_count; ++i) {
        const Vector3 p = i < c.positions.size() ? c.positions[i] : Vector3{0, 0, 0};
        const Quaternion q = i < c.rotations.size() ? c.rotations[i] : Quaternion{0, 0, 0, 1};
        const Vector3 s = i < c.scales.size() ? c.scales[i] : Vector3{1, 1, 1};
        if (c.compressed_pose) {
            b.quantised(&p.x);
            b.put(pack_rotation(q));
            b.quantised(&s.x);
        } else {
            b.put(p);
            b.put(q);
            b.put(s);
        }
    }

    // A key is due when the evaluator reaches the time of its channel's third window key: replay
    // each window from the initial pose (every key at time 0) to find it.
    struct Item {
        float due;
        size_t order;
        const ClipKey *key;
        const ClipEvent *event;
    };
    std::vector<Item> items;
    u32 window_bones = c.bone_count; // keys of bones outside the clip make damaged clips
    for (const ClipKey &k : c.keys)
        window_bones = std::max(window_bones, k.bone + 1);
    std::vector<u32> key_counts(size_t(window_bones) * 3, 0);
    for (const ClipKey &k : c.keys)
        ++key_counts[size_t(k.bone) * 3 + k.channel];
    std::vector<ClipKey> keys;
    for (const ClipKey &k : c.keys) {
        keys.push_back(k);
        if (key_counts[size_t(k.bone) * 3 + k.channel] == 1 && !c.hold_lone_keys) keys.push_back(k);
    }
    std::vector<float> windows(size_t(window_bones) * 3 * 4, 0.0f);
    for (const ClipKey &k : keys) {
        float *w = &windows[(size_t(k.bone) * 3 + k.channel) * 4];
        items.push_back({w[2], items.size(), &k, nullptr});
        w[0] = w[1];
        w[1] = w[2];
        w[2] = w[3];
        w[3] = k.time;
    }
    for (const ClipEvent &e : c.events)
        items.push_back({e.time, items.size(), nullptr, &e});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.due < b.due; });
    for (const Item &i : items) {
        if (i.key)
            b.key(*i.key);
        else
            b.event(*i.event);
    }
    if (c.end) b.end();
    return b.out;
}

// Clip bytes in a 16-aligned block of exactly their size, as the resource manager holds them.
struct ClipBlock {
    explicit ClipBlock(const std::vector<u8> &bytes) : size(bytes.size()) {
        if (posix_memalign(&data, 16, size ? size : 1) != 0) abort();
        if (size) memcpy(data, bytes.data(), size);
    }
    ~ClipBlock() { free(data); }
    ClipBlock(const ClipBlock &) = delete;
    ClipBlock &operator=(const ClipBlock &) = delete;
    void *data = nullptr;
    size_t size;
};

} // namespace game_data
