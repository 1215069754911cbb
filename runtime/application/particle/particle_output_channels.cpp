/*
 * Output operators that turn channels, constants and curves into fields of the output records.
 * Each takes its record from the cursor, fetches the channel arrays it names and writes one field
 * for each live particle, in particle order. They store without reading the output back, so they
 * do not depend on earlier operators, though a later one writing the same bytes wins. The matching
 * check functions test the channel starts, curve key counts and output ranges beforehand, because
 * the loops themselves test none of these.
 */
#include "application/particle/particle_curve.h"
#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_output_operators.h"

#include <cmath>
#include <cstddef>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

// value is copied as a raw 32-bit word, so it can hold a float or an integer.
struct Constant {
    u32 value, out;
};
// out_component reuses this layout, with value holding a channel offset instead of a constant.
struct ConstantComponent {
    u32 value, out, component;
};
// component 0 or 1 selects one float of the field; 2 or more writes both. With system_time set,
// age and lifetime are not read and may hold anything.
struct CurveScaled {
    u32 source, age, lifetime, out;
    ParticleCurve curve;
    u8 system_time, pad[3];
    u32 component;
};
// The scale channel counts just when scaled is exactly 1; the operators and color_record make the
// same test, so an unchecked scale offset is not used.
struct Color {
    u32 age, lifetime;
    ParticleCurve opacity;
    ParticleCurve3 color;
    u32 out, scaled, scale;
};
struct Ratio {
    u32 out, component, numerator, denominator;
};
struct EulerQuaternion {
    u32 a, b, c, out;
};
struct SizeCurves {
    u32 x, y, z;
    ParticleCurve curves[3];
    u32 age, lifetime, out;
};
// These sizes set how far the cursor moves, and the checks find the curves inside the raw record
// by offsetof.
static_assert(sizeof(CurveScaled) == 108 && sizeof(Color) == 268 && sizeof(Ratio) == 16);
static_assert(sizeof(EulerQuaternion) == 16 && sizeof(SizeCurves) == 276);

// The low byte of a float truncated toward zero; NaN and values out of range pack 0.
inline u32 low_byte(float x) {
    // The byte wraps instead of clamping: 300 gives 44 and -1 gives 255. The range test comes
    // first because converting a float that does not fit in i32 is undefined.
    return x >= -2147483648.0f && x < 2147483648.0f ? u32(i32(x)) & 0xFFu : 0u;
}
// Truncated after clamping to 0..255; NaN gives 0.
inline u32 clamped_byte(float x) {
    // Written as a negated test so that NaN lands here too; 300 gives 255 and -5 gives 0.
    if (!(x > 0.0f)) return 0;
    return x < 255.0f ? u32(x) : 255u;
}

// The opacity and colour of a colour record at normalised age t.
struct Shade {
    float alpha;
    Vector3 rgb;
};
// The square root applies to opacity alone: a sample of 0.25 becomes alpha 0.5. A negative sample
// becomes NaN, which packs as 0. Colour samples are left on a 0 to 255 scale.
inline Shade shade(const Color &r, float t) {
    return {sqrtf(particle_curve::sample(r.opacity, t)), particle_curve::sample(r.color, t)};
}

// Alpha goes in the top byte, then x, y and z downwards, the place where out_distance_fade and
// out_cull_transparent look for alpha. Alpha 1 with colour (255, 128, 0) packs to 0xFFFF8000.
inline u32 pack(const Shade &s) {
    return low_byte(s.alpha * 255.0f) << 24 | low_byte(s.rgb.x) << 16 | low_byte(s.rgb.y) << 8 |
           low_byte(s.rgb.z);
}
// The factor can push a colour past 255, so colour is clamped here: 200 times 2 gives 255, where
// low_byte would give 144. Alpha is not scaled.
inline u32 pack_scaled(const Shade &s, float k) {
    return low_byte(s.alpha * 255.0f) << 24 | clamped_byte(s.rgb.x * k) << 16 |
           clamped_byte(s.rgb.y * k) << 8 | clamped_byte(s.rgb.z * k);
}

// The byte a component index selects inside a field, in 64 bits so that a checked record cannot wrap.
inline u64 component_end(u32 component) {
    // Component 2 ends at byte 12. In 32 bits, component 0xFFFFFFFF would come out as 0 and pass
    // the range check.
    return 4 * u64(component) + 4;
}

// A colour record that writes `width` bytes.
bool color_record(const u8 *record, const OperatorCheckScope &scope, u32 width) {
    const Color r = load<Color>(record);
    // Age and lifetime are needed for every colour record, the scale channel just for scaled ones.
    // The opacity curve is checked in the raw bytes, where curve reads the key count from its last
    // word.
    return starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4) &&
           (r.scaled != 1 || starts_channel(scope.layout, r.scale, 4)) &&
           curve(record + offsetof(Color, opacity)) && r.color.count - 1 < 10 &&
           output_fits(scope, r.out, width);
}

} // namespace

void out_vector3(OutputOperatorContext *c) {
    const ChannelOut r = take<ChannelOut>(c->cursor);
    const Vector4 *v = channel<Vector4>(c, r.channel);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out), Vector3{v[i].x, v[i].y, v[i].z});
}

void out_constant_component(OutputOperatorContext *c) {
    const ConstantComponent r = take<ConstantComponent>(c->cursor);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out + 4 * r.component), r.value);
}

void out_constant(OutputOperatorContext *c) {
    const Constant r = take<Constant>(c->cursor);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out), r.value);
}

void out_curve_scaled(OutputOperatorContext *c) {
    const CurveScaled r = take<CurveScaled>(c->cursor);
    const float *source = channel<float>(c, r.source);
    const u32 n = c->channels->count;
    // Both words for a square size.
    const u32 at = r.component >= 2 ? r.out : r.out + 4 * r.component;
    // For component 2 or more, the same value goes to out and out + 4; otherwise one word is
    // written at out + 4 * component.
    const bool both = r.component >= 2;
    auto write = [&](u32 i, float v) {
        u8 *p = output_at(c, i, at);
        store(p, v);
        if (both) store(p + 4, v);
    };
    // System time needs a single curve sample, shared by all particles; each then scales it by its
    // own source value. A sample of 0.5 and a source of 4 write 2.
    if (r.system_time) {
        const float k = particle_curve::sample(r.curve, c->normalized_time);
        for (u32 i = 0; i < n; ++i)
            write(i, k * source[i]);
        return;
    }
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    // Here each particle has its own sample, taken from its age and lifetime and handed to the
    // lambda with the particle's index.
    particle_curve::sample_ages(r.curve, age, lifetime, n, [&](u32 i, float k) { write(i, k * source[i]); });
}

void out_packed_color(OutputOperatorContext *c) {
    const Color r = take<Color>(c->cursor);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    const u32 n = c->channels->count;
    if (r.scaled == 1) {
        // Fetched inside the branch because the offset has been checked just for records with
        // scaled equal to 1.
        const float *k = channel<float>(c, r.scale);
        for (u32 i = 0; i < n; ++i)
            store(output_at(c, i, r.out), pack_scaled(shade(r, age[i] / lifetime[i]), k[i]));
        return;
    }
    for (u32 i = 0; i < n; ++i)
        store(output_at(c, i, r.out), pack(shade(r, age[i] / lifetime[i])));
}

void out_float_color(OutputOperatorContext *c) {
    const Color r = take<Color>(c->cursor);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    // A null k stands for a factor of 1.
    const float *k = r.scaled == 1 ? channel<float>(c, r.scale) : nullptr;
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const Shade s = shade(r, age[i] / lifetime[i]);
        // Brings colour from the 0 to 255 scale to about 0 to 1, so 255 with k = 2 gives about 2.
        // Unlike the packed form nothing is clamped, and brighter values survive.
        const float g = (k ? k[i] : 1.0f) * 0.003921569f;
        // Alpha comes first, ahead of the colour, and takes neither factor.
        store(output_at(c, i, r.out), Vector4{s.alpha, s.rgb.x * g, s.rgb.y * g, s.rgb.z * g});
    }
}

void out_component(OutputOperatorContext *c) {
    const ConstantComponent r = take<ConstantComponent>(c->cursor); // channel, out, component
    // Read as u32 so that the bits are copied unchanged, whatever the channel's 4-byte type.
    const u32 *v = channel<u32>(c, r.value);
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out + 4 * r.component), v[i]);
}

void out_floor(OutputOperatorContext *c) {
    const ChannelOut r = take<ChannelOut>(c->cursor);
    const float *v = channel<float>(c, r.channel);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        // Floors towards minus infinity, so -1.5 becomes -2 rather than -1.
        const float x = v[i];
        // Values beyond 32-bit integers (and NaN) are written as they are.
        store(output_at(c, i, r.out), x >= -2147483648.0f && x < 2147483648.0f ? floorf(x) : x);
    }
}

void out_normalized(OutputOperatorContext *c) {
    const ChannelOut r = take<ChannelOut>(c->cursor);
    const Vector4 *v = channel<Vector4>(c, r.channel);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        const Vector3 d = {v[i].x, v[i].y, v[i].z};
        // Vectors shorter than 0.0001 give zero instead of being divided by a tiny length. A NaN
        // length fails the comparison and gives zero as well.
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        const Vector3 u =
            length >= 0.0001f ? Vector3{d.x / length, d.y / length, d.z / length} : Vector3{0, 0, 0};
        store(output_at(c, i, r.out), u);
    }
}

void out_ratio(OutputOperatorContext *c) {
    const Ratio r = take<Ratio>(c->cursor);
    const float *a = channel<float>(c, r.numerator);
    const float *b = channel<float>(c, r.denominator);
    // component picks the float within the field: component 1 writes 4 bytes past out.
    for (u32 i = 0, n = c->channels->count; i < n; ++i)
        store(output_at(c, i, r.out + 4 * r.component), a[i] / b[i]);
}

void out_euler_quaternion(OutputOperatorContext *c) {
    const EulerQuaternion r = take<EulerQuaternion>(c->cursor);
    const float *a = channel<float>(c, r.a);
    const float *b = channel<float>(c, r.b);
    const float *z = channel<float>(c, r.c);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        // Quaternions use half angles. The result is stored x, y, z, w and equals the product of a
        // turn by c about x, b about y and a about z, in that order. Three zero angles give (0, 0,
        // 0, 1); c alone at a quarter turn gives about (0.707, 0, 0, 0.707).
        const float sa = sinf(a[i] * 0.5f), ca = cosf(a[i] * 0.5f);
        const float sb = sinf(b[i] * 0.5f), cb = cosf(b[i] * 0.5f);
        const float sc = sinf(z[i] * 0.5f), cc = cosf(z[i] * 0.5f);
        store(output_at(c, i, r.out), Vector4{sb * cc * sa + cb * sc * ca, sb * cc * ca - cb * sc * sa,
                                              cb * cc * sa + sb * sc * ca, cb * cc * ca - sb * sc * sa});
    }
}

void out_size_curves(OutputOperatorContext *c) {
    const SizeCurves r = take<SizeCurves>(c->cursor);
    const float *x = channel<float>(c, r.x);
    const float *y = channel<float>(c, r.y);
    const float *z = channel<float>(c, r.z);
    const float *age = channel<float>(c, r.age);
    const float *lifetime = channel<float>(c, r.lifetime);
    for (u32 i = 0, n = c->channels->count; i < n; ++i) {
        // One normalised age drives all three curves, and each curve scales its own size channel,
        // so the axes can grow at different rates.
        const float t = age[i] / lifetime[i];
        store(output_at(c, i, r.out), Vector3{particle_curve::sample(r.curves[0], t) * x[i],
                                              particle_curve::sample(r.curves[1], t) * y[i],
                                              particle_curve::sample(r.curves[2], t) * z[i]});
    }
}

// List records arrive with their fixed size already checked against the list's end.
bool check_out_vector3(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ChannelOut r = load<ChannelOut>(record);
    return starts_channel(scope.layout, r.channel, 16) && output_fits(scope, r.out, 12);
}
bool check_out_constant_component(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ConstantComponent r = load<ConstantComponent>(record);
    return output_fits(scope, r.out, component_end(r.component));
}
bool check_out_constant(const u8 *record, u64, const OperatorCheckScope &scope) {
    return output_fits(scope, load<Constant>(record).out, 4);
}
bool check_out_curve_scaled(const u8 *record, u64, const OperatorCheckScope &scope) {
    const CurveScaled r = load<CurveScaled>(record);
    // Follows the operator's branches: age and lifetime are tested just when the particle's own
    // time is used, and 8 bytes of output are required when both floats are written.
    return starts_channel(scope.layout, r.source, 4) &&
           (r.system_time ||
            (starts_channel(scope.layout, r.age, 4) && starts_channel(scope.layout, r.lifetime, 4))) &&
           curve(record + offsetof(CurveScaled, curve)) &&
           output_fits(scope, r.out, r.component >= 2 ? 8 : component_end(r.component));
}
bool check_out_packed_color(const u8 *record, u64, const OperatorCheckScope &scope) {
    // The packed colour is one 32-bit word, against four floats for out_float_color.
    return color_record(record, scope, 4);
}
bool check_out_float_color(const u8 *record, u64, const OperatorCheckScope &scope) {
    return color_record(record, scope, 16);
}
bool check_out_component(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ConstantComponent r = load<ConstantComponent>(record);
    // value has to name a 4-byte channel here, unlike in check_out_constant_component, where it is
    // plain data.
    return starts_channel(scope.layout, r.value, 4) && output_fits(scope, r.out, component_end(r.component));
}
bool check_out_floor(const u8 *record, u64, const OperatorCheckScope &scope) {
    const ChannelOut r = load<ChannelOut>(record);
    return starts_channel(scope.layout, r.channel, 4) && output_fits(scope, r.out, 4);
}
bool check_out_normalized(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    // Same needs as out_vector3: a 16-byte channel in and three floats out.
    return check_out_vector3(record, size, scope);
}
bool check_out_ratio(const u8 *record, u64, const OperatorCheckScope &scope) {
    const Ratio r = load<Ratio>(record);
    return starts_channel(scope.layout, r.numerator, 4) && starts_channel(scope.layout, r.denominator, 4) &&
           output_fits(scope, r.out, component_end(r.component));
}
bool check_out_euler_quaternion(const u8 *record, u64, const OperatorCheckScope &scope) {
    const EulerQuaternion r = load<EulerQuaternion>(record);
    return starts_channel(scope.layout, r.a, 4) && starts_channel(scope.layout, r.b, 4) &&
           starts_channel(scope.layout, r.c, 4) && output_fits(scope, r.out, 16);
}
bool check_out_size_curves(const u8 *record, u64, const OperatorCheckScope &scope) {
    const SizeCurves r = load<SizeCurves>(record);
    // Each of the three curves carries its own key count, so each is tested separately; one bad
    // count rejects the record.
    for (u32 k = 0; k < 3; ++k)
        if (!curve(record + offsetof(SizeCurves, curves) + k * sizeof(ParticleCurve))) return false;
    return starts_channel(scope.layout, r.x, 4) && starts_channel(scope.layout, r.y, 4) &&
           starts_channel(scope.layout, r.z, 4) && starts_channel(scope.layout, r.age, 4) &&
           starts_channel(scope.layout, r.lifetime, 4) && output_fits(scope, r.out, 12);
}

} // namespace tarrowen::particle_operators
