/*
 * Changes variables in place inside a raw value block, using the variable list for offsets, types
 * and counts. blend_setting mixes by weight, while override_setting copies outright. Neither
 * checks a range, so the variables have to fit both blocks beforehand.
 */
#include "application/rendering/shading_environment_blend.h"

#include "foundation/utility/error_handler.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace shading_environment {

namespace {

[[noreturn]] void not_supported(const char *function) {
    error_handler::error(CRASH_KIND_FATAL, "runtime/application/rendering/shading_environment", __LINE__,
                         function, "not supported");
}

// Rounds downward, so -1.5 becomes -2. The negated test also returns NaN unchanged.
float floored(float v) {
    // Values beyond a 32-bit integer stay as they are.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return v;
    return std::floor(v);
}

} // namespace

void blend_setting(u8 *buffer, const float *weights, const u8 *source,
                   const ShadingEnvironmentVariable *variables, u32 variable_count, float weight,
                   const u8 *default_block) {
    if (weight == 0.0f) return;
    for (u32 i = 0; i < variable_count; ++i) {
        const ShadingEnvironmentVariable &v = variables[i];
        // Weights of 0.5 and 0.5 give t = 0.25, and a float at 8 moving toward 4 becomes 0.25 * 4
        // + 0.75 * 8 = 7. Nothing clamps t, so above 1 the value goes past the source.
        float t = weight * weights[i];
        const u8 *from = source;
        if (t == 0.0f) {
            from = default_block;
            t = weight;
        }
        u8 *to = buffer + v.offset;
        from += v.offset;
        if (v.type < SHADING_TEXTURE) {
            const u32 floats = shading_environment_resource::element_size(v.type) / 4 * v.count;
            for (u32 f = 0; f < floats; ++f) {
                float a, b;
                memcpy(&a, to + 4 * f, 4);
                memcpy(&b, from + 4 * f, 4);
                const float r = t * b + (1.0f - t) * a;
                memcpy(to + 4 * f, &r, 4);
            }
        } else if (v.type == SHADING_TEXTURE) {
            // Whole slots are copied, so a texture's name and handle stay together.
            if (t > 0.5f) memcpy(to, from, u64(16) * v.count);
        } else if (v.type == SHADING_INTEGER) {
            if (v.count == 0) continue;
            float value;
            // Unless t is exactly 1, the buffer keeps its own number and only loses any fraction.
            memcpy(&value, t == 1.0f ? from : to, 4);
            value = floored(value);
            memcpy(to, &value, 4);
        } else {
            not_supported("tarrowen::shading_environment::blend_setting");
        }
    }
}

void override_setting(u8 *buffer, const u8 *source, const ShadingEnvironmentVariable *variables,
                      u32 variable_count, const u32 *names, u32 name_count) {
    for (u32 i = 0; i < variable_count; ++i) {
        const ShadingEnvironmentVariable &v = variables[i];
        bool listed = false;
        for (u32 n = 0; n < name_count && !listed; ++n)
            listed = names[n] == v.name;
        if (!listed) continue;
        // Whole numbers are refused here too, but only when the list names one; unlisted variables
        // were passed over above.
        if (v.type > SHADING_TEXTURE) not_supported("tarrowen::shading_environment::override_setting");
        memcpy(buffer + v.offset, source + v.offset,
               u64(shading_environment_resource::element_size(v.type)) * v.count);
    }
}

} // namespace shading_environment

} // namespace tarrowen
