/*
 * Tests the animation clip format and the evaluator that plays it. A clip is a header, markers and
 * a stream of items sorted by when they are needed. The evaluator walks that stream forwards,
 * keeps a window of four keys per bone and channel, and samples poses from the windows. The stream
 * position is returned by each step and must be passed to the next, which the Evaluation helper
 * does for the tests. The cases go from decoding single values, through validation and loading, to
 * key timing, sampling, jumps back and looping.
 */
#include "engine/animation/interleaved_animation_job.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_pose.h"
#include "foundation/config/global_allocators.h"
#include "game_data/animation_clip_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cmath>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace {

// An evaluator over one clip, with the pose the job writes.
struct Evaluation {
    // The stream pointers taken here point into block, so block has to live as long as the
    // evaluator is used.
    explicit Evaluation(const ClipSource &source) : block(write_animation_clip(source)) {
        EXPECT_TRUE(animation_clip::validate(block.data, block.size));
        const u32 bones = animation_clip::header(block.data).bone_count;
        // The evaluator is followed in the same allocation by its per-bone data, so its size
        // depends on the bone count and it can't be made with a plain new.
        e = static_cast<InterleavedAnimationEvaluator *>(
            a.allocate(InterleavedAnimationEvaluator::bytes(bones), 16).pointer);
        memset(e, 0, sizeof *e);
        // Set after the memset, which would erase it, and before initialize reads the initial pose
        // for that many bones.
        e->bone_count = bones;
        start = animation_clip::stream_start(block.data);
        position = InterleavedAnimationEvaluator::initialize(e, start);
        pose = AnimationPose(a, bones);
    }
    // The pose and the evaluator both come from the member a, so they go back in the body, before
    // the members themselves are destroyed.
    ~Evaluation() {
        pose.release();
        a.deallocate(e);
    }
    void advance(float t) { position = InterleavedAnimationEvaluator::advance_to(e, position, t); }
    // A set_time of zero or more asks for a jump to that time before playing on to target. The
    // default of -1 means no jump.
    InterleavedAnimationJobResult evaluate(double target, bool looping, float set_time = -1.0f) {
        InterleavedAnimationJobItem item = {};
        item.target_time = target;
        item.length = animation_clip::header(block.data).length;
        item.bone_count = e->bone_count;
        item.position = position;
        item.stream_start = start;
        item.rotations = pose.rotations;
        item.positions = pose.positions;
        item.scales = pose.scales;
        item.evaluator = e;
        item.set_time = set_time;
        item.set_requested = set_time >= 0.0f;
        item.looping = looping;
        InterleavedAnimationJobResult r;
        InterleavedAnimationEvaluator::evaluate(item, r);
        // The evaluation may have moved on, gone back to the start or wrapped, so the next call
        // must continue from the position it reports.
        position = r.position;
        return r;
    }

    ClipBlock block;
    TestAllocator a;
    InterleavedAnimationEvaluator *e;
    const u8 *start;
    const u8 *position;
    AnimationPose pose;
};

// The bone comes last and defaults to the root. A rotation key has to pass w itself, since the
// default is 0.
ClipKey key(ClipChannel channel, float time, float x, float y = 0, float z = 0, float w = 0, u32 bone = 0) {
    return {channel, bone, time, {x, y, z, w}};
}

// A root moving one unit per second along x, keyed every half second, over `length` seconds.
ClipSource walking_root(float length) {
    ClipSource c;
    c.length = length;
    // A length of 2 gives keys at 0.5, 1, 1.5 and 2, each with x equal to its time. The margin
    // keeps the key at the very end.
    for (float t = 0.5f; t <= length + 1e-6f; t += 0.5f)
        c.keys.push_back(key(CLIP_POSITION, t, t));
    return c;
}

// A component is code x 0.0003051851 - 10, so the 16-bit codes span about -10 to 10: 65535 gives
// 20.0003 - 10, and 32767 lands on 0 within the tolerance.
TEST(AnimationClip, DecodesQuantisedValuesAndPackedWords) {
    EXPECT_EQ(animation_clip::decode_component(0), -10.0f);
    EXPECT_EQ(animation_clip::decode_component(65535), 65535.0f * 0.0003051851f - 10.0f);
    EXPECT_NEAR(animation_clip::decode_component(65535), 10.0003f, 1e-4f);
    EXPECT_NEAR(animation_clip::decode_component(32767), 0.0f, 1e-6f);

    u8 bytes[4];
    // A compressed key packs the kind into the top 2 bits, the bone into the next 10 and the time
    // in thousandths of a second into the low 20: 123456 is 123.456 s.
    const u32 word = 2u << 30 | 517u << 20 | 123456u;
    const u16 hi = u16(word >> 16), lo = u16(word);
    // The high half is stored first, so the first u16 of an item tells its kind whether it is
    // compressed or not.
    memcpy(bytes, &hi, 2);
    memcpy(bytes + 2, &lo, 2);
    EXPECT_EQ(animation_clip::packed_word(bytes), word);
    EXPECT_EQ(animation_clip::item_kind(hi), u32(AnimationStreamItem::POSITION_KEY_COMPRESSED));
    EXPECT_EQ(animation_clip::packed_bone(word), 517u);
    EXPECT_FLOAT_EQ(animation_clip::packed_time(word), 123.456f);
    // An uncompressed kind has its top two bits clear and comes back unchanged.
    EXPECT_EQ(animation_clip::item_kind(AnimationStreamItem::SCALE_KEY), u32(AnimationStreamItem::SCALE_KEY));

    // a = b = c = 0 (code 512) leaves the whole length to the component left out.
    for (u32 i = 0; i < 4; ++i) {
        // The low 2 bits name the component left out, and three 10-bit codes follow. 512 x
        // 1.5/1024 - 0.75 is exactly 0, so these comparisons need no tolerance.
        const Quaternion q = animation_clip::decode_rotation(i | 512u << 2 | 512u << 12 | 512u << 22);
        const float c[4] = {q.x, q.y, q.z, q.w};
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(c[k], k == i ? 1.0f : 0.0f) << i << " " << k;
    }
    // a = 853 x 1.5/1024 - 0.75 lands after the left-out index.
    const Quaternion q = animation_clip::decode_rotation(2u | 853u << 2 | 512u << 12 | 512u << 22);
    const float a = 853.0f * 0.00146484375f - 0.75f;
    EXPECT_EQ(q.w, a);
    EXPECT_FLOAT_EQ(q.z, sqrtf(1.0f - a * a));
    EXPECT_EQ(q.x, 0.0f);
}

TEST(AnimationClip, ValidationWalksEveryItem) {
    // This clip mixes full keys, compressed keys, a marker and an event, so validate has to know
    // the size of each to reach END.
    ClipSource good = walking_root(2.0f);
    good.bone_count = 2;
    good.markers = {{0.5f, 7}};
    good.keys.push_back({CLIP_ROTATION, 1, 0.5f, {0, 0, 0, 1}, true});
    good.keys.push_back({CLIP_SCALE, 1, 0.5f, {2, 2, 2}, true});
    good.events = {{42, 0.25f}};
    const std::vector<u8> bytes = write_animation_clip(good);
    // The stream starts after the 20-byte header and the one marker of 8 bytes.
    const size_t stream = 20 + 8;

    struct Case {
        const char *what;
        std::vector<u8> data;
        bool valid;
    };
    // Overwrites bytes in a copy without changing its size, so the damage lies in the values
    // alone. The bytes written must fit inside the clip.
    auto patched = [&](size_t at, std::vector<u8> with) {
        std::vector<u8> b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + at);
        return b;
    };
    std::vector<Case> cases = {
        {"a whole clip", bytes, true},
        {"a compressed pose", write_animation_clip([&] {
             ClipSource c = good;
             c.compressed_pose = true;
             return c;
         }()),
         true},
        {"no header", std::vector<u8>(bytes.begin(), bytes.begin() + 19), false},
        {"markers past the end", patched(16, {0xFF, 0xFF, 0, 0}), false},
        {"no initial pose", patched(stream, {4, 0}), false},
        {"a pose past the end", patched(4, {0xFF, 0, 0, 0}), false},
        {"no END", write_animation_clip([&] {
             ClipSource c = good;
             c.end = false;
             return c;
         }()),
         false},
        {"a cut item", std::vector<u8>(bytes.begin(), bytes.end() - 3), false},
        {"a key of a bone outside", write_animation_clip([&] {
             ClipSource c = good;
             // Bone 2 is the first index outside a clip of two bones, so this catches a check that
             // is off by one.
             c.keys.push_back(key(CLIP_SCALE, 2.5f, 1, 1, 1, 0, 2));
             return c;
         }()),
         false},
        {"a compressed key of a bone outside", write_animation_clip([&] {
             ClipSource c = good;
             c.keys.push_back({CLIP_ROTATION, 5, 0.5f, {0, 0, 0, 1}, true});
             return c;
         }()),
         false},
    };
    // An unknown kind (8) in place of the first stream item after the pose.
    std::vector<u8> unknown = bytes;
    // The initial pose takes a 2-byte kind and 40 bytes for each of the two bones (position,
    // rotation and scale are ten floats), so this byte is the kind of the item after it.
    unknown[stream + 2 + 2 * 40] = 8;
    cases.push_back({"an unknown kind", unknown, false});
    std::vector<u8> second_pose = bytes;
    // 7 is the kind of an uncompressed initial pose, which is valid only as the first item.
    second_pose[stream + 2 + 2 * 40] = 7;
    cases.push_back({"a second initial pose", second_pose, false});

    for (const Case &c : cases) {
        ClipBlock block(c.data);
        EXPECT_EQ(animation_clip::validate(block.data, block.size), c.valid) << c.what;
    }
}

class AnimationClipLoad : public WithGlobalAllocators {};

TEST_F(AnimationClipLoad, LoadsAValidClipAndRefusesADamagedOneByName) {
    TestAllocator archive_allocator, a;
    const IdString64 name("units/hero/walk");
    {
        ArchiveOver over(archive_allocator, write_animation_clip(walking_root(1.0f)));
        void *clip = animation_clip::load(nullptr, &name, over.archive, a, nullptr);
        EXPECT_EQ(animation_clip::header(clip).length, 1.0f);
        // The loaded clip has to start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(clip) & 15, 0u);
        a.deallocate(clip);
    }
    ClipSource damaged = walking_root(1.0f);
    // Without an END item the walk would run past the data, so validate refuses the clip and load
    // crashes.
    damaged.end = false;
    ArchiveOver over(archive_allocator, write_animation_clip(damaged));
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { animation_clip::load(nullptr, &name, over.archive, a, nullptr); }),
              EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message,
                HasSubstr(std::string("animation `") + name.to_string() + "` is damaged"));
    // The first clip was given back above, so a block still here would be one the refused load
    // left behind.
    EXPECT_TRUE(a.blocks.empty());
}

TEST(InterleavedAnimationEvaluator, ConsumesAKeyWhenTimeReachesItsWindow) {
    ClipSource c = walking_root(2.0f); // keys 0.5, 1.0 are due at 0; 1.5 at 0.5; 2.0 at 1.0
    Evaluation ev(c);
    ev.advance(0.0f);
    const u8 *after_two = ev.position;
    ev.advance(0.4999f);
    // Just short of 0.5 the next key must stay unread. Reading it early would push a key out of
    // the window that sampling still needs.
    EXPECT_EQ(ev.position, after_two);
    ev.advance(0.5f);
    // Exactly one uncompressed key was read. The window is now {0, 0.5, 1, 1.5}, so times from 0.5
    // to 1 lie between its two middle keys.
    EXPECT_EQ(ev.position, after_two + animation_clip::POSITION_KEY_BYTES);
    const AnimationVectorKey &k3 = ev.e->bones()[0].position[3];
    EXPECT_EQ(k3.time, 1.5f);
    // Evenly keyed linear motion samples linearly.
    EXPECT_NEAR(ev.e->sample_position(0).x, 0.5f, 1e-6f);
    ev.advance(0.75f);
    EXPECT_NEAR(ev.e->sample_position(0).x, 0.75f, 1e-6f);
}

TEST(InterleavedAnimationEvaluator, KeepsTheLastSixteenEventsAndRefusesUnknownItems) {
    ClipSource c;
    for (u32 i = 1; i <= 17; ++i)
        c.events.push_back({i, 0.01f * float(i)});
    Evaluation ev(c);
    // The events lie at 0.01 to 0.17 s, so all 17 come due in this one step and the walk goes on
    // to END.
    ev.advance(1.0f);
    EXPECT_EQ(ev.e->event_count, 16u);
    // The list has 16 places. Slot 14 still holds event 15, and slot 15 holds 17 in place of 16:
    // once the list is full, a new event takes the last slot.
    EXPECT_EQ(ev.e->events[14], 15u);
    EXPECT_EQ(ev.e->events[15], 17u);
    EXPECT_EQ(ev.e->at_end, 1);

    // An event not yet due stops the walk.
    ClipSource later;
    later.events = {{5, 0.5f}};
    Evaluation waiting(later);
    waiting.advance(0.25f);
    EXPECT_EQ(waiting.e->event_count, 0u);
    EXPECT_EQ(waiting.e->at_end, 0);

    // 9 is no item kind. The evaluator has to stop here, since without a known size it can't find
    // the next item.
    const u8 unknown[2] = {9, 0};
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { InterleavedAnimationEvaluator::advance_one(ev.e, unknown, 0.0f); }),
              EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Unknown animation stream item."));
    // Message and details are joined, so the check holds whichever of the two carries the function
    // and the file.
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details,
                HasSubstr("in function `tarrowen::InterleavedAnimationEvaluator::advance_one`"));
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details,
                HasSubstr("runtime/engine/animation/interleaved_animation_job"));
}

TEST(InterleavedAnimationEvaluator, SamplesTheWindowRules) {
    // One key per channel at 1 s: the windows are {0, 0, 0, 1}.
    ClipSource c;
    c.positions = {{1, 0, 0}};
    c.scales = {{1, 1, 1}};
    c.keys = {key(CLIP_POSITION, 1.0f, 5, 0, 0), key(CLIP_ROTATION, 1.0f, 0, 0, 1, 0),
              key(CLIP_SCALE, 1.0f, 3, 3, 3)};
    c.hold_lone_keys = true;
    Evaluation ev(c);
    ev.advance(0.5f);
    // The position is already 5 halfway to its key, where interpolation from 1 would give 3. The
    // scale does interpolate: halfway from 1 to 3 is 2.
    EXPECT_EQ(ev.e->sample_position(0).x, 5.0f); // position and rotation hold k3
    const Quaternion q = ev.e->sample_rotation(0);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 1 && q.w == 0);
    EXPECT_NEAR(ev.e->sample_scale(0).x, 2.0f, 1e-6f); // scale interpolates

    // Before the first key's time (a negative time) every key lies at time 0: no 0 / 0.
    ev.advance(-0.5f);
    EXPECT_EQ(ev.e->sample_scale(0).x, 1.0f);
    EXPECT_EQ(ev.e->sample_position(0).x, 1.0f);

    ClipSource zero;
    // A rotation of all zeros has no length to divide by, so sampling must give the identity
    // instead of NaN.
    zero.rotations = {{0, 0, 0, 0}};
    Evaluation z(zero);
    z.advance(0.5f);
    const Quaternion identity = z.e->sample_rotation(0);
    EXPECT_TRUE(identity.x == 0 && identity.y == 0 && identity.z == 0 && identity.w == 1);
}

TEST(InterleavedAnimationEvaluator, GoingBackReplaysFromTheInitialPose) {
    Evaluation ev(walking_root(2.0f));
    // Puts the evaluator at 1.5 s. The stream can only be read forwards, so the next call, at 0.5,
    // has to start over from the initial pose.
    ev.evaluate(1.5, false);
    const InterleavedAnimationJobResult r = ev.evaluate(0.5, false);
    EXPECT_EQ(r.time, 0.5);
    EXPECT_EQ(r.wrap_count, 0u);
    // The root's delta across the jump: from x = 1.5 back to 0.5.
    EXPECT_NEAR(ev.pose.positions[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(fabsf(ev.pose.rotations[0].w), 1.0f, 1e-6f); // the matrix's quaternion may come negated
    EXPECT_NEAR(ev.pose.scales[0].x, 1.0f, 1e-6f);
    // A requested time is a jump without root motion.
    const InterleavedAnimationJobResult jumped = ev.evaluate(1.75, false, 1.5f);
    EXPECT_EQ(jumped.time, 1.75);
    // The motion is counted from the requested 1.5 to 1.75, not from the 0.5 of the evaluation
    // before, which would give 1.25.
    EXPECT_NEAR(ev.pose.positions[0].x, 0.25f, 1e-5f);
}

TEST(InterleavedAnimationEvaluator, WrapsALoopingClipOncePerEvaluation) {
    Evaluation ev(walking_root(2.0f));
    ev.evaluate(1.5, true);
    // 2.5 lies past the length of 2, so the time becomes 0.5 with one wrap. The root's motion must
    // add both parts, (2 - 1.5) + (0.5 - 0) = 1, where a plain difference would give -1.
    const InterleavedAnimationJobResult r = ev.evaluate(2.5, true);
    EXPECT_EQ(r.time, 0.5);
    EXPECT_EQ(r.wrap_count, 1u);
    EXPECT_NEAR(ev.pose.positions[0].x, 1.0f, 1e-5f); // 0.5 to the end, 0.5 from the start
    EXPECT_NEAR(ev.pose.positions[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(ev.e->time, 0.5f, 1e-6f);

    // Without looping the clip stays on its end.
    Evaluation once(walking_root(2.0f));
    once.evaluate(1.5, false);
    const InterleavedAnimationJobResult end = once.evaluate(2.5, false);
    EXPECT_EQ(end.wrap_count, 0u);
    EXPECT_EQ(once.e->at_end, 1);
    // The position rests on the END item and doesn't pass it, so a later step finds END again.
    EXPECT_EQ(animation_clip::read<u16>(end.position), u16(AnimationStreamItem::END));
    EXPECT_NEAR(once.pose.positions[0].x, 0.5f, 1e-5f); // held at 2.0, from 1.5
}

} // namespace
