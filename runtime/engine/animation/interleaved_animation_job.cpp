/*
 * Plays animation clips stored as one stream in which the keys of all bones are mixed. The
 * evaluator keeps a window of four keys for each bone's position, rotation and scale; advancing
 * the stream shifts due keys in, and sampling interpolates inside the window. The stream is read
 * forward, so going back in time means starting over from the initial pose. The evaluate step
 * moves to the target time, wraps a looping clip, writes the pose and turns bone 0 into motion.
 * The returned stream position matches the windows, so the next item must continue from it.
 */
#include "engine/animation/interleaved_animation_job.h"

#include "engine/animation/animation_clip.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace {

using animation_clip::read;

// Four equal keys at time 0 give this value at any later time until stream keys replace them.
void fill_window(AnimationVectorKey (&w)[4], const Vector3 &v) {
    for (AnimationVectorKey &k : w)
        k = {0.0f, v.x, v.y, v.z};
}
void fill_window(AnimationRotationKey (&w)[4], const Quaternion &q) {
    for (AnimationRotationKey &k : w)
        k = {0.0f, q.x, q.y, q.z, q.w};
}

template <typename Key> void shift_in(Key (&w)[4], const Key &key) {
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = key;
}

// The components after a key's time.
inline const float *values(const AnimationVectorKey &k) {
    return &k.x;
}
inline const float *values(const AnimationRotationKey &k) {
    return &k.x;
}

// Cubic Hermite on the segment p0 to p1, with tangents from the neighbours. A segment of no length
// (keys sharing a time) gives p1 rather than 0 / 0.
template <u32 N, typename Key>
void hermite(const Key &prev, const Key &p0, const Key &p1, const Key &next, float t, float *out) {
    const float d = p1.time - p0.time;
    const float *vp = values(prev), *v0 = values(p0), *v1 = values(p1), *vn = values(next);
    if (d == 0.0f) {
        for (u32 i = 0; i < N; ++i)
            out[i] = v1[i];
        return;
    }
    const float s = (t - p0.time) / d;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;
    for (u32 i = 0; i < N; ++i) {
        // Slope across this segment and its neighbour, times this segment's duration because s
        // runs from 0 to 1: values 0, 1, 6 at times 0, 1, 3 give m0 = 6 / 3 * 2 = 4. Neither
        // divisor is 0 while key times ascend, as d is not 0 here.
        const float m0 = (v1[i] - vp[i]) / (p1.time - prev.time) * d;
        const float m1 = (vn[i] - v0[i]) / (next.time - p0.time) * d;
        out[i] = h00 * v0[i] + h10 * m0 + h01 * v1[i] + h11 * m1;
    }
}

// The window's value at t. `hold_first` (position and rotation): a window whose k1 and k2 both lie
// at time 0 holds k3 until its time.
template <u32 N, typename Key> void sample_window(const Key (&w)[4], float t, bool hold_first, float *out) {
    const Key *k = w;
    // From the newest key's time on, its value is held, so a clip can be sampled beyond its end.
    if (t >= k[3].time || (t >= k[2].time && hold_first && k[1].time == 0.0f && k[2].time == 0.0f)) {
        for (u32 i = 0; i < N; ++i)
            out[i] = values(k[3])[i];
    } else if (t >= k[2].time) {
        // The window has no key after k3, so k3 is its own neighbour and the end tangent becomes
        // the plain difference k3 - k2.
        hermite<N>(k[1], k[2], k[3], k[3], t, out);
    } else {
        hermite<N>(k[0], k[1], k[2], k[3], t, out);
    }
}

// Position, rotation and scale as rows: the rotation's axes made unit length (negated for a
// negative determinant) and scaled, then the position.
Matrix4x4 transform(const Vector3 &p, const Quaternion &q, const Vector3 &s) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, q);
    const float det = r.m[0][0] * (r.m[1][1] * r.m[2][2] - r.m[1][2] * r.m[2][1]) -
                      r.m[0][1] * (r.m[1][0] * r.m[2][2] - r.m[1][2] * r.m[2][0]) +
                      r.m[0][2] * (r.m[1][0] * r.m[2][1] - r.m[1][1] * r.m[2][0]);
    const float scale[3] = {s.x, s.y, s.z};
    Matrix4x4 m;
    for (int row = 0; row < 3; ++row) {
        const float length =
            sqrtf(r.m[row][0] * r.m[row][0] + r.m[row][1] * r.m[row][1] + r.m[row][2] * r.m[row][2]);
        // Dividing by the row's length removes the stretch of a quaternion that is not quite unit:
        // length 0.5 and scale 2 give f = 4.
        float f = length > 0.0f ? scale[row] / length : scale[row];
        if (det < 0.0f) f = -f;
        for (int c = 0; c < 3; ++c)
            m.m[row][c] = r.m[row][c] * f;
        m.m[row][3] = 0.0f;
    }
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1.0f;
    return m;
}

// Without scale the matrix serves as the frame that motion is measured against, so the later
// pose's scale stays in the difference.
Matrix4x4 root_transform(const InterleavedAnimationEvaluator &e, bool with_scale) {
    return transform(e.sample_position(0), e.sample_rotation(0),
                     with_scale ? e.sample_scale(0) : Vector3{1.0f, 1.0f, 1.0f});
}

[[noreturn]] void unknown_item() {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/animation/interleaved_animation_job", __LINE__,
                         "tarrowen::InterleavedAnimationEvaluator::advance_one", "%s",
                         "Unknown animation stream item.");
}

} // namespace

// Fills the windows from the pose at the stream's head and returns the first item after it. The
// event_count is left alone, so events gathered before a loop restart are kept.
const u8 *InterleavedAnimationEvaluator::initialize(InterleavedAnimationEvaluator *e, const u8 *start) {
    e->time = 0.0f;
    e->at_end = 0;
    const u16 kind = read<u16>(start);
    const u8 *p = start + 2;
    AnimationBoneKeys *bones = e->bones();
    if (kind == AnimationStreamItem::INITIAL_POSE_COMPRESSED) {
        for (u32 b = 0; b < e->bone_count; ++b, p += animation_clip::COMPRESSED_POSE_BONE_BYTES) {
            fill_window(bones[b].position, animation_clip::decode_vector(p));
            fill_window(bones[b].rotation, animation_clip::decode_rotation(read<u32>(p + 6)));
            fill_window(bones[b].scale, animation_clip::decode_vector(p + 10));
        }
    } else if (kind == AnimationStreamItem::INITIAL_POSE) {
        for (u32 b = 0; b < e->bone_count; ++b, p += animation_clip::POSE_BONE_BYTES) {
            fill_window(bones[b].position, read<Vector3>(p));
            fill_window(bones[b].rotation, read<Quaternion>(p + 12));
            fill_window(bones[b].scale, read<Vector3>(p + 28));
        }
    }
    return p;
}

// Consumes at most one item. Returning p unchanged means the item is not due yet or the stream has
// ended, and advance_to stops on that.
const u8 *InterleavedAnimationEvaluator::advance_one(InterleavedAnimationEvaluator *e, const u8 *p, float t) {
    const u16 head = read<u16>(p);
    AnimationBoneKeys *bones = e->bones();
    switch (animation_clip::item_kind(head)) {
    case AnimationStreamItem::EVENT: {
        if (read<float>(p + 6) > t) return p;
        // When the list is full, the newest event overwrites the last slot.
        e->event_count = e->event_count < MAX_EVENTS ? e->event_count + 1 : MAX_EVENTS;
        e->events[e->event_count - 1] = read<u32>(p + 2);
        return p + animation_clip::EVENT_BYTES;
    }
    case AnimationStreamItem::END:
        e->at_end = 1;
        return p;
    case AnimationStreamItem::POSITION_KEY:
    case AnimationStreamItem::SCALE_KEY: {
        AnimationBoneKeys &b = bones[read<u16>(p + 2)];
        AnimationVectorKey(&w)[4] = head == AnimationStreamItem::POSITION_KEY ? b.position : b.scale;
        // A key is taken once t reaches w[2], which keeps t between w[1] and w[2] with w[3] ready
        // for the end tangent. Keys at 0, 1 and 2 read at t = 0.5 turn a freshly filled window
        // into times 0, 0, 1, 2, and there it stops.
        if (t < w[2].time) return p;
        const Vector3 v = read<Vector3>(p + 8);
        shift_in(w, {read<float>(p + 4), v.x, v.y, v.z});
        return p + animation_clip::POSITION_KEY_BYTES;
    }
    case AnimationStreamItem::ROTATION_KEY: {
        AnimationRotationKey(&w)[4] = bones[read<u16>(p + 2)].rotation;
        if (t < w[2].time) return p;
        const Quaternion q = read<Quaternion>(p + 8);
        shift_in(w, {read<float>(p + 4), q.x, q.y, q.z, q.w});
        break;
    }
    case AnimationStreamItem::POSITION_KEY_COMPRESSED:
    case AnimationStreamItem::SCALE_KEY_COMPRESSED: {
        const u32 word = animation_clip::packed_word(p);
        AnimationBoneKeys &b = bones[animation_clip::packed_bone(word)];
        AnimationVectorKey(&w)[4] =
            animation_clip::item_kind(head) == AnimationStreamItem::POSITION_KEY_COMPRESSED ? b.position
                                                                                            : b.scale;
        if (t < w[2].time) return p;
        const Vector3 v = animation_clip::decode_vector(p + 4);
        shift_in(w, {animation_clip::packed_time(word), v.x, v.y, v.z});
        return p + animation_clip::VECTOR_KEY_COMPRESSED_BYTES;
    }
    case AnimationStreamItem::ROTATION_KEY_COMPRESSED: {
        const u32 word = animation_clip::packed_word(p);
        AnimationRotationKey(&w)[4] = bones[animation_clip::packed_bone(word)].rotation;
        if (t < w[2].time) return p;
        const Quaternion q = animation_clip::decode_rotation(read<u32>(p + 4));
        shift_in(w, {animation_clip::packed_time(word), q.x, q.y, q.z, q.w});
        break;
    }
    default:
        // Does not return, so the code below the switch is reached by the two rotation cases
        // alone.
        unknown_item();
    }
    // A new rotation key joins its neighbour's hemisphere.
    const u32 bone = animation_clip::item_kind(head) == AnimationStreamItem::ROTATION_KEY
                         ? read<u16>(p + 2)
                         : animation_clip::packed_bone(animation_clip::packed_word(p));
    AnimationRotationKey(&w)[4] = bones[bone].rotation;
    AnimationRotationKey &k3 = w[3];
    const AnimationRotationKey &k2 = w[2];
    // A quaternion and its negative are the same rotation, but interpolating between opposite
    // signs passes near zero: (0, 0, 0, 1) and (0, 0, 0, -1) average to nothing. The key in w[2]
    // was aligned when it came in, so the whole chain stays consistent.
    if (k3.x * k2.x + k3.y * k2.y + k3.z * k2.z + k3.w * k2.w < 0.0f) {
        k3.x = -k3.x;
        k3.y = -k3.y;
        k3.z = -k3.z;
        k3.w = -k3.w;
    }
    return p + (animation_clip::item_kind(head) == AnimationStreamItem::ROTATION_KEY
                    ? animation_clip::ROTATION_KEY_BYTES
                    : animation_clip::ROTATION_KEY_COMPRESSED_BYTES);
}

// The time t must not lie before the evaluator's current time; evaluate initialises first in that
// case. An item that is not due holds back everything after it, so the stream has to list items in
// the order they fall due.
const u8 *InterleavedAnimationEvaluator::advance_to(InterleavedAnimationEvaluator *e, const u8 *p, float t) {
    e->time = t;
    for (;;) {
        const u8 *next = advance_one(e, p, t);
        if (next == p) return p;
        p = next;
    }
}

Vector3 InterleavedAnimationEvaluator::sample_position(u32 bone) const {
    Vector3 v;
    sample_window<3>(bones()[bone].position, time, true, &v.x);
    return v;
}

Vector3 InterleavedAnimationEvaluator::sample_scale(u32 bone) const {
    Vector3 v;
    sample_window<3>(bones()[bone].scale, time, false, &v.x);
    return v;
}

Quaternion InterleavedAnimationEvaluator::sample_rotation(u32 bone) const {
    Quaternion q;
    sample_window<4>(bones()[bone].rotation, time, true, &q.x);
    const float length_squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Interpolated components do not keep unit length, hence the normalising; a length of zero or
    // NaN has no direction, so identity stands in.
    if (!(length_squared > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float inv = 1.0f / sqrtf(length_squared);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

void InterleavedAnimationEvaluator::evaluate(const InterleavedAnimationJobItem &item,
                                             InterleavedAnimationJobResult &result) {
    InterleavedAnimationEvaluator *e = item.evaluator;
    const u8 *p = item.position;
    const bool has_root = e->bone_count > 0;
    // A requested jump happens before the old root is sampled, so it does not count as root
    // motion.
    if (item.set_requested) {
        if (item.set_time < e->time) p = initialize(e, item.stream_start);
        p = advance_to(e, p, item.set_time);
    }
    Matrix4x4 m_old = has_root ? root_transform(*e, false) : Matrix4x4{};

    double target = item.target_time;
    const float t = float(target);
    // Going backwards restarts the stream; m_old is already sampled, so the motion is still
    // measured from the earlier pose.
    if (t < e->time) p = initialize(e, item.stream_start);
    p = advance_to(e, p, t);

    u32 wraps = 0;
    Matrix4x4 to_end{}, m_start{};
    // The advance above has already run past the clip's end and gathered its last events. With
    // length 2 and target 2.5 the time becomes 0.5 with one wrap; a target equal to the length
    // does not wrap.
    if (target > double(item.length) && item.looping) {
        // Has to be taken before initialize overwrites the windows that hold the end pose.
        if (has_root) to_end = math::multiply(root_transform(*e, true), math::inverse(m_old));
        p = initialize(e, item.stream_start);
        if (has_root) m_start = root_transform(*e, true);
        m_old = m_start;
        target -= double(item.length);
        p = advance_to(e, p, float(target));
        wraps = 1;
    }

    const u32 n = item.bone_count < e->bone_count ? item.bone_count : e->bone_count;
    for (u32 i = 0; i < n; ++i) {
        item.positions[i] = e->sample_position(i);
        item.rotations[i] = e->sample_rotation(i);
        item.scales[i] = e->sample_scale(i);
    }

    if (n > 0) {
        const Matrix4x4 m_new = transform(item.positions[0], item.rotations[0], item.scales[0]);
        // Across a wrap the motion joins the way to the end with the way from the start. Without
        // rotation or scaling, going from 8 to an end at 10 and then from 0 to 1 gives 3, where a
        // plain difference would give -7.
        const Matrix4x4 d = wraps ? math::multiply(to_end, math::multiply(m_new, math::inverse(m_start)))
                                  : math::multiply(m_new, math::inverse(m_old));
        item.positions[0] = {d.m[3][0], d.m[3][1], d.m[3][2]};
        item.rotations[0] = math::quaternion_from_scaled_matrix4x4(d);
        Vector3 s;
        float *sc = &s.x;
        // Row lengths give the scale back, as transform scaled the rows.
        for (int row = 0; row < 3; ++row)
            sc[row] =
                sqrtf(d.m[row][0] * d.m[row][0] + d.m[row][1] * d.m[row][1] + d.m[row][2] * d.m[row][2]);
        item.scales[0] = s;
    }
    result = {target, p, wraps};
}

// Item i writes result i. Since evaluate changes the evaluator, items that run at the same time
// must not share one.
void InterleavedAnimationEvaluator::evaluate_batch(JobKernel *job) {
    const auto *items = static_cast<const InterleavedAnimationJobItem *>(job->streams[0].pointer);
    auto *results = static_cast<InterleavedAnimationJobResult *>(job->streams[1].pointer);
    for (u32 i = 0; i < job->item_count; ++i)
        evaluate(items[i], results[i]);
}

} // namespace tarrowen
