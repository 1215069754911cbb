#pragma once

#include "engine/renderer/condition_program.h"
#include "engine/renderer/state_reflection_stream.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct MaterialTemplate;

// The payloads of Material's state records, as Material writes them and RenderMaterial reads them.

struct MaterialShaderRecord { // SET_SHADER
    StateRecordHead head;
    u32 shader;
};

// SET_TEXTURE (a u32 texture handle), SET_SCALAR (float), SET_SCALAR_ELEMENT
// (MaterialScalarElement), SET_VECTOR2 .. SET_MATRIX4X4: the variable and its value.
template <typename Value> struct MaterialValueRecord {
    StateRecordHead head;
    u32 variable;
    Value value;
};

struct MaterialScalarElement {
    u32 index;
    float value;
};

struct MaterialPassFlagsRecord { // SET_PASS_FLAGS
    StateRecordHead head;
    u64 pass_flags;
};

// SET_CONDITION_FUNCTIONS: then `functions.count` entries, a copy the record carries (the render
// thread reads it a frame later, when the sender's nodes may be gone); `functions.entries` points
// at that copy as the main thread wrote it, so the reader finds the entries behind the head.
struct MaterialConditionFunctionsRecord {
    StateRecordHead head;
    u32 keep;
    u32 reserved;
    ConditionFunctionTable functions;
    const MaterialTemplate *material_template;
};

static_assert(sizeof(MaterialShaderRecord) == 12 && sizeof(MaterialValueRecord<u32>) == 16 &&
                  sizeof(MaterialValueRecord<float>) == 16 &&
                  sizeof(MaterialValueRecord<MaterialScalarElement>) == 20 &&
                  sizeof(MaterialValueRecord<Vector2>) == 20 && sizeof(MaterialValueRecord<Vector3>) == 24 &&
                  sizeof(MaterialValueRecord<Vector4>) == 28 &&
                  sizeof(MaterialValueRecord<Matrix4x4>) == 76 && sizeof(MaterialPassFlagsRecord) == 16 &&
                  sizeof(MaterialConditionFunctionsRecord) == 48,
              "material state records keep their sizes");

} // namespace tarrowen
