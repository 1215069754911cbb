/*
 * Scores possible aim targets for Lua scripts in two separate steps. query collects units around a
 * point from the broadphase, keeps those near the aim direction and fills three script tables,
 * best score first. optimized projects one target to the screen and rates how well a screen point
 * matches the box around it, drawing that box if given a Gui. The only state kept between calls is
 * the application pointer, from which optimized takes the window size.
 */
#include "application/extensions/smart_targeting.h"

#include "application/application/application.h"
#include "application/gui/gui.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/broadphase.h"
#include "engine/scene/camera.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cmath>
#include <lua.hpp>

namespace tarrowen::smart_targeting {

namespace targeting_detail {

// Held but not owned; while it is null, optimized assumes a window of 1280 by 720.
const Application *viewport_application = nullptr;

struct Candidate {
    UnitReference unit;
    Vector3 target;
    float distance, score;
};

// Unit payloads of the script broadphase: the reference shifted past two tag bits of binary 10.
bool unit_of_payload(u64 payload, UnitReference &out) {
    // A reference of value 5 is stored as 5 * 4 + 2 = 22; payloads with other tag bits are not
    // units and are passed over by query.
    if ((payload & 3) != 2) return false;
    out = UnitReference(payload >> 2);
    return true;
}

// Turns argument i into a category mask: absent or nil selects all categories, a string one, a
// table the union of its values. An empty table gives 0. An unknown name raises a Lua error, which
// does not return. The index must be positive, since lua_next runs with more values on the stack.
u64 mask_of(lua_State *L, const Broadphase &b, int i) {
    if (lua_isnoneornil(L, i)) return ~u64(0);
    if (lua_type(L, i) == LUA_TSTRING) {
        const u64 m = b.category_mask(lua_tostring(L, i));
        if (!m) luaL_error(L, "Missing category '%s'", lua_tostring(L, i));
        return m;
    }
    if (!lua_istable(L, i)) luaL_error(L, "Categories must be a table or string");
    u64 mask = 0;
    lua_pushnil(L);
    while (lua_next(L, i)) {
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "Category must be a string");
        const u64 m = b.category_mask(lua_tostring(L, -1));
        if (!m) luaL_error(L, "Missing category '%s'", lua_tostring(L, -1));
        mask |= m;
        // Drops the value but leaves the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    return mask;
}

Vector3 result_position(const Unit &unit) {
    static const u32 SPINE = IdString32("j_spine1").id();
    const i32 node = unit.find_node(SPINE);
    // Without the node: the root's position.
    const float(&m)[4][4] = unit.scene_graph.world[node < 0 ? 0 : node].m;
    return {m[3][0], m[3][1], m[3][2]};
}

Vector3 along(const Vector3 &p, const Vector3 &d, float s) {
    return {p.x + d.x * s, p.y + d.y * s, p.z + d.z * s};
}

Vector3 screen(const Camera &c, const Vector3 &p, u32 w, u32 h) {
    float depth = 0.0f;
    const Vector2 s = Camera::world_to_screen(c, p, w, h, depth);
    return {s.x, s.y, depth};
}

float distance(const Vector3 &a, const Vector3 &b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The share of the margin between the point and the outer edge on its side of the centre.
float edge_factor(float point, float centre, float half, float margin) {
    // With centre 100, half 20 and margin 10, a point at 125 is 5 from the outer edge at 130 and
    // gets 0.5. A point at 110 is 20 away and is capped at 1.
    const float edge = point > centre ? centre + half + margin : centre - half - margin;
    const float e = std::fabs(edge - point);
    return margin > 0.0f ? std::min(e / margin, 1.0f) : 1.0f;
}

void draw_rect(Gui &gui, float x, float y, float w, float h, u32 colour) {
    GuiRect r;
    r.x = x;
    r.y = y;
    r.depth = 0.0f;
    r.width = w;
    r.height = h;
    r.layer = 100;
    r.colour = colour;
    // Each rectangle takes a fresh primitive id from the Gui's counter.
    gui.rect(gui.next_primitive++, r);
}

} // namespace targeting_detail

using namespace targeting_detail;

void set_application(const Application *application) {
    viewport_application = application;
}

int query(lua_State *L) {
    LuaStack s = stack_of(L);
    const Broadphase &b = *static_cast<Broadphase *>(s.get_userdata(1, "Broadphase"));
    const Vector3 o = *s.get_vector3(2), aim = *s.get_vector3(3);
    const float r0 = s.get_float(4), r1 = s.get_float(5), tolerance = s.get_float(6);
    const float wd = s.get_float(7), wa = s.get_float(8);
    const lua_Integer wanted = lua_Integer(luaL_checknumber(L, 9));
    luaL_checktype(L, 10, LUA_TTABLE);
    luaL_checktype(L, 11, LUA_TTABLE);
    luaL_checktype(L, 12, LUA_TTABLE);
    // The arguments are checked before the temporary arrays exist, as a Lua error can leave by
    // longjmp without running destructors.
    const u64 mask = mask_of(L, b, 13);

    TempAllocator temp;
    Array<BroadphaseResult> found(temp);
    b.query(o, r1, found, mask);
    Array<Candidate> candidates(temp);
    for (const BroadphaseResult &r : found) {
        UnitReference reference;
        if (!unit_of_payload(r.handle, reference)) continue;
        const Unit *unit = unit_reference::dereference(reference);
        if (!unit) continue; // destroyed while still in the broadphase
        const UnitBox box = unit->box();
        // A unit without bounds counts as a point.
        const float extent = box.max.z - box.min.z;
        // Half the box height, used both to raise the target point above the broadphase position
        // and to widen the accepted angle.
        const float h = std::isfinite(extent) && extent > 0.0f ? 0.5f * extent : 0.0f;
        const Vector3 t = {r.position.x, r.position.y, r.position.z + h};
        const Vector3 v = {t.x - o.x, t.y - o.y, t.z - o.z};
        const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (d2 < r0 * r0) continue;
        const float d = std::sqrt(d2);
        // A target practically at the origin has no direction; the cosine 0 avoids the division
        // and fails the next test.
        const float c = d < 0.0001f ? 0.0f : (v.x * aim.x + v.y * aim.y + v.z * aim.z) / d;
        // With a unit-length aim this drops whatever is more than 60 degrees off, however large
        // theta would be.
        if (c < 0.5f) continue;
        // The angle that half the height fills at distance d, plus the tolerance in radians. For h
        // = 1 and d = 1 the first part is 45 degrees, so near or tall units are easier to hit.
        const float theta = std::acos(d / std::sqrt(d2 + h * h)) + tolerance;
        if (c < std::cos(theta)) continue;
        // Each term is 1 at its best and falls to 0 at its limit, r1 or theta. With r1 = 20, d =
        // 10, an angle of 0.1, a theta of 0.4 and both weights 1, the score is 0.5 + 0.75 = 1.25.
        // The min keeps rounding above 1 out of acos.
        const float score =
            (1.0f - std::sqrt(d2 / (r1 * r1))) * wd + (1.0f - std::acos(std::min(c, 1.0f)) / theta) * wa;
        candidates.push_back({reference, t, d, score});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &x, const Candidate &y) { return x.score > y.score; });
    // A negative maximum gives nothing.
    const u32 n = wanted <= 0 ? 0 : u32(std::min<lua_Integer>(wanted, candidates.size()));
    for (u32 i = 0; i < n; ++i) {
        push_unit(L, candidates[i].unit);
        lua_rawseti(L, 10, int(i + 1));
        // The position handed back is that of the spine node or root, while the distance below
        // belongs to the raised point used for scoring.
        s.push_vector3(result_position(*unit_reference::dereference(candidates[i].unit)));
        lua_rawseti(L, 11, int(i + 1));
        lua_pushnumber(L, candidates[i].distance);
        lua_rawseti(L, 12, int(i + 1));
    }
    // Older entries past n stay in the tables, so the script has to go by this count.
    lua_pushinteger(L, n);
    return 1;
}

int optimized(lua_State *L) {
    LuaStack s = stack_of(L);
    const Camera &camera = *s.get_camera(1);
    const Vector3 p = *s.get_vector3(2), u = *s.get_vector3(3);
    const float d = s.get_float(4), near = s.get_float(5), near_factor = s.get_float(6), far = s.get_float(7);
    const float min_half = s.get_float(8), sx = s.get_float(9), sy = s.get_float(10);
    const float probe1 = s.get_float(11), probe2 = s.get_float(12), ratio = s.get_float(13);
    const float lead_distance = s.get_float(14), lead_height = s.get_float(15);
    const Vector3 velocity = *s.get_vector3(16);
    Gui *gui = lua_isnoneornil(L, 17) ? nullptr : static_cast<Gui *>(s.get_script_object(17, "Gui"));

    u32 w = 1280, h = 720;
    if (viewport_application) viewport_application->window_size(w, h);
    // The factor falls from 1 at distance 0 to near_factor at near, then to 0 at far. With near
    // 10, far 30 and near_factor 0.6, d = 5 gives 0.8 and d = 20 gives 0.3.
    const float f = d > near ? (1.0f - (d - near) / (far - near)) * near_factor
                             : (1.0f - d / near) * (1.0f - near_factor) + near_factor;
    Vector3 lead = {0, 0, 0};
    if (lead_distance > 0.0f) {
        // The lead grows in proportion to distance. Its height comes from lead_height alone; the
        // velocity's z is not used.
        const float k = d / lead_distance;
        lead = {velocity.x * k, velocity.y * k, lead_height * d};
    }
    const Vector3 base = along(p, lead, 1.0f);
    const Vector3 sc = screen(camera, base, w, h);
    const Vector3 sa = screen(camera, along(base, u, probe1), w, h);
    const Vector3 sb = screen(camera, along(base, u, probe2), w, h);
    const float r = std::max(distance(sa, sc), min_half);
    const float ry = ratio * r;
    // The minimum is scaled by the ratio of the probes, so a margin remains when both minimums
    // apply: min_half 20 with probes 0.5 and 0.75 gives r = 20, r2 = 30 and m = 10.
    const float r2 = std::max(distance(sb, sc), probe2 / probe1 * min_half);
    const float m = std::fabs(r2 - r);
    if (gui) {
        draw_rect(*gui, sc.x, sc.y, 10, 10, 0xffff0000u);
        draw_rect(*gui, sc.x - r, sc.y - ry, 2 * r, 2 * ry, 0x5a00c8c8u);
        draw_rect(*gui, sc.x - r - m, sc.y - ry - m, 2 * (r + m), 2 * (ry + m), 0x5ac8c800u);
    }
    const bool inside = sx > sc.x - r - m && sx < sc.x + r + m && sy > sc.y - ry - m && sy < sc.y + ry + m;
    // The score is full inside the inner box and fades across the margin on each axis; the two
    // factors multiply, so corners fade faster.
    const float score = inside ? edge_factor(sx, sc.x, r, m) * edge_factor(sy, sc.y, ry, m) * f : 0.0f;
    lua_pushnumber(L, score);
    return 1;
}

} // namespace tarrowen::smart_targeting
