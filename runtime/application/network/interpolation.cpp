/*
 * Moves values inside a raw object record toward received targets. The constructor builds one
 * table entry per field and one state for each interpolated field; add_sample writes a field's
 * state, and evaluate reads the states on each pass. The record itself holds the current value, so
 * no starting value is stored. The field's configured type picks the arithmetic.
 */
#include "application/network/interpolation.h"

#include "foundation/utility/assert.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Floats of one value; 0 for a type that cannot be interpolated.
u32 float_count(u8 type) {
    switch (type) {
    case BOOL:
    case INT:
    case FLOAT:
    case PURE:
        return 1;
    case VECTOR3:
    case VECTOR3PURE:
        return 3;
    case QUATERNION:
        return 4;
    default:
        return 0;
    }
}

[[noreturn]] void unsupported() {
    TW_ERROR("Field type does not support interpolation");
    __builtin_unreachable();
}

float distance(u8 type, const float *held, const float *value) {
    switch (type) {
    case BOOL:
        // Any difference counts as 1, so a threshold below 1 makes a changed BOOL jump and one of
        // 1 or more does not.
        return memcmp(held, value, 4) != 0 ? 1.0f : 0.0f;
    case INT: {
        i32 a, b;
        memcpy(&a, held, 4);
        memcpy(&b, value, 4);
        return fabsf(float(a) - float(b));
    }
    case FLOAT:
    case PURE:
        return fabsf(held[0] - value[0]);
    case VECTOR3:
    case VECTOR3PURE: {
        const float x = held[0] - value[0], y = held[1] - value[1], z = held[2] - value[2];
        return sqrtf(x * x + y * y + z * z);
    }
    case QUATERNION: {
        // 0 for the same rotation (either sign), growing to 1 for rotations half a turn apart.
        const float dot = held[0] * value[0] + held[1] * value[1] + held[2] * value[2] + held[3] * value[3];
        // Between unit quaternions a quarter turn gives a dot of about 0.707 and so 0.293.
        // Rounding can push the dot just past 1, hence the clamp at 0.
        const float d = 1.0f - fabsf(dot);
        return d > 0 ? d : 0.0f;
    }
    default:
        unsupported();
    }
}

} // namespace

GameObjectInterpolation::GameObjectInterpolation(const NetworkConfig &config, const NetworkObjectDef &object,
                                                 Allocator &allocator)
    : _config(&config), _object(&object), _allocator(&allocator), _states(nullptr), _fields(allocator) {
    u32 states = 0, offset = 0;
    _fields.resize(object.field_count);
    for (u32 i = 0; i < object.field_count; ++i) {
        const NetworkTypeDef &type = config.types[object.fields[i]];
        // State numbers advance for interpolated fields alone, offsets for all. With the middle
        // one of three not interpolated the states are 0, 1, 1; the middle 1 belongs to the next
        // field, so the flag has to be tested before the state is used.
        _fields[i] = {type.interpolated, states, offset, type.snap_threshold};
        offset += field_size(config, type);
        if (!type.interpolated) continue;
        if (!float_count(type.type)) unsupported();
        ++states;
    }
    if (states) {
        _states = static_cast<FieldState *>(allocator.allocate(u64(states) * sizeof(FieldState), 4).pointer);
        memset(_states, 0, u64(states) * sizeof(FieldState));
    }
}

GameObjectInterpolation::~GameObjectInterpolation() {
    if (_states) _allocator->deallocate(_states);
}

void GameObjectInterpolation::add_sample(u32 field, float target_time, const void *value) {
    const u8 type = _config->types[_object->fields[field]].type;
    const u32 n = float_count(type);
    if (!n || !_fields[field].interpolated) unsupported();
    FieldState &s = _states[_fields[field].state];
    float v[4];
    memcpy(v, value, n * 4);
    // The change is measured from the previous target, not from the value shown, so this comes
    // before the overwrite below. A set jump stays until evaluate applies it, even when a smaller
    // change follows first.
    if (distance(type, s.value, v) > _fields[field].snap_threshold) s.jump = 1;
    s.target_time = target_time;
    memcpy(s.value, v, n * 4);
}

bool GameObjectInterpolation::evaluate(void *record, float now, float dt) {
    bool done = true;
    for (u32 i = 0; i < _fields.size(); ++i) {
        const Field &field = _fields[i];
        if (!field.interpolated) continue;
        FieldState &s = _states[field.state];
        const u8 type = _config->types[_object->fields[i]].type;
        const u32 n = float_count(type);
        if (!n) unsupported();
        u8 *at = static_cast<u8 *>(record) + field.offset;
        if (now >= s.target_time || s.jump) {
            memcpy(at, s.value, n * 4);
            s.jump = 0;
            continue;
        }
        done = false;
        if (type == BOOL || type == INT) continue;
        float c[4];
        memcpy(c, at, n * 4);
        // The share of the remaining way that this pass covers, giving equal steps for a steady
        // dt. With dt 0.1, 0.3 left and a move from 0 to 8, f is 0.25 and the value 2; next, with
        // 0.2 left, f is 1/3 of the remaining 6, again 2.
        const float f = dt / ((s.target_time - now) + dt);
        if (type != QUATERNION) {
            for (u32 k = 0; k < n; ++k)
                c[k] = (1 - f) * c[k] + f * s.value[k];
            memcpy(at, c, n * 4);
            continue;
        }
        const float *t = s.value;
        const float dot = c[0] * t[0] + c[1] * t[1] + c[2] * t[2] + c[3] * t[3];
        float q[4];
        // A quaternion and its negative are the same rotation; with a negative dot the current one
        // is negated first so that the blend takes the shorter way round.
        for (u32 k = 0; k < 4; ++k)
            q[k] = dot >= 0 ? c[k] + (t[k] - c[k]) * f : -c[k] + (t[k] + c[k]) * f;
        const float length = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (length == 0) {
            const float identity[4] = {0, 0, 0, 1};
            memcpy(at, identity, 16);
            continue;
        }
        for (u32 k = 0; k < 4; ++k)
            q[k] /= length;
        memcpy(at, q, 16);
    }
    return done;
}

// The pointer leads into the live state, so the next add_sample for this field changes what it
// shows.
const void *GameObjectInterpolation::target_value(u32 field) const {
    if (!_fields[field].interpolated || !float_count(_config->types[_object->fields[field]].type))
        unsupported();
    return _states[_fields[field].state].value;
}

} // namespace tarrowen
