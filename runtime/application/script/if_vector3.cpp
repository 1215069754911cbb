/*
 * Binds vector arithmetic to Lua in three modules: functions on temporary vectors, boxes that keep
 * a copy of a vector, and operators for light userdata. Most bindings read their arguments with
 * `vectors_at`, `vector_and_float_at` or `vector3_at`, compute in C++ and push a new temporary,
 * while the setters write through the pointer they were given. Indexing of boxes and of
 * temporaries shares `component_of_key`, `read_component` and `write_component`, so both treat
 * keys alike. `load` fills the module tables first and then installs the light userdata metatable,
 * which it finds by name in the registry.
 */
#include "application/script/if_vector3.h"

#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_vector3 {

using namespace script_math;

namespace {

// Beyond this magnitude a squared component overflows f32.
const float length_bound = sqrtf(FLT_MAX);

// Views the vector as three consecutive floats, so that indices 0, 1 and 2 select x, y and z.
// Writes through the result change the vector itself.
inline float *components(Vector3 *v) {
    return reinterpret_cast<float *>(v);
}

// Arguments 1 and 2, read in order so that the first bad one is reported.
struct Operands {
    Vector3 a, b;
};
// Braced initialisation evaluates left to right, which a plain function call does not promise; the
// error order depends on it.
inline Operands vectors_at(lua_State *L) {
    return {vector3_at(L, 1), vector3_at(L, 2)};
}
struct ScaleOperands {
    Vector3 v;
    float s;
};
inline ScaleOperands vector_and_float_at(lua_State *L) {
    return {vector3_at(L, 1), float_at(L, 2)};
}

// Raises the message if a component reaches the bound, about 1.8e19: 2e19 is refused, while 1e19
// passes with a square of 1e38. Infinity is refused too, but NaN passes because its comparison is
// false.
void check_length(lua_State *L, const Vector3 &v, const char *message) {
    const float c[3] = {v.x, v.y, v.z};
    for (float value : c) {
        const float magnitude = value >= 0.0f ? value : -value;
        if (magnitude >= length_bound) luaL_error(L, "%s", message);
    }
}

// The component a key names (0 to 2), or -1: a string by its first letter, a number from 1.
int component_of_key(lua_State *L, int slot) {
    switch (lua_type(L, slot)) {
    case LUA_TSTRING:
        // Just the first byte counts, so "xyz" means x. An empty string yields its terminator and
        // ends at -1.
        switch (lua_tostring(L, slot)[0]) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        default:
            return -1;
        }
    case LUA_TNUMBER: {
        // Numbers below 1 raise an error, while those above 3 are merely unknown: 2 gives 1, and 4
        // gives -1.
        const long long index = luaL_checkinteger(L, slot);
        if (index < 1) raise_index_below_range(L, index);
        return index <= 3 ? int(index - 1) : -1;
    }
    default:
        return -1;
    }
}

// An unknown key reads as nil rather than raising an error.
int read_component(lua_State *L, const float *v, int key_slot) {
    const int c = component_of_key(L, key_slot);
    if (c < 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, v[c]);
    return 1;
}

// An unknown key makes the write a no-op, and the value is then not checked either.
void write_component(lua_State *L, float *v, int c, int value_slot) {
    if (c >= 0) v[c] = float_at(L, value_slot);
}

// The traits with which the shared box templates are instantiated: the stored type, the type name
// for handles and the reading of a new value.
struct Box {
    using Value = Vector3;
    static constexpr const char *name = "Vector3Box";
    // A copy of a Vector3, three numbers, or zero for any other count.
    static Vector3 value(lua_State *L, int first) {
        // Counts the arguments from `first` to the top of the stack. With `first` 2 and a top of 4
        // there are three numbers; with a top of 3 there are two, which gives zero.
        const int count = lua_gettop(L) - first + 1;
        if (count == 1) return vector3_at(L, first);
        if (count == 3) return {float_at(L, first), float_at(L, first + 1), float_at(L, first + 2)};
        return {0.0f, 0.0f, 0.0f};
    }
};

// Vector3

int construct(lua_State *L) {
    // The numbers start at slot 2; slot 1 is not looked at.
    return push(L, Vector3{float_at(L, 2), float_at(L, 3), float_at(L, 4)});
}

int add_vectors(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, add(a, b));
}

int subtract_vectors(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, subtract(a, b));
}

int multiply(lua_State *L) {
    const auto [v, s] = vector_and_float_at(L);
    return push(L, scale(v, s));
}

int divide(lua_State *L) {
    const auto [v, s] = vector_and_float_at(L);
    // Multiplies by the reciprocal, so a result can differ in the last bit from a direct division.
    // A zero divisor raises no error at this step.
    return push(L, scale(v, 1.0f / s));
}

int multiply_elements(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, Vector3{a.x * b.x, a.y * b.y, a.z * b.z});
}

int divide_elements(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, Vector3{a.x / b.x, a.y / b.y, a.z / b.z});
}

int equal_vectors(lua_State *L) {
    // Not const, because `components` takes a pointer to a mutable vector.
    auto [a, b] = vectors_at(L);
    lua_pushboolean(L, equal(components(&a), components(&b), 3));
    return 1;
}

int to_string(lua_State *L) {
    Vector3 v = vector3_at(L, 1);
    FloatText text;
    text.append("(");
    text.append_floats(components(&v), 3);
    text.append(")");
    text.push(L);
    return 1;
}

int zero(lua_State *L) {
    return push(L, Vector3{0.0f, 0.0f, 0.0f});
}

int base(lua_State *L) {
    const long long index = luaL_checkinteger(L, 1);
    // Index 2 gives (0, 1, 0). An index above 3 gives the zero vector, but one below 1 is an
    // error.
    if (index < 1) raise_index_below_range(L, index);
    Vector3 v = {0.0f, 0.0f, 0.0f};
    if (index <= 3) components(&v)[index - 1] = 1.0f;
    return push(L, v);
}

// The axis convention of the module: x is right, y is forward and z is up. `left`, `backward` and
// `down` are their negatives.
int right(lua_State *L) {
    return push(L, Vector3{1.0f, 0.0f, 0.0f});
}

int forward(lua_State *L) {
    return push(L, Vector3{0.0f, 1.0f, 0.0f});
}

int up(lua_State *L) {
    return push(L, Vector3{0.0f, 0.0f, 1.0f});
}

int left(lua_State *L) {
    return push(L, Vector3{-1.0f, 0.0f, 0.0f});
}

int backward(lua_State *L) {
    return push(L, Vector3{0.0f, -1.0f, 0.0f});
}

int down(lua_State *L) {
    return push(L, Vector3{0.0f, 0.0f, -1.0f});
}

int element(lua_State *L) {
    Vector3 v = vector3_at(L, 1);
    lua_pushnumber(L, components(&v)[get_component_index(L, 2, 3)]);
    return 1;
}

int get_x(lua_State *L) {
    lua_pushnumber(L, vector3_at(L, 1).x);
    return 1;
}

int get_y(lua_State *L) {
    lua_pushnumber(L, vector3_at(L, 1).y);
    return 1;
}

int get_z(lua_State *L) {
    lua_pushnumber(L, vector3_at(L, 1).z);
    return 1;
}

// Changes the caller's vector in place and returns nothing, so other references to the same
// temporary see the new value.
int set_element(lua_State *L) {
    LuaStack s{L, 0, 0};
    float *v = components(s.get_vector3(1));
    const u32 c = get_component_index(L, 2, 3);
    v[c] = s.get_float(3);
    return 0;
}

// One body serves `set_x`, `set_y` and `set_z`. The component is fixed at compile time, so the
// value is argument 2, not 3 as in `set_element`.
template <int C> int set_component(lua_State *L) {
    LuaStack s{L, 0, 0};
    float *v = components(s.get_vector3(1));
    v[C] = s.get_float(2);
    return 0;
}

// The three numbers are read before the assignment, so an error in a later one leaves the vector
// as it was.
int set_xyz(lua_State *L) {
    LuaStack s{L, 0, 0};
    Vector3 *v = s.get_vector3(1);
    *v = {s.get_float(2), s.get_float(3), s.get_float(4)};
    return 0;
}

int length_of(lua_State *L) {
    const Vector3 v = vector3_at(L, 1);
    // Must come before `length`, which works with squared components.
    check_length(L, v, "length will overflow!");
    lua_pushnumber(L, length(v));
    return 1;
}

int length_squared(lua_State *L) {
    const Vector3 v = vector3_at(L, 1);
    check_length(L, v, "length_squared will overflow!");
    lua_pushnumber(L, dot(v, v));
    return 1;
}

int normalize(lua_State *L) {
    return push(L, normalize_or_zero(vector3_at(L, 1)));
}

int dot_of(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    lua_pushnumber(L, dot(a, b));
    return 1;
}

int cross_of(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, cross(a, b));
}

int distance(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    lua_pushnumber(L, length(subtract(a, b)));
    return 1;
}

int distance_squared(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    const Vector3 d = subtract(a, b);
    lua_pushnumber(L, dot(d, d));
    return 1;
}

// Two unit vectors perpendicular to v (taken to be of unit length) and to each other.
int make_axes(lua_State *L) {
    const Vector3 v = vector3_at(L, 1);
    // The reference axis is x when v leans towards z (or is NaN there), else z.
    const Vector3 r = !(v.z > -0.5f && v.z < 0.5f) ? Vector3{0.0f, v.z, -v.y} : Vector3{-v.y, v.x, 0.0f};
    // For a unit v, both choices give an r at least 0.5 long, so normalising is well conditioned.
    // Both are already perpendicular to v, and the subtraction just removes rounding residue. For
    // v = (0, 0, 1), r is (0, 1, 0), a is the same, and the cross product gives (-1, 0, 0).
    const Vector3 a = normalize_or_zero(subtract(r, scale(v, dot(v, r))));
    push(L, a);
    // The first axis is already on the stack, so it is added to the count that `push` returns for
    // the second.
    return 1 + push(L, cross(v, a));
}

int lerp(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    const float t = float_at(L, 3);
    // t is not clamped: from 1 to 3 with t = 2, u is -1 and the result is 5, beyond the end.
    const float u = 1.0f - t;
    return push(L, Vector3{u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z});
}

// Takes each component on its own, so the result may be neither argument. If either side is NaN
// the comparison is false and a's component is kept; `max` does the same.
int min(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, Vector3{b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z});
}

int max(lua_State *L) {
    const auto [a, b] = vectors_at(L);
    return push(L, Vector3{b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z});
}

// Must answer for NaN and -infinity too, so the float check is left out.
int is_valid(lua_State *L) {
    LuaStack s{L, 0, 0};
    if (!s.is_vector3(1)) s.get_vector3(1); // raises the type error
    // Reads the components straight from the temporary, since the type has been established above
    // and the usual getter would check the floats.
    const float *v = static_cast<LuaTempValue *>(lua_touserdata(L, 1))->components();
    lua_pushboolean(L, in_float_range(v, 3));
    return 1;
}

int to_elements(lua_State *L) {
    Vector3 v = vector3_at(L, 1);
    return push_numbers(L, components(&v), 3);
}

// Vector3Box: method names go to the table; single letters and numbers name components.
int box_index(lua_State *L) {
    Vector3 *box = check_box<Box>(L);
    // A name such as "store" is looked up as a method, while "x" goes on to the components. An
    // unknown longer name gives nil from the raw lookup, which runs no metamethod.
    if (lua_type(L, 2) == LUA_TSTRING && lua_objlen(L, 2) > 1) {
        lua_getmetatable(L, 1);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        return 1;
    }
    return read_component(L, components(box), 2);
}

// There are no methods to tell apart when writing, so a longer string also goes by its first
// letter.
int box_newindex(lua_State *L) {
    Vector3 *box = check_box<Box>(L);
    write_component(L, components(box), component_of_key(L, 2), 3);
    return 0;
}

int box_length(lua_State *L) {
    lua_pushinteger(L, 3);
    return 1;
}

// LightUserData: the operators and fields of temporary vectors.

int negate(lua_State *L) {
    const Vector3 v = vector3_at(L, 1);
    return push(L, Vector3{-v.x, -v.y, -v.z});
}

int multiply_operator(lua_State *L) {
    // Lua keeps the operands in source order: `v * 2` has the vector in slot 1 and goes to
    // `multiply`, while `2 * v` has the number there and is read the other way round.
    if (lua_type(L, 1) != LUA_TNUMBER) return multiply(L);
    const float s = float_at(L, 1);
    return push(L, scale(vector3_at(L, 2), s));
}

// Unlike a box, a temporary has no method lookup: "length" goes by its first letter and gives nil.
int index(lua_State *L) {
    LuaStack s{L, 0, 0};
    return read_component(L, components(s.get_vector3(1)), 2);
}

int newindex(lua_State *L) {
    LuaStack s{L, 0, 0};
    float *v = components(s.get_vector3(1));
    write_component(L, v, component_of_key(L, 2), 3);
    return 0;
}

// The axis names are aliases: `x_axis`, `y_axis` and `z_axis` run the same functions as `right`,
// `forward` and `up`.
const luaL_Reg vector3_functions[] = {
    {"add", add_vectors},
    {"subtract", subtract_vectors},
    {"multiply", multiply},
    {"divide", divide},
    {"multiply_elements", multiply_elements},
    {"divide_elements", divide_elements},
    {"equal", equal_vectors},
    {"to_string", to_string},
    {"zero", zero},
    {"base", base},
    {"right", right},
    {"x_axis", right},
    {"forward", forward},
    {"y_axis", forward},
    {"up", up},
    {"z_axis", up},
    {"left", left},
    {"backward", backward},
    {"down", down},
    {"element", element},
    {"x", get_x},
    {"y", get_y},
    {"z", get_z},
    {"set_element", set_element},
    {"set_x", set_component<0>},
    {"set_y", set_component<1>},
    {"set_z", set_component<2>},
    {"set_xyz", set_xyz},
    {"length", length_of},
    {"length_squared", length_squared},
    {"normalize", normalize},
    {"dot", dot_of},
    {"cross", cross_of},
    {"distance", distance},
    {"distance_squared", distance_squared},
    {"make_axes", make_axes},
    {"lerp", lerp},
    {"min", min},
    {"max", max},
    {"is_valid", is_valid},
    {"to_elements", to_elements},
    {nullptr, nullptr},
};

const luaL_Reg box_functions[] = {
    {"__index", box_index},       {"__newindex", box_newindex}, {"__len", box_length},
    {"store", store_in_box<Box>}, {"unbox", unbox<Box>},        {nullptr, nullptr},
};

// These run for any light userdata in the Lua state, entity handles among them, so each function
// must check that its operand really is a vector before using it.
const luaL_Reg light_userdata_functions[] = {
    {"__add", add_vectors},       {"__sub", subtract_vectors}, {"__unm", negate},
    {"__mul", multiply_operator}, {"__div", divide},           {"__index", index},
    {"__newindex", newindex},     {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    load_module(env, "Vector3", construct, vector3_functions);
    load_module(env, "Vector3Box", construct_box<Box>, box_functions);

    lua_State *L = env.L;
    env.get_or_create_module("LightUserData");
    luaL_register(L, nullptr, light_userdata_functions);
    lua_pop(L, 1);

    // Lua keeps one metatable for all light userdata.
    lua_pushlightuserdata(L, nullptr);
    // Needs the module table under this name in the registry, so it must follow the module's
    // creation. The null pointer pushed before it just serves as a value to set the shared
    // metatable on.
    lua_getfield(L, LUA_REGISTRYINDEX, "LightUserData");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

} // namespace script_interface_vector3
} // namespace tarrowen
