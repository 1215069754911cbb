/*
 * Output operators that work from the camera, from ribbon order or from values already in the
 * output records. Each takes its record from the cursor, which moves past it, then loops over the
 * live particles; the check functions at the end test the same offsets against the layout and
 * stride. Fading, stretching, aspect, rotation axes and ribbon head read fields back from the
 * output, so the operators that write those fields have to run earlier in the list. Culling moves
 * records without moving channels, so after it record i may no longer belong to particle i, and
 * operators that pair the two belong before it.
 */
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_output_operators.h"
#include "application/particle/particle_vector.h"

#include <cmath>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;
using namespace particle_vector;

// position is a channel offset, while color and value are offsets in the output record; either of
// those two may be NONE to leave that field alone.
struct DistanceFade {
    u32 position, color, value;
    float near, near_fade, far, far_fade;
};
struct CullTransparent {
    u32 color, value;
};
struct SpeedStretch {
    u32 vector, out;
    float in_min, in_max, out_min, out_max;
};
// The unread words keep the struct at the record's 24 bytes, which is how far take moves the
// cursor.
struct TangentFrame {
    u32 direction, tangent, binormal, unread[3];
};
struct Aspect {
    u32 source, target, mode;
};
struct RotationAxes {
    u32 angle, a, b;
};
struct RibbonSegments {
    u32 direction, distance, position, unread;
    u8 absolute, pad[3];
};
// Here position is an offset in the output record, whereas in RibbonSegments it names a channel.
struct RibbonHead {
    u32 distance, position, snap;
};
// take advances the cursor by sizeof, so a size change here would put every later record of the
// list out of step.
static_assert(sizeof(DistanceFade) == 28 && sizeof(SpeedStretch) == 24 && sizeof(TangentFrame) == 24);
static_assert(sizeof(Aspect) == 12 && sizeof(RotationAxes) == 12 && sizeof(RibbonSegments) == 20);
static_assert(sizeof(RibbonHead) == 12);

inline Vector3 xyz(const Vector4 &v) {
    return {v.x, v.y, v.z};
}
inline float length(const Vector3 &v) {
    return sqrtf(dot(v, v));
}

// The fade of a particle at depth d, or a negative value inside the band where it is left alone
// (and for NaN depths).
float fade(const DistanceFade &r, float d) {
    // With near 10, near_fade 5, far 100 and far_fade 20, depth 12 gives 0.4, depth 90 gives 0.5,
    // depth 50 gives -1 and depth 101 gives 0. A fade width of zero causes no division, because
    // the first test has already returned for the depths that would reach it.
    if (d < r.near || d > r.far) return 0.0f;
    if (d < r.near + r.near_fade) return (d - r.near) / r.near_fade;
    if (d > r.far - r.far_fade) return (r.far - d) / r.far_fade;
    return -1.0f;
}

// Drops the records for which `hidden` holds: the last record is copied over each, which is then
// examined again.
template <typename Hidden> void cull(OutputOperatorContext *c, u32 offset, Hidden hidden) {
    // A reference into the context's view, so the lowered count is what later operators and the
    // driver see.
    u32 &count = c->channels->count;
    for (u32 i = 0; i < count;) {
        if (!hidden(output_at(c, i, offset))) {
            ++i;
            continue;
        }
        --count;
        // Draw order is not kept: with four records and record 1 hidden, record 3 lands in slot 1.
        // When i is itself the last record, source and destination coincide, which memmove allows.
        memmove(output_at(c, i, 0), output_at(c, count, 0), c->stride);
    }
}

// The ribbon block: the emitter origin, then the particle indices in ribbon order, the head last.
struct Ribbon {
    Vector3 origin;
    const u32 *order;
};
Ribbon ribbon(const OutputOperatorContext *c) {
    // The block's place depends on the capacity, not the live count, so it stays put as particles
    // come and go. order points into the block rather than at a copy.
    const u8 *block = c->extra_base + u64(c->extra_offset) * c->channels->capacity;
    return {load<Vector3>(block), reinterpret_cast<const u32 *>(block + 12)};
}

} // namespace

void out_screen_angle(OutputOperatorContext *c) {
    const ChannelOut r = take<ChannelOut>(c->cursor);
    // Rows 0 and 2 span the screen plane. A vector along up gives angle 0, and one along right
    // gives minus a quarter turn.
    const Vector3 right = row(*c->camera_pose, 0), up = row(*c->camera_pose, 2);
    const Vector4 *v = channel<Vector4>(c, r.channel);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out), atan2f(-dot(xyz(v[i]), right), dot(xyz(v[i]), up)));
}

void out_distance_fade(OutputOperatorContext *c) {
    const DistanceFade r = take<DistanceFade>(c->cursor);
    const Vector3 forward = row(*c->camera_pose, 1), eye = row(*c->camera_pose, 3);
    const Vector4 *p = channel<Vector4>(c, r.position);
    const u32 n = c->channels->count;
    if (r.color != NONE) {
        for (u32 i = 0; i < n; ++i) {
            // Depth is measured along the camera's forward axis, not as straight distance, so
            // particles on one plane facing the camera fade alike.
            const float f = fade(r, dot(subtract(xyz(p[i]), eye), forward));
            if (!(f >= 0.0f)) continue;
            u8 *word = output_at(c, i, r.color);
            const u32 packed = load<u32>(word);
            // Alpha is the top byte and the product truncates: a fade of 0.5 turns 200 into 100,
            // and a small alpha can reach 0, which out_cull_transparent then drops. The colour
            // bytes are kept as they were.
            const u32 alpha = u32((f < 1.0f ? f : 1.0f) * float(packed >> 24));
            store(word, (packed & 0x00FFFFFFu) | alpha << 24);
        }
    }
    // Independent of the colour pass: a record naming both fields has both faded by the same
    // factor.
    if (r.value != NONE) {
        for (u32 i = 0; i < n; ++i) {
            const float f = fade(r, dot(subtract(xyz(p[i]), eye), forward));
            if (!(f >= 0.0f)) continue;
            u8 *at = output_at(c, i, r.value);
            store(at, load<float>(at) * f);
        }
    }
}

void out_cull_transparent(OutputOperatorContext *c) {
    const CullTransparent r = take<CullTransparent>(c->cursor);
    // The second cull sees just the survivors of the first, since the count has already dropped.
    // The float test is for exact zero, so tiny values stay.
    if (r.color != NONE) cull(c, r.color, [](const u8 *word) { return (load<u32>(word) >> 24) == 0; });
    if (r.value != NONE) cull(c, r.value, [](const u8 *value) { return load<float>(value) == 0.0f; });
}

void out_speed_stretch(OutputOperatorContext *c) {
    const SpeedStretch r = take<SpeedStretch>(c->cursor);
    const float width = r.in_max - r.in_min;
    // An empty input range gives slope 0, so the result is out_min whatever the speed.
    const float k = width == 0.0f ? 0.0f : (r.out_max - r.out_min) / width;
    const Vector4 *v = channel<Vector4>(c, r.vector);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const Vector4 &x = v[i];
        // The length takes in w as well. With input 0 to 10 and output 1 to 3 the slope is 0.2:
        // speed 4 gives 1.8, and speed 20 gives 5, clamped to 3. The lower clamp comes last, so
        // out_min wins if the two bounds are reversed.
        float s = (sqrtf(x.x * x.x + x.y * x.y + x.z * x.z + x.w * x.w) - r.in_min) * k + r.out_min;
        s = s > r.out_max ? r.out_max : s;
        s = s < r.out_min ? r.out_min : s;
        // Scales the second float of the field and leaves the first; this is why the check asks
        // for 8 bytes at out.
        u8 *at = output_at(c, i, r.out + 4);
        store(at, load<float>(at) * s);
    }
}

void out_tangent_frame(OutputOperatorContext *c) {
    const TangentFrame r = take<TangentFrame>(c->cursor);
    const Vector4 *v = channel<Vector4>(c, r.direction);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        Vector3 d = normalize_or_zero(xyz(v[i]));
        // A particle with no direction still gets a full frame, built around the z axis.
        if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = {0.0f, 0.0f, 1.0f};
        // The x axis made perpendicular to d, or the y axis when d is close to x.
        const Vector3 t = d.y * d.y + d.z * d.z > 0.1f
                              ? normalize_or_zero({1.0f - d.x * d.x, -d.x * d.y, -d.x * d.z})
                              : normalize_or_zero({-d.y * d.x, 1.0f - d.y * d.y, -d.y * d.z});
        store(output_at(c, i, r.tangent), t);
        store(output_at(c, i, r.binormal), cross(t, d));
    }
}

void out_aspect(OutputOperatorContext *c) {
    const Aspect r = take<Aspect>(c->cursor);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const u8 *source = output_at(c, i, r.source);
        // Both values are read before anything is stored, so source and target may be the same
        // field. For 4 by 2, a nonzero mode writes 1 and 0.5, and mode 0 writes 2 and 1. A zero
        // divisor leaves that component as it was.
        const float w = load<float>(source), h = load<float>(source + 4);
        u8 *target = output_at(c, i, r.target);
        if (r.mode != 0) {
            store(target, 1.0f);
            if (w != 0.0f) store(target + 4, h / w);
        } else {
            if (h != 0.0f) store(target, w / h);
            store(target + 4, 1.0f);
        }
    }
}

void out_rotation_axes(OutputOperatorContext *c) {
    const RotationAxes r = take<RotationAxes>(c->cursor);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const float a = load<float>(output_at(c, i, r.angle));
        const float s = sinf(a), k = cosf(a);
        // The two axes are perpendicular unit vectors in the xy plane; angle 0 gives a = (0, 1, 0)
        // and b = (1, 0, 0).
        store(output_at(c, i, r.a), Vector3{-s, k, 0.0f});
        store(output_at(c, i, r.b), Vector3{k, s, 0.0f});
    }
}

void out_ribbon_segments(OutputOperatorContext *c) {
    const RibbonSegments r = take<RibbonSegments>(c->cursor);
    const u32 n = c->channels->count;
    if (!n) return;
    const Ribbon b = ribbon(c);
    const Vector4 *p = channel<Vector4>(c, r.position);
    const Vector4 &head = p[b.order[n - 1]];
    // The origin is given w = 1, so a head whose w is 1 adds nothing through the fourth component.
    const Vector4 gap = {b.origin.x - head.x, b.origin.y - head.y, b.origin.z - head.z, 1.0f - head.w};
    float d = sqrtf(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z + gap.w * gap.w);
    Vector3 direction = {0.0f, 0.0f, 0.0f};
    // Walks from the head towards order[0], storing the distance before adding the segment. With a
    // gap of 1 and two segments of 2, the three particles get 1, 3 and 5. A single particle skips
    // the loop, since k starts at 0.
    for (u32 k = n - 1; k >= 1; --k) {
        const u32 a = b.order[k];
        const Vector3 s = subtract(xyz(p[b.order[k - 1]]), xyz(p[a]));
        const float l = length(s);
        direction = l > 0.0f ? scale(s, 1.0f / l) : Vector3{0.0f, 0.0f, 0.0f};
        store(output_at(c, a, r.direction), direction);
        store(output_at(c, a, r.distance), d);
        d += l;
    }
    // order[0] has no following particle, so it repeats the last segment's direction, or zero when
    // it is alone.
    store(output_at(c, b.order[0], r.direction), direction);
    store(output_at(c, b.order[0], r.distance), d);
    if (r.absolute) return;
    // A ribbon of no length has distances 0 rather than infinite ones.
    const float k = d > 0.0f ? 1.0f / d : 0.0f;
    // Divides by the full length, turning 1, 3 and 5 into 0.2, 0.6 and 1. Ribbon order no longer
    // matters, so records are visited in index order.
    for (u32 i = 0; i < n; ++i) {
        u8 *at = output_at(c, i, r.distance);
        store(at, load<float>(at) * k);
    }
}

void out_ribbon_head(OutputOperatorContext *c) {
    const RibbonHead r = take<RibbonHead>(c->cursor);
    const u32 n = c->channels->count;
    if (!r.snap || !n) return;
    const Ribbon b = ribbon(c);
    const u32 head = b.order[n - 1];
    u8 *position = output_at(c, head, r.position);
    u8 *distance = output_at(c, head, r.distance);
    // Measured before the position is overwritten. A head 1 unit from the origin with an absolute
    // distance of 1 ends at the origin with distance 0.
    const float delta = length(subtract(load<Vector3>(position), b.origin));
    store(position, b.origin);
    store(distance, load<float>(distance) - delta);
}

// List records arrive with their fixed size already checked against the list's end.
bool check_out_screen_angle(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ChannelOut r = load<ChannelOut>(record);
    return starts_channel(scope.layout, r.channel, 16) && output_fits(scope, r.out, 4);
}
bool check_out_distance_fade(const u8 *record, u64, const OperatorCheckScope &scope) {
    const DistanceFade r = load<DistanceFade>(record);
    return starts_channel(scope.layout, r.position, 16) &&
           (r.color == NONE || output_fits(scope, r.color, 4)) &&
           (r.value == NONE || output_fits(scope, r.value, 4));
}
bool check_out_cull_transparent(const u8 *record, u64, const OperatorCheckScope &scope) {
    const CullTransparent r = load<CullTransparent>(record);
    return (r.color == NONE || output_fits(scope, r.color, 4)) &&
           (r.value == NONE || output_fits(scope, r.value, 4));
}
bool check_out_speed_stretch(const u8 *record, u64, const OperatorCheckScope &scope) {
    const SpeedStretch r = load<SpeedStretch>(record);
    return starts_channel(scope.layout, r.vector, 16) && output_fits(scope, r.out, 8);
}
bool check_out_tangent_frame(const u8 *record, u64, const OperatorCheckScope &scope) {
    const TangentFrame r = load<TangentFrame>(record);
    return starts_channel(scope.layout, r.direction, 16) && output_fits(scope, r.tangent, 12) &&
           output_fits(scope, r.binormal, 12);
}
bool check_out_aspect(const u8 *record, u64, const OperatorCheckScope &scope) {
    const Aspect r = load<Aspect>(record);
    return output_fits(scope, r.source, 8) && output_fits(scope, r.target, 8);
}
bool check_out_rotation_axes(const u8 *record, u64, const OperatorCheckScope &scope) {
    const RotationAxes r = load<RotationAxes>(record);
    return output_fits(scope, r.angle, 4) && output_fits(scope, r.a, 12) && output_fits(scope, r.b, 12);
}
bool check_out_ribbon_segments(const u8 *record, u64, const OperatorCheckScope &scope) {
    const RibbonSegments r = load<RibbonSegments>(record);
    return starts_channel(scope.layout, r.position, 16) && output_fits(scope, r.direction, 12) &&
           output_fits(scope, r.distance, 4);
}
bool check_out_ribbon_head(const u8 *record, u64, const OperatorCheckScope &scope) {
    const RibbonHead r = load<RibbonHead>(record);
    return output_fits(scope, r.distance, 4) && output_fits(scope, r.position, 12);
}

} // namespace tarrowen::particle_operators
