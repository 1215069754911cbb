// The animation kinds from their sources. Bones are named by the .bones resource a source names;
// each bone drives the unit node of its name.
//
//   .bones            bones = ["root", "upper", "tip"]     the root first
//                     lods = [3, 1]                          the leading bones each LOD level
//                                                            animates (default: every bone)
//   .animation        bones = "units/arm"                    the .bones resource it keys
//                     length = 2                             seconds
//                     keys = [{ bone = "tip" time = 0.5 position = [0, 0, 1]
//                               rotation = [0, 0, 0, 1] scale = [1, 1, 1] }]
//                                   each key sets the channels it names; the pose at time 0 is a
//                                   bone's keys at 0 (else the identity); times from 0 to length
//                     events = [{ name = "step" time = 0.5 }]
//   .state_machine    bones = "units/arm"                    needed for bone weights and constraints
//                     variables = [{ name = "speed" default = 1 }]
//                     constraint_targets = [{ name = "look" position = [0, 0, 1] }]
//                     bone_weights = [{ name = "upper_body" weights = { upper = 1 tip = 0.5 } }]
//                                   0 for bones not named; or weights = [0, 1, 0.5], one per bone
//                     constraints = [{ name = "reach" type = "ik" root_bone = "upper"
//                                      end_bone = "tip" target = "look" }]
//                                   type position (bone_weights, target), aim (bone_weights,
//                                   target, reference_bone), ik (root_bone, end_bone, target) or
//                                   the simulated pendulum (bone), spring (bone), chain (bones)
//                     layers = [{ initial = "idle"
//                                 states = [{ name = "idle" animation = "anim/raise" loop = true
//                                             speed = 1 bone_weights = "upper_body"
//                                             constraints = ["reach"]
//                                             transitions = [{ event = "wave" to = "wave"
//                                                              blend_time = 0.2 }] }] }]
//                                   a state without animation is empty; the machine's events are
//                                   those its transitions name; initial = false starts the layer
//                                   without a state (the first state without `initial`)
//                               { name = "wander" animations = [{ animation = "anim/raise" weight = 1 }
//                                                               { animation = "anim/lower" weight = 3 }]
//                                 random = "every_loop" }
//                                   a random state: one of its animations by its share of the
//                                   weights (default 1), drawn again never (keep, the default), at
//                                   every loop (every_loop) or at every loop but not the one it
//                                   plays (every_loop_other)
//   .animation_curves curves = [{ object = "lamp" parameter = "intensity" type = "float"
//                                 keys = [{ time = 0 value = 1 }, { time = 1 value = 2 }] }]
//                                   type float (a number), vector2, vector3, vector4, quaternion
//                                   ([x, y, z, w]) or matrix4x4 (16 numbers, row by row)

#include "engine/animation/animation_state_machine.h"
#include "foundation/utility/id_string.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/animation_curves_writer.h"
#include "game_data/bones_writer.h"
#include "game_data/game_sources.h"
#include "game_data/name_ids.h"
#include "game_data/state_machine_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace game_data {

using namespace tarrowen;

namespace {

// The writers for bones, clips and state machines give a vector of bytes, while the compile
// functions return a string. The range constructor copies by length, so zero bytes inside the data
// do not cut it short.
std::string bytes_of(const std::vector<u8> &data) {
    return std::string(data.begin(), data.end());
}

// A list of texts, each a string.
std::vector<std::string> texts(const SourceFile &f, const ConfigValue &object, const char *key,
                               const std::string &owner) {
    const ConfigValue &list = f.list(object, key, owner, false);
    std::vector<std::string> out;
    for (u32 i = 0; i < list.size(); ++i) {
        if (list.element(i).type() != ConfigValue::STRING)
            f.fail(list.element(i), owner + ": `" + key + "` holds " + type_name(list.element(i).type()) +
                                        ", expected a string per element");
        out.push_back(list.element(i).c_str());
    }
    // An empty list gives an empty vector and no error. Callers that need an entry test for it
    // themselves, as `read_bone_names` and the chain constraint do.
    return out;
}

// The index in this table is the channel number stored in a ClipKey. `read_clip_key` compares the
// same index with CLIP_POSITION and CLIP_ROTATION, so the order here has to agree with those
// constants.
const char *const CHANNELS[3] = {"position", "rotation", "scale"};

// Both number types count, so a weight may be written as 1 or as 0.5. The weight and curve readers
// test with this before they call `number_of`.
bool is_number(const ConfigValue &v) {
    return v.type() == ConfigValue::INTEGER || v.type() == ConfigValue::FLOAT;
}

// The bones of the .bones resource that member `bones` names.
const std::vector<std::string> &named_bones(const SourceFile &f, const ConfigValue &object,
                                            const std::string &owner, const GameIndex &game) {
    const std::string name = f.text(object, "bones", owner, "\"<bones resource>\"");
    // The lookup result is dereferenced right after the check, so this code relies on `fail` not
    // returning. The result is a reference into `game.bones` and stays valid only as long as that
    // entry does.
    const auto found = game.bones.find(name);
    if (found == game.bones.end())
        f.fail(object.get("bones"),
               owner + " names bones " + quoted(name) + ", which the game does not hold (a .bones file)");
    return found->second;
}

// A bone's index is its position in the `bones` list, so the order of that list decides the
// numbers written into clips, weights and constraints. With ["root", "upper", "tip"], "tip" gives
// 2. `at` is used only as the place an error points to.
u32 bone_index(const SourceFile &f, const ConfigValue &at, const std::string &owner,
               const std::vector<std::string> &bones, const std::string &bone) {
    const auto it = std::find(bones.begin(), bones.end(), bone);
    if (it == bones.end())
        f.fail(at, owner + " names bone " + quoted(bone) + ", which the bones do not have");
    return u32(it - bones.begin());
}

// `f.text` runs before `bone_index` is entered, so a member that is no usable text is reported as
// such, and not as an unknown bone.
u32 bone_member(const SourceFile &f, const ConfigValue &o, const char *key, const std::string &owner,
                const std::vector<std::string> &bones) {
    return bone_index(f, o.get(key), owner, bones, f.text(o, key, owner, "\"<bone name>\""));
}

// The position in the list of the element named `name`.
// The animation resource that member `animation` of the object names.
u64 animation_id(const SourceFile &f, const ConfigValue &o, const std::string &owner, const GameIndex &game) {
    const std::string clip = f.text(o, "animation", owner, "\"<animation resource>\"");
    // The check works on the name, because the id returned below no longer carries the text an
    // error message has to quote.
    if (!game.holds("animation", clip))
        f.fail(o.get("animation"), owner + " names animation " + quoted(clip) +
                                       ", which the game does not hold (a .animation file)");
    return IdString64(clip.c_str()).id();
}

// A random state's animations, each drawn by its share of the weights, and when it draws again.
void random_animations(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                       const GameIndex &game, StateSource &s) {
    // The position in this table is the number stored in `random_mode`: keep is 0, every_loop 1
    // and every_loop_other 2. Reordering the texts would change the meaning of the compiled
    // states.
    static const char *const MODES[3] = {"keep", "every_loop", "every_loop_other"};
    const ConfigValue &list = f.list(o, "animations", owner);
    if (list.size() == 0)
        f.fail(o.get("animations"), owner + "'s `animations` is empty (expected [{ animation = ... }])");
    // The raw weights are held back until the loop ends, because the bounds can only be computed
    // once the total is known. `weights` and `s.animations` grow together, so bound k belongs to
    // animation k.
    std::vector<float> weights;
    float total = 0;
    for (u32 k = 0; k < list.size(); ++k) {
        const ConfigValue &a = list.element(k);
        const std::string variant = owner + "'s animation " + std::to_string(k + 1);
        f.only(a, variant, {"animation", "weight"});
        s.animations.push_back(animation_id(f, a, variant, game));
        const float weight = f.number_or(a, "weight", variant, 1.0f);
        // Written as a negated comparison so that a NaN is refused too, since a comparison with
        // NaN is false. Weights above 0 make the total positive, which the division below needs.
        if (!(weight > 0)) f.fail(a.get("weight"), variant + ": `weight` is not above 0");
        weights.push_back(weight);
        total += weight;
    }
    // Weights that are finite one by one can still add up to infinity in a float. Dividing by such
    // a total would turn the bounds into 0 or NaN.
    if (!std::isfinite(total))
        f.fail(o.get("animations"), owner + ": the weights' sum is not a finite number");
    // Each animation's upper bound of [0, 1], the last exactly 1 whatever the rounding.
    float sum = 0;
    // A running sum divided by the total. Weights 1 and 3 have the total 4 and give the bounds
    // 0.25 and 1, so the first animation owns a quarter of the range and the second the rest.
    for (float w : weights)
        s.random_weights.push_back((sum += w) / total);
    // `back` needs at least one entry, which the check for an empty list above ensures.
    s.random_weights.back() = 1.0f;
    s.type = STATE_RANDOM;
    const std::string mode = f.text_or(o, "random", owner, "keep");
    const auto at = std::find(std::begin(MODES), std::end(MODES), mode);
    if (at == std::end(MODES))
        f.fail(o.get("random"),
               owner + " has `random` " + quoted(mode) + " (expected keep, every_loop or every_loop_other)");
    s.random_mode = u32(at - std::begin(MODES));
}

// Gives the position of the name, which is the index the compiled data uses for the thing named.
// `what` serves the error message alone. The lists passed in come from `element_names`, so a name
// has one position at most.
u32 named_index(const SourceFile &f, const ConfigValue &at, const std::string &owner, const char *what,
                const std::vector<std::string> &names, const std::string &name) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        f.fail(at, owner + " names " + what + " " + quoted(name) + ", which the state machine does not have");
    return u32(it - names.begin());
}

// Pushes exactly one name per element, so entry i is the name of element i. Callers rely on this
// when they index the result by the element's number. A repeated name is refused because a lookup
// by name would find the first of the two and never the second.
std::vector<std::string> element_names(const SourceFile &f, const ConfigValue &list, const char *kind) {
    std::vector<std::string> names;
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        const std::string name = f.text(o, "name", std::string("a ") + kind, "\"<name>\"");
        if (std::find(names.begin(), names.end(), name) != names.end())
            f.fail(o.get("name"), std::string("a second ") + kind + " is named " + quoted(name));
        names.push_back(name);
    }
    return names;
}

} // namespace

// Writes the channels the key names and returns whether there was one, which lets the caller
// refuse a key that sets nothing. A key later than 0 is appended to `clip.keys`, while one at 0
// goes into the starting pose. The pose vectors must already have an entry for `track`, as they
// are written by index.
bool read_clip_key(const SourceFile &f, const ConfigValue &o, const std::string &owner, u32 track, float time,
                   ClipSource &clip) {
    bool any = false;
    for (u32 channel = 0; channel < 3; ++channel) {
        // A channel that is absent is left alone, so at time 0 it keeps the pose value set before,
        // and later it adds no key. A key with position and scale at 0.5 adds two ClipKeys.
        if (o.get(CHANNELS[channel]).is_nil()) continue;
        any = true;
        // The four values start at zero. Position and scale fill the first three, rotation all
        // four.
        ClipKey k = {channel, track, time, {0, 0, 0, 0}};
        if (channel == CLIP_ROTATION) {
            const auto q = f.rotation_or_identity(o, owner);
            std::copy(q.begin(), q.end(), k.v);
        } else {
            const auto v = f.numbers<3>(o, CHANNELS[channel], owner);
            std::copy(v.begin(), v.end(), k.v);
        }
        // Keys at 0 never enter `clip.keys`. If a bone has the same channel keyed twice at 0, the
        // later one in the source replaces the earlier in the pose.
        if (time > 0.0f)
            clip.keys.push_back(k);
        else if (channel == CLIP_POSITION)
            clip.positions[track] = {k.v[0], k.v[1], k.v[2]};
        else if (channel == CLIP_ROTATION)
            clip.rotations[track] = {k.v[0], k.v[1], k.v[2], k.v[3]};
        else
            clip.scales[track] = {k.v[0], k.v[1], k.v[2]};
    }
    return any;
}

// Returns the names in source order, which is the order bone indices count in. The list must hold
// at least one name and no name twice.
std::vector<std::string> read_bone_names(const SourceFile &f) {
    f.only(f.root(), "the bones", {"bones", "lods"});
    const std::vector<std::string> names = texts(f, f.root(), "bones", "the bones");
    if (names.empty()) f.fail(f.root(), "the bones have no `bones` (expected bones = [\"root\", ...])");
    // Looks for each name among those before it, so the error points to the second occurrence.
    // `bone_index` stops at the first match, so a repeated bone could never be reached by name.
    for (size_t i = 0; i < names.size(); ++i)
        if (std::find(names.begin(), names.begin() + long(i), names[i]) != names.begin() + long(i))
            f.fail(f.root().get("bones").element(u32(i)), "a second bone is named " + quoted(names[i]));
    return names;
}

std::string compile_bones(const SourceFile &f) {
    BonesSource s;
    s.names = read_bone_names(f);
    const ConfigValue &lods = f.list(f.root(), "lods", "the bones", false);
    for (u32 i = 0; i < lods.size(); ++i) {
        const ConfigValue &v = lods.element(i);
        // A level may have no bones or all of them: with 3 bones, 0 and 3 pass and 4 fails. The
        // bound is tested on the wide value, before it is narrowed to u32 below.
        if (v.type() != ConfigValue::INTEGER || v.to_integer() < 0 || u64(v.to_integer()) > s.names.size())
            f.fail(v, "the bones: LOD " + std::to_string(i) + " is no bone count from 0 to " +
                          std::to_string(s.names.size()));
        s.lods.push_back(u32(v.to_integer()));
    }
    // Without `lods` there is still one level, which covers all the bones.
    if (lods.size() == 0) s.lods.push_back(u32(s.names.size()));
    return bytes_of(write_bones(s));
}

// Checks the source against the bones it names, gathers the starting pose, the later keys and the
// events in a ClipSource, and hands that to the writer. Errors in single keys are found as they
// are read; repeated keys can only be found once all of them are gathered.
std::string compile_animation(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the animation", {"bones", "length", "keys", "events"});
    const std::vector<std::string> &bones = named_bones(f, f.root(), "the animation", game);
    ClipSource c;
    c.bone_count = u32(bones.size());
    c.length = f.number(f.root(), "length", "the animation");
    // The negated form also refuses a NaN length. The key and event times below are compared with
    // this length, so it has to be checked first.
    if (!(c.length > 0 && c.length < 1000))
        f.fail(f.root().get("length"), "the animation: `length` is not above 0 and below 1000 seconds");
    // Gives each bone an identity pose. This has to come before the keys are read, because
    // `read_clip_key` writes keys at time 0 into these vectors by bone index.
    c.positions.assign(bones.size(), {0, 0, 0});
    c.rotations.assign(bones.size(), {0, 0, 0, 1});
    c.scales.assign(bones.size(), {1, 1, 1});
    const ConfigValue &keys = f.list(f.root(), "keys", "the animation");
    for (u32 i = 0; i < keys.size(); ++i) {
        const ConfigValue &o = keys.element(i);
        const std::string owner = "key " + std::to_string(i + 1);
        f.only(o, owner, {"bone", "time", "position", "rotation", "scale"});
        const u32 bone = bone_member(f, o, "bone", owner, bones);
        const float time = f.number(o, "time", owner);
        // Both ends are allowed, and NaN fails the comparison. The sort below depends on that,
        // since NaN times would give it no consistent order.
        if (!(time >= 0 && time <= c.length))
            f.fail(o.get("time"), owner + ": `time` is not from 0 to the length");
        if (!read_clip_key(f, o, owner, bone, time, c))
            f.fail(o, owner + " sets none of position, rotation and scale");
    }
    // The writer takes each channel's keys in ascending time.
    std::stable_sort(c.keys.begin(), c.keys.end(),
                     [](const ClipKey &a, const ClipKey &b) { return a.time < b.time; });
    // Compares each key with all those before it, not just its neighbour, because keys of other
    // bones or channels at the same time may lie between two that clash. Times are compared
    // exactly, so 0.5 and 0.5001 are two keys. The list holds times above 0 only. The cost grows
    // with the square of the number of keys.
    for (size_t i = 1; i < c.keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (c.keys[j].bone == c.keys[i].bone && c.keys[j].channel == c.keys[i].channel &&
                c.keys[j].time == c.keys[i].time)
                f.fail(keys, "the animation keys the " + std::string(CHANNELS[c.keys[i].channel]) +
                                 " of bone " + quoted(bones[c.keys[i].bone]) + " twice at time " +
                                 std::to_string(c.keys[i].time));
    const ConfigValue &events = f.list(f.root(), "events", "the animation");
    for (u32 i = 0; i < events.size(); ++i) {
        const ConfigValue &o = events.element(i);
        const std::string owner = "event " + std::to_string(i + 1);
        f.only(o, owner, {"name", "time"});
        const float time = f.number(o, "time", owner);
        if (!(time >= 0 && time <= c.length))
            f.fail(o.get("time"), owner + ": `time` is not from 0 to the length");
        // The event is stored as its 32-bit id. Transition events in a state machine go through
        // the same `id32`, so equal names give equal ids in both resources.
        c.events.push_back({id32(f.text(o, "name", owner, "\"<event name>\"")), time});
    }
    return bytes_of(write_animation_clip(c));
}

namespace {

// What the parts of a state machine look each other up by: its bones and the names of its constraint
// targets, bone weight sets and constraints, each filled as its part is read.
struct MachineNames {
    // Members are initialized in the order they are declared, and `bones` reads `has_bones`, so
    // `has_bones` must stay declared before it. A machine without `bones` gets an empty list here
    // rather than an error.
    MachineNames(const SourceFile &f, const GameIndex &game)
        : f(f), has_bones(!f.root().get("bones").is_nil()),
          bones(has_bones ? named_bones(f, f.root(), "the state machine", game)
                          : std::vector<std::string>()) {}

    // A reference, so the source file has to outlive this object.
    const SourceFile &f;
    const bool has_bones;
    const std::vector<std::string> bones;
    // An index into one of these lists is the index of the same element in the compiled machine.
    // They start empty, so a lookup made before the matching reader has run fails for any name.
    std::vector<std::string> targets, weights, constraints;

    // Bones are optional for the machine as a whole, so the demand is made where a part uses them
    // and the error can name that part.
    void need_bones(const ConfigValue &at, const std::string &owner) const {
        if (!has_bones)
            f.fail(at, owner + " needs the machine's bones (expected bones = \"<bones resource>\")");
    }
    // A machine without bones has no weight sets either, since `read_bone_weights` demands bones
    // for each set. Checking the bones first reports that cause instead of an unknown set.
    u32 weight_set(const ConfigValue &o, const std::string &owner) const {
        need_bones(o, owner);
        return named_index(f, o.get("bone_weights"), owner, "bone weight set", weights,
                           f.text(o, "bone_weights", owner, "\"<bone weight set>\""));
    }
    u32 target(const ConfigValue &o, const std::string &owner) const {
        return named_index(f, o.get("target"), owner, "constraint target", targets,
                           f.text(o, "target", owner, "\"<constraint target>\""));
    }
};

void read_machine_variables(const SourceFile &f, StateMachineSource &m) {
    const ConfigValue &variables = f.list(f.root(), "variables", "the state machine");
    // The names are read for the whole list first, so that repeated ones are refused and the
    // errors below can name the variable. Names and defaults are then pushed in pairs and share
    // their index.
    const std::vector<std::string> variable_names = element_names(f, variables, "variable");
    for (u32 i = 0; i < variables.size(); ++i) {
        const ConfigValue &o = variables.element(i);
        const std::string owner = "variable " + quoted(variable_names[i]);
        f.only(o, owner, {"name", "default"});
        m.variable_names.push_back(id32(variable_names[i]));
        m.variable_defaults.push_back(f.number_or(o, "default", owner, 0.0f));
    }
}

void read_constraint_targets(const SourceFile &f, MachineNames &names, StateMachineSource &m) {
    const ConfigValue &targets = f.list(f.root(), "constraint_targets", "the state machine");
    // Fills the list that `MachineNames::target` searches, so this has to run before
    // `read_constraints`. Target i in that list is also entry i of `target_names` and
    // `target_positions`.
    names.targets = element_names(f, targets, "constraint target");
    for (u32 i = 0; i < targets.size(); ++i) {
        const ConfigValue &o = targets.element(i);
        const std::string owner = "constraint target " + quoted(names.targets[i]);
        f.only(o, owner, {"name", "position"});
        const auto p = f.numbers_or<3>(o, "position", owner, {0, 0, 0});
        m.target_names.push_back(id32(names.targets[i]));
        m.target_positions.push_back({p[0], p[1], p[2]});
    }
}

void read_bone_weights(const SourceFile &f, MachineNames &names, StateMachineSource &m) {
    const ConfigValue &weights = f.list(f.root(), "bone_weights", "the state machine");
    // Constraints and states both refer to these sets by index, so this has to run before
    // `read_constraints` and `read_layers`.
    names.weights = element_names(f, weights, "bone weight set");
    for (u32 i = 0; i < weights.size(); ++i) {
        const ConfigValue &o = weights.element(i);
        const std::string owner = "bone weight set " + quoted(names.weights[i]);
        f.only(o, owner, {"name", "weights"});
        names.need_bones(o, owner);
        const ConfigValue &w = o.get("weights");
        // Starts with 0 for each bone, so the object form needs to name only the bones that count.
        // With the bones root, upper and tip, { upper = 1 tip = 0.5 } gives 0, 1, 0.5, the same
        // set as the array [0, 1, 0.5].
        std::vector<float> set(names.bones.size(), 0.0f);
        if (w.type() == ConfigValue::ARRAY) {
            // One weight per bone, in the bones' order.
            bool sound = w.size() == names.bones.size();
            // `sound` in the condition skips the loop when the count is wrong and ends it at the
            // first element that is no number, so the values are copied below only from a list
            // that passed as a whole.
            for (u32 b = 0; sound && b < w.size(); ++b)
                sound = is_number(w.element(b));
            if (!sound)
                f.fail(w, owner + " has " + std::to_string(w.size()) + " values for the " +
                              std::to_string(names.bones.size()) + " bones (expected one number per bone)");
            for (u32 b = 0; b < w.size(); ++b)
                set[b] = number_of(w.element(b));
        } else if (w.type() == ConfigValue::OBJECT) {
            for (ConfigValue::Iterator it = w.begin(); it != w.end(); ++it) {
                // The bone is looked up before the value is tested, so an unknown bone is reported
                // first, at the place of its weight.
                const u32 bone = bone_index(f, it.value(), owner, names.bones, it.key().c_str());
                if (!is_number(it.value()))
                    f.fail(it.value(),
                           owner + ": the weight of " + quoted(names.bones[bone]) + " is no number");
                set[bone] = number_of(it.value());
            }
        } else {
            f.fail(SourceFile::place(o, "weights"),
                   owner +
                       " has no `weights` (expected weights = { <bone> = <weight> } or one number per bone)");
        }
        m.bone_weight_sets.push_back(set);
    }
}

// Turns each constraint into one byte record and joins the records into a table at the end. Each
// type that is accepted pushes exactly one record, so record i belongs to name i, and states can
// refer to a constraint by its position.
void read_constraints(const SourceFile &f, MachineNames &names, StateMachineSource &m) {
    const ConfigValue &constraints = f.list(f.root(), "constraints", "the state machine");
    names.constraints = element_names(f, constraints, "constraint");
    std::vector<std::vector<u8>> records;
    for (u32 i = 0; i < constraints.size(); ++i) {
        const ConfigValue &o = constraints.element(i);
        const std::string owner = "constraint " + quoted(names.constraints[i]);
        // This list is the union of the members of all types. Each branch below reads those its
        // own type uses.
        f.only(o, owner,
               {"name", "type", "bone_weights", "target", "reference_bone", "root_bone", "end_bone", "bone",
                "bones"});
        names.need_bones(o, owner);
        const std::string type = f.text(o, "type", owner, "\"<constraint type>\"");
        // The names of weight sets, targets and bones are resolved to indices here, so the records
        // hold numbers and no text.
        if (type == "position") {
            records.push_back(position_constraint_record(names.weight_set(o, owner), names.target(o, owner)));
        } else if (type == "aim") {
            records.push_back(aim_constraint_record(names.weight_set(o, owner), names.target(o, owner),
                                                    bone_member(f, o, "reference_bone", owner, names.bones)));
        } else if (type == "ik") {
            records.push_back(ik_constraint_record(bone_member(f, o, "root_bone", owner, names.bones),
                                                   bone_member(f, o, "end_bone", owner, names.bones),
                                                   names.target(o, owner)));
        } else if (type == "pendulum") {
            records.push_back(pendulum_constraint_record(bone_member(f, o, "bone", owner, names.bones)));
        } else if (type == "spring") {
            records.push_back(spring_constraint_record(bone_member(f, o, "bone", owner, names.bones)));
        } else if (type == "chain") {
            std::vector<u32> chain;
            // The bones go into the record in the order the source lists them. An unknown name is
            // reported at the `bones` member as a whole.
            for (const std::string &b : texts(f, o, "bones", owner))
                chain.push_back(bone_index(f, o.get("bones"), owner, names.bones, b));
            if (chain.empty()) f.fail(o, owner + " has no `bones` (expected bones = [\"<bone>\", ...])");
            records.push_back(chain_constraint_record(chain));
        } else {
            f.fail(o.get("type"), owner + " has type " + quoted(type) +
                                      " (expected position, aim, ik, pendulum, spring or chain)");
        }
    }
    // Without constraints the table stays as StateMachineSource sets it up, and
    // `constraint_table_of` is not called with an empty list.
    if (!records.empty()) m.constraint_table = constraint_table_of(records);
}

// State `i` of the layer, its transitions' events added to `events`.
StateSource read_state(const SourceFile &f, const GameIndex &game, const MachineNames &names,
                       const ConfigValue &o, const std::string &layer,
                       const std::vector<std::string> &state_names, u32 i, std::vector<u32> &events) {
    // The names of all states in the layer are known before the first state is read, so a
    // transition may go to a state that comes later in the source, or back to its own.
    const std::string owner = layer + "'s state " + quoted(state_names[i]);
    f.only(o, owner,
           {"name", "animation", "animations", "random", "loop", "speed", "bone_weights", "constraints",
            "transitions"});
    StateSource s;
    s.name = IdString64(state_names[i].c_str()).id();
    // The two forms are exclusive because both fill `s.animations`. With neither, no animation is
    // added and the state keeps the type StateSource starts with.
    if (!o.get("animation").is_nil() && !o.get("animations").is_nil())
        f.fail(o.get("animations"), owner + " has both `animation` and `animations` (expected one)");
    if (!o.get("animation").is_nil()) {
        s.type = STATE_RANDOM;
        s.animations = {animation_id(f, o, owner, game)};
    }
    // `random` picks how to draw from a list, so on its own, or beside a single `animation`, it is
    // refused rather than ignored.
    if (!o.get("animations").is_nil())
        random_animations(f, o, owner, game, s);
    else if (!o.get("random").is_nil())
        f.fail(o.get("random"), owner + " has `random` but no `animations` to draw from");
    s.loop = f.flag_or(o, "loop", owner, false);
    // The speed is stored as a small expression program: one constant, then the end marker.
    // Without `speed` the constant is 1.
    s.program = {expression_constant(f.number_or(o, "speed", owner, 1.0f)), EXPRESSION_END};
    // A state that names no set keeps the default `bone_weight_set` of StateSource.
    if (!o.get("bone_weights").is_nil()) s.bone_weight_set = names.weight_set(o, owner);
    // Each name becomes its index among the machine's constraints, in the order the state lists
    // them. This is why the constraints are read before the layers.
    for (const std::string &c : texts(f, o, "constraints", owner))
        s.constraints.push_back(
            named_index(f, o.get("constraints"), owner, "constraint", names.constraints, c));
    const ConfigValue &transitions = f.list(o, "transitions", owner);
    for (u32 t = 0; t < transitions.size(); ++t) {
        const ConfigValue &to = transitions.element(t);
        const std::string transition = owner + "'s transition " + std::to_string(t + 1);
        f.only(to, transition, {"event", "to", "blend_time"});
        const u32 event = id32(f.text(to, "event", transition, "\"<event name>\""));
        const std::string target_state = f.text(to, "to", transition, "\"<state name>\"");
        // The search covers this layer's states only, so a transition cannot lead into another
        // layer. The index stored below counts from the layer's first state.
        const auto at = std::find(state_names.begin(), state_names.end(), target_state);
        if (at == state_names.end())
            f.fail(to.get("to"), transition + " goes to state " + quoted(target_state) + ", which " + layer +
                                     " does not have");
        const float blend = f.number_or(to, "blend_time", transition, 0.0f);
        // A blend time of 0 is allowed and is the default; a negative one or NaN is refused.
        if (!(blend >= 0)) f.fail(to.get("blend_time"), transition + ": `blend_time` is below 0");
        // The size is taken before the transition is pushed, so it is the index the transition is
        // about to get: the first event maps to 0, the second to 1. Swapping this line with the
        // next would make each entry point one too far.
        s.event_map.push_back({event, u32(s.transitions.size()), 0});
        s.transitions.push_back({u32(at - state_names.begin()), blend, TRANSITION_IMMEDIATE, 0});
        // `events` is shared by all states of all layers and may collect the same id many times.
        // `compile_state_machine` removes the repeats.
        events.push_back(event);
    }
    return s;
}

// The layers and their states; gives the events of every transition.
std::vector<u32> read_layers(const SourceFile &f, const GameIndex &game, const MachineNames &names,
                             StateMachineSource &m) {
    const ConfigValue &layers = f.list(f.root(), "layers", "the state machine");
    if (layers.size() == 0)
        f.fail(f.root(), "the state machine has no `layers` (expected layers = [{ states = [...] }])");
    if (layers.size() > animation_state_machine_resource::MAX_LAYERS)
        f.fail(layers, "the state machine has more than 32 layers");
    // Collects over all layers, so that the machine ends up with one list of events and not one
    // per layer.
    std::vector<u32> events;
    for (u32 l = 0; l < layers.size(); ++l) {
        const ConfigValue &lo = layers.element(l);
        const std::string layer = "layer " + std::to_string(l + 1);
        f.only(lo, layer, {"initial", "states"});
        const ConfigValue &states = f.list(lo, "states", layer);
        if (states.size() == 0) f.fail(lo, layer + " has no `states` (expected states = [{ name = ... }])");
        // Names are checked within one layer, so two layers may each have a state of the same
        // name.
        const std::vector<std::string> state_names = element_names(f, states, "state of the layer");
        LayerSource out;
        const ConfigValue &initial = lo.get("initial");
        // Three forms are accepted: false starts without a state, a text is looked up among the
        // layer's states, and an absent member means state 0. With the states idle and wave,
        // initial = "wave" gives 1. `true` names no state and is refused along with the other
        // types.
        if (initial.type() == ConfigValue::BOOL && !initial.to_bool())
            out.initial_state = AnimationStateMachine::NONE;
        else if (initial.type() != ConfigValue::STRING && !initial.is_nil())
            f.fail(initial, layer + ": `initial` is " +
                                (initial.type() == ConfigValue::BOOL ? "true" : type_name(initial.type())) +
                                " (expected initial = \"<state name>\", or false to start without a state)");
        else
            out.initial_state =
                initial.is_nil() ? 0 : named_index(f, initial, layer, "state", state_names, initial.c_str());
        for (u32 i = 0; i < states.size(); ++i)
            out.states.push_back(
                read_state(f, game, names, states.element(i), layer, state_names, i, events));
        m.layers.push_back(out);
    }
    return events;
}

} // namespace

std::string compile_state_machine(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the state machine",
           {"bones", "variables", "constraint_targets", "bone_weights", "constraints", "layers"});
    // Shared by the readers below, which fill its lists one after another. The order of the calls
    // matters: constraints look up targets and weight sets, and states look up weight sets and
    // constraints.
    MachineNames names(f, game);
    StateMachineSource m;
    read_machine_variables(f, m);
    read_constraint_targets(f, names, m);
    read_bone_weights(f, names, m);
    read_constraints(f, names, m);
    std::vector<u32> events = read_layers(f, game, names, m);
    // `unique` drops only neighbours that are equal, so the ids have to be sorted first. The ids
    // 7, 3, 7 become 3, 7, 7 and then 3, 7.
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end()), events.end());
    m.events = events;
    return bytes_of(write_state_machine(m));
}

// Checks each curve and lays its keys out as rows of floats, the time first, which is the form
// `write_animation_curves` copies. That function already returns a string, so the result needs no
// conversion.
std::string compile_animation_curves(const SourceFile &f) {
    f.only(f.root(), "the curves", {"curves"});
    // TYPES and CODES are read with the same index, so an entry added or moved in one has to be
    // added or moved in the other.
    static const char *const TYPES[6] = {"float", "vector2", "vector3", "vector4", "matrix4x4", "quaternion"};
    static const i8 CODES[6] = {ANIMATION_CURVE_FLOAT,     ANIMATION_CURVE_VECTOR2,
                                ANIMATION_CURVE_VECTOR3,   ANIMATION_CURVE_VECTOR4,
                                ANIMATION_CURVE_MATRIX4X4, ANIMATION_CURVE_QUATERNION};
    const ConfigValue &curves = f.list(f.root(), "curves", "the curves");
    std::vector<CurveFixture> out;
    for (u32 i = 0; i < curves.size(); ++i) {
        const ConfigValue &o = curves.element(i);
        const std::string owner = "curve " + std::to_string(i + 1);
        f.only(o, owner, {"object", "parameter", "type", "keys"});
        CurveFixture c;
        c.object = f.text(o, "object", owner, "\"<object name>\"");
        c.parameter = f.text(o, "parameter", owner, "\"<parameter name>\"");
        const std::string type = f.text_or(o, "type", owner, "float");
        const auto t = std::find(std::begin(TYPES), std::end(TYPES), type);
        if (t == std::end(TYPES))
            f.fail(o.get("type"),
                   owner + " has type " + quoted(type) +
                       " (expected float, vector2, vector3, vector4, quaternion or matrix4x4)");
        const i8 code = CODES[t - std::begin(TYPES)];
        // A source curve has one value type, so the writer stores a `value_count` of 1 for it.
        c.types = {code};
        const u32 words = animation_curve::value_words(code);
        const ConfigValue &keys = f.list(o, "keys", owner);
        if (keys.size() == 0)
            f.fail(o, owner + " has no `keys` (expected keys = [{ time = 0 value = ... }])");
        // Below 0, so that a first key at time 0 passes the test for ascending times.
        float last = -1.0f;
        for (u32 k = 0; k < keys.size(); ++k) {
            const ConfigValue &ko = keys.element(k);
            const std::string key = owner + "'s key " + std::to_string(k + 1);
            f.only(ko, key, {"time", "value"});
            const float time = f.number(ko, "time", key);
            // Times must rise strictly: 0, 1, 1 fails at the third key. NaN fails as well.
            if (!(time > last)) f.fail(ko.get("time"), key + ": `time` does not follow the key before it");
            last = time;
            std::vector<float> values = {time};
            const ConfigValue &v = ko.get("value");
            // A type of one word may be given as a plain number. A list of one number is accepted
            // too, by the branch below, so value = 2 and value = [2] give the same key.
            if (words == 1 && is_number(v)) {
                values.push_back(number_of(v));
            } else {
                // The type and the count are tested before any element is read, and the loop does
                // not run when they fail. Values are appended only after all of them have passed.
                bool sound = v.type() == ConfigValue::ARRAY && v.size() == words;
                for (u32 w = 0; sound && w < words; ++w)
                    sound = is_number(v.element(w));
                if (!sound)
                    f.fail(SourceFile::place(ko, "value"), key + ": `value` is no " + type + " (expected " +
                                                               std::to_string(words) + " numbers)");
                for (u32 w = 0; w < words; ++w)
                    values.push_back(number_of(v.element(w)));
            }
            // The row now has one float for the time and `words` for the value, which matches the
            // stride the writer computes when `padding` is left at 0. A value of 3 words makes 4
            // floats, or 16 bytes per key.
            c.keys.push_back(values);
        }
        out.push_back(c);
    }
    return write_animation_curves(out);
}

} // namespace game_data
