/*
 * Takes compiled network configurations from bytes to use: a ConfigLayout is serialised by
 * write_network_config, then parsed through network_config::load, network_config::read or
 * LoadedConfig, and the result is checked for contents, field sizes, change detection and hash.
 * The damage cases start from a layout that loads and alter it in one respect, so the reported
 * problem points at that alteration. Expected texts quote indices that count from small_config,
 * which has four types, one object type and one message, so the first type appended to it is type
 * 4.
 */
#include "application/network/game_session_config.h"
#include "foundation/utility/id_names.h"

#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/murmur_hash.h"
#include "game_data/network_config_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cfloat>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace {

// A configuration the test writes to be valid.
struct ValidConfig : LoadedConfig {
    // EXPECT is used because googletest's ASSERT macros return from the enclosing function and
    // cannot stand in a constructor. A refused layout therefore prints its problem text, and the
    // test body still runs on whatever was read.
    ValidConfig(Allocator &a, const ConfigLayout &layout) : LoadedConfig(a, layout) {
        EXPECT_TRUE(ok) << problem;
    }
};

class NetworkConfigTest : public testing::Test {
protected:
    // Goes through the same load function that the resource manager gets as a callback. The caller
    // owns the returned data and has to give it to network_config::destroy with the same
    // allocator.
    void *load_bytes(const std::string &bytes, const char *name = "net/main") {
        InputArchive archive = test::archive_over(allocator, bytes.data(), bytes.size());
        const IdString64 id(name);
        return network_config::load(nullptr, &id, archive, allocator, nullptr);
    }
    // The fatal text of loading damaged bytes.
    std::string fatal_of(const std::string &bytes) {
        // Declared outside the lambda because its reports are read after the call. Only the first
        // report is returned; with none the result is empty, so a HasSubstr check for a real text
        // fails instead of passing unnoticed.
        CrashCapture crash;
        crash.exit_code_of([&] { load_bytes(bytes); });
        return crash.reports.empty() ? "" : crash.reports[0].message;
    }

    TestAllocator allocator;
};

// The valid baseline for the damage and hash cases. Types are 0 BOOL, 1 INT, 2 VECTOR3 and 3
// STRING. The object uses 0, 1 and 2 because a STRING is refused as an object field, while the
// message may take type 3 as an argument. Adding or reordering types here shifts the indices that
// the expected texts name.
ConfigLayout small_config() {
    ConfigLayout c;
    c.types = {bool_type(), int_type(-10, 5), float_type(VECTOR3, -100, 100, 16), plain_type(STRING)};
    c.u16_values = {7, 8};
    c.first_string = "abc";
    c.objects = {{{0, 1, 2}}};
    c.messages = {{"chat", {3, 1}}};
    return c;
}

// Runs the callbacks by hand in the order of a resource's life: load, enter into the manager,
// find, remove, destroy.
TEST_F(NetworkConfigTest, LoadReadsEveryPartAndTheResourceManagerKeepsIt) {
    ResourceManager manager(nullptr, nullptr, allocator);
    ResourceTypeCallbacks &callbacks = manager.register_type("network_config");
    callbacks.load = network_config::load;
    callbacks.destroy = network_config::destroy;
    const std::string bytes = write_network_config(small_config());
    InputArchive archive = test::archive_over(allocator, bytes.data(), bytes.size());
    const IdString64 name("net/main"), type("network_config");
    void *data = callbacks.load(nullptr, &name, archive, allocator, nullptr);
    ASSERT_NE(data, nullptr);
    {
        // The lock covers just the access to the type's resource table. Its scope closes before
        // manager.find, so that call is not made with the lock held.
        ScopedLock l(manager.lock);
        manager.find_type(type.id())->resources[name] = {data, 1};
    }
    const NetworkConfig &c = *static_cast<NetworkConfig *>(manager.find(type, name));
    EXPECT_EQ(c.reliable_send_buffer_size, 8192u);
    ASSERT_EQ(c.types.size(), 4u);
    EXPECT_EQ(c.types[1].int_min(), -10);
    EXPECT_EQ(c.types[2].max(), 100.0f);
    EXPECT_EQ(c.u16_values.size(), 2u);
    EXPECT_EQ(std::string(c.first_string.begin(), c.first_string.end()), "abc");
    ASSERT_EQ(c.objects.size(), 1u);
    // BOOL and INT take 4 bytes each and VECTOR3 takes 12, so 4 + 4 + 12 = 20.
    EXPECT_EQ(c.objects[0].data_size, 20u);
    // Field ids are separate from type indices: they run 100, 101, 102 here, although the fields
    // name types 0, 1 and 2.
    EXPECT_EQ(c.objects[0].field_ids[2], 102u);
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_STREQ(c.messages[0].name, "chat");
    EXPECT_EQ(c.messages[0].arguments[0], 3u);
    {
        // The entry goes before the data does, so the table is not left pointing at something
        // destroy has released.
        ScopedLock l(manager.lock);
        manager.find_type(type.id())->resources.remove(name);
    }
    callbacks.destroy(nullptr, data, allocator, nullptr);
}

TEST_F(NetworkConfigTest, MessageIndexBitsFollowTheMessageCount) {
    // The width has to fit the largest index, which is count - 1. Five messages end at index 4 and
    // need 3 bits, eight end at 7 and still need 3, nine need 4. With zero or one message there is
    // nothing to tell apart, so no bits are spent.
    const u32 cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {1000, 10}};
    for (auto [count, bits] : cases) {
        ConfigLayout layout;
        for (u32 i = 0; i < count; ++i)
            layout.messages.push_back({"m"});
        ValidConfig loaded(allocator, layout);
        EXPECT_EQ(loaded.config.message_id_bits, bits) << count;
    }
}

TEST_F(NetworkConfigTest, ArraySizesMultiplyThroughNesting) {
    ConfigLayout layout;
    layout.types = {float_type(VECTOR3, 0, 1, 8), array_type(0, 3), array_type(1, 2), array_type(0, 0)};
    ValidConfig loaded(allocator, layout);
    const NetworkConfig &c = loaded.config;
    // An ARRAY is a 4-byte count followed by room for max_size elements, however many are in use:
    // 4 + 3 * 12 = 40 for three VECTOR3.
    EXPECT_EQ(field_size(c, c.types[1]), 40u);
    // The element is the whole inner array, so 4 + 2 * 40 = 84. With max_size 0, as in type 3,
    // only the count is left.
    EXPECT_EQ(field_size(c, c.types[2]), 84u);
    EXPECT_EQ(field_size(c, c.types[3]), 4u);
    const u32 list[] = {0, 1, 2};
    // A plain sum without padding: 12 + 40 + 84 = 136.
    EXPECT_EQ(fields_size(c, list, 3), 136u);
    EXPECT_EQ(fields_size(c, list, 0), 0u);
}

// A wrong version has its own text, apart from the "is damaged" report that other bad data gets.
TEST_F(NetworkConfigTest, AVersionOtherThan32IsTheVersionError) {
    ConfigLayout layout;
    layout.version = 31;
    const std::string text = fatal_of(write_network_config(layout));
    EXPECT_THAT(text, HasSubstr("compiled `game_session_config` data"));
    EXPECT_THAT(text, HasSubstr("wants version `32`"));
    EXPECT_THAT(text, HasSubstr("found version `31`"));
}

TEST_F(NetworkConfigTest, DamagedFilesAreFatalNamingTheResourceAndTheFirstProblem) {
    struct Case {
        const char *what;
        ConfigLayout layout;
        std::string problem;
        size_t cut = 0;  // bytes dropped from the end
        size_t keep = 0; // or bytes kept from the start
    };
    // Applies one change to a fresh small_config, so no case sees the change of another.
    auto with = [](auto change) {
        ConfigLayout c = small_config();
        change(c);
        return c;
    };
    // In the first case the two arguments take the last 8 bytes, and dropping 3 leaves the 5 that
    // the text mentions. In the huge ARRAY case 12 * 0x7FFFFFFF is about 25.8 billion bytes, more
    // than a 32-bit size can hold, so the limit must be noticed without wrapping.
    const Case cases[] = {
        {"cut inside a list", small_config(), "message argument count 2 exceeds the 5 bytes left", 3},
        {"cut inside the header", small_config(), "the data ends inside the header", 0, 10},
        {"type count", with([](ConfigLayout &c) {
             // The object and the message name types by index, so they have to go together with
             // the types. The empty problem text marks this as the case that must load.
             c.types.resize(0);
             c.objects.clear();
             c.messages.clear();
         }),
         "", 0},
        {"unknown code", with([](ConfigLayout &c) { c.types[0].type = 11; }),
         "type 0 has the unknown code 11"},
        {"INT bits", with([](ConfigLayout &c) { c.types[1].bits = 33; }), "INT type 1 has 33 bits"},
        {"FLOAT bits", with([](ConfigLayout &c) { c.types[2].bits = 32; }), "float type 2 has 32 bits"},
        {"QUATERNION bits", with([](ConfigLayout &c) { c.types[0] = plain_type(QUATERNION, 4); }),
         "QUATERNION type 0 has 4 bits"},
        {"PURE exponent", with([](ConfigLayout &c) { c.types[0] = pure_type(PURE, 12, 9); }),
         "PURE type 0 has 9 exponent bits"},
        {"PURE mantissa", with([](ConfigLayout &c) { c.types[0] = pure_type(VECTOR3PURE, 30, 4); }),
         "PURE type 0 has 30 bits"},
        {"ARRAY element", with([](ConfigLayout &c) { c.types.push_back(array_type(9, 2)); }),
         "ARRAY type 4 names the element type 9"},
        {"ARRAY max_size", with([](ConfigLayout &c) { c.types.push_back(array_type(0, -1)); }),
         "ARRAY type 4 has a negative max_size"},
        {"ARRAY cycle", with([](ConfigLayout &c) {
             // The two appended types become 4 and 5 and name each other. Following elements from
             // type 4 would never end without the depth limit.
             c.types.push_back(array_type(5, 1)), c.types.push_back(array_type(4, 1));
         }),
         "ARRAY type 4 nests deeper than 16 levels or contains itself"},
        {"ARRAY of STRING", with([](ConfigLayout &c) { c.types.push_back(array_type(3, 2)); }),
         "ARRAY type 4 holds STRING elements"},
        {"huge ARRAY", with([](ConfigLayout &c) { c.types.push_back(array_type(2, 0x7FFFFFFF)); }),
         "type 4 has an unpacked size above"},
        {"field index", with([](ConfigLayout &c) { c.objects[0].fields[1] = 4; }),
         "object type 0 names the type 4"},
        {"STRING field", with([](ConfigLayout &c) { c.objects[0].fields[1] = 3; }),
         "object type 0 has a STRING field"},
        {"interpolated UINT64 field", with([](ConfigLayout &c) {
             // The appended type is index 4 and field 1 is then pointed at it. The complaint is
             // about a field, so marking a type that no object uses would not exercise this check.
             c.types.push_back(plain_type(UINT64));
             c.types.back().interpolated = 1;
             c.objects[0].fields[1] = 4;
         }),
         "object type 0 has the interpolated field 1 of a type that cannot be interpolated"},
        {"interpolated ARRAY field", with([](ConfigLayout &c) {
             c.types.push_back(array_type(0, 2));
             c.types.back().interpolated = 1;
             c.objects[0].fields[2] = 4;
         }),
         "object type 0 has the interpolated field 2 of a type that cannot be interpolated"},
        {"too many fields", with([](ConfigLayout &c) { c.objects[0].fields.assign(33, 0); }),
         "object type 0 has 33 fields, at most 32"},
        {"field ids", with([](ConfigLayout &c) { c.objects[0].id_count = 2; }),
         "object type 0 has 3 fields but 2 field ids"},
        {"data_size", with([](ConfigLayout &c) { c.objects[0].data_size = 24; }),
         "object type 0 has data_size 24"},
        {"defaults", with([](ConfigLayout &c) { c.objects[0].defaults_offset = 1; }),
         "object type 0 has defaults at 1, outside object_defaults"},
        {"argument index", with([](ConfigLayout &c) {
             // Index 0 is valid and 4 is one past the last type, so the check has to get as far as
             // the second argument.
             c.messages[0].arguments = {0, 4};
         }),
         "message 0 names the type 4"},
        {"message name", with([](ConfigLayout &c) { c.messages[0].unterminated_name = true; }),
         "message 0 has a name without an end"},
        {"message count", with([](ConfigLayout &c) {
             // One message without arguments keeps the tail of the data short enough for the 60
             // dropped bytes to make the message count itself fail, not a later argument count.
             c.messages.clear();
             c.messages.push_back({"m"});
         }),
         "message count", 60},
    };
    // The report names the configuration as the data writer's list of names gives it.
    id_names::remember("net/main", 8);
    for (const Case &c : cases) {
        std::string bytes = write_network_config(c.layout);
        // A non-zero keep takes precedence over cut. With both at 0 the bytes stay whole.
        bytes.resize(c.keep ? c.keep : bytes.size() - c.cut);
        if (c.problem.empty()) {
            // A well-formed configuration loads.
            void *data = load_bytes(bytes);
            EXPECT_NE(data, nullptr) << c.what;
            network_config::destroy(nullptr, data, allocator, nullptr);
            continue;
        }
        EXPECT_THAT(fatal_of(bytes),
                    HasSubstr(std::string("Network configuration `net/main` is damaged: ") + c.problem))
            << c.what;
    }
    // The list of names outlives the test, so it is emptied for the tests that follow.
    id_names::forget_all();
}

TEST_F(NetworkConfigTest, CountsAreCheckedAgainstTheBytesLeft) {
    // A type count far beyond the data must fail before anything is allocated for it.
    std::string bytes = write_network_config(ConfigLayout{});
    // Written over the type count, which sits at byte 16 of the data; 0x10000000 is the 268435456
    // in the expected text. read answers through its return value and the problem buffer, so no
    // crash capture is needed here.
    const u32 huge = 0x10000000;
    memcpy(&bytes[16], &huge, 4);
    NetworkConfig config(allocator);
    char problem[network_config::PROBLEM_SIZE];
    EXPECT_FALSE(network_config::read(config, bytes.data(), bytes.size(), problem));
    EXPECT_THAT(problem, HasSubstr("type count 268435456 exceeds the"));
}

struct ChangeCase {
    const char *what;
    TypeRecord type;
    std::vector<float> a, b; // as floats, or raw words for BOOL, INT and ARRAY counts
    bool changed;
};

// Copies the bits without converting them, so a value made by word() comes out as the integer it
// was made from, in the raw layout the field functions take.
std::vector<u8> words(const std::vector<float> &v) {
    std::vector<u8> out(v.size() * 4);
    memcpy(out.data(), v.data(), out.size());
    return out;
}

// Carries an integer's bit pattern inside a float so that integer and float cases can share one
// vector type. word(1) is therefore not 1.0f.
float word(u32 v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// A difference equal to the tolerance is no change. INT 5 to 7 with tolerance 2 stays, and so does
// a VECTOR3 moved by (3, 4, 0), a distance of 5, with tolerance 5; at 4.9 it counts. A quaternion
// and its negation are the same rotation and compare equal even at tolerance 0. The UINT64 values
// differ only in their second word, so both halves must be compared.
TEST_F(NetworkConfigTest, ChangesAreMeasuredAgainstTheTolerance) {
    const float q = 0.5f;
    const ChangeCase cases[] = {
        {"BOOL, tolerance 0", bool_type(0), {word(1)}, {word(0)}, true},
        {"BOOL, same byte", bool_type(0), {word(1)}, {word(1)}, false},
        {"BOOL, largest tolerance", bool_type(FLT_MAX), {word(1)}, {word(0)}, false},
        {"INT within", {INT, 8, 0, 0, 2}, {word(5)}, {word(7)}, false},
        {"INT beyond", {INT, 8, 0, 0, 2}, {word(5)}, {word(u32(-5))}, true},
        {"FLOAT", float_type(FLOAT, 0, 10, 8, 0.5f), {1.0f}, {1.6f}, true},
        {"VECTOR3 distance", float_type(VECTOR3, 0, 10, 8, 5.0f), {0, 0, 0}, {3, 4, 0}, false},
        {"VECTOR3 beyond", float_type(VECTOR3, 0, 10, 8, 4.9f), {0, 0, 0}, {3, 4, 0}, true},
        {"q and -q", plain_type(QUATERNION, 32, 0), {q, q, q, q}, {-q, -q, -q, -q}, false},
        {"other quaternion", plain_type(QUATERNION, 32, 0.1f), {0, 0, 0, 1}, {0, 0, 1, 0}, true},
        {"UINT64", plain_type(UINT64, 0, 0), {word(1), word(0)}, {word(1), word(1)}, true},
    };
    for (const ChangeCase &c : cases) {
        ConfigLayout layout;
        layout.types = {c.type};
        ValidConfig loaded(allocator, layout);
        const NetworkTypeDef &t = loaded.config.types[0];
        std::vector<u8> a = words(c.a), b = words(c.b);
        // has_changed has to run first, because set_field may overwrite a and the two values would
        // then compare equal.
        EXPECT_EQ(has_changed(loaded.config, t, a.data(), b.data()), c.changed) << c.what;
        EXPECT_EQ(set_field(loaded.config, t, a.data(), b.data()), c.changed) << c.what;
        EXPECT_EQ(a == b, c.changed || c.a == c.b) << c.what; // copied exactly when changed
    }
}

// Differing counts are a change on their own, even when the elements agree. With equal counts only
// the slots below the count take part: in "elements beyond" the count is 2, so the third slot
// keeps its 3 although the new value holds 9 there.
TEST_F(NetworkConfigTest, ArraysCompareCountsThenEveryElement) {
    ConfigLayout layout;
    layout.types = {float_type(FLOAT, 0, 10, 8, 0.5f), array_type(0, 3)};
    layout.objects = {{{0, 1}}};
    ValidConfig loaded(allocator, layout);
    const NetworkConfig &c = loaded.config;
    const NetworkTypeDef &array = c.types[1];
    struct Case {
        const char *what;
        std::vector<float> a, b;
        bool changed;
        std::vector<float> after;
    } cases[] = {
        {"count differs", {word(1), 1, 2, 3}, {word(2), 1, 2, 3}, true, {word(2), 1, 2, 3}},
        {"within tolerance", {word(2), 1, 2, 3}, {word(2), 1.4f, 2.4f, 9}, false, {word(2), 1, 2, 3}},
        // Every element is visited: the first changes and so does the second.
        {"elements beyond", {word(2), 1, 2, 3}, {word(2), 5, 6, 9}, true, {word(2), 5, 6, 3}},
        {"only the count's elements", {word(1), 1, 2, 3}, {word(1), 1, 7, 7}, false, {word(1), 1, 2, 3}},
    };
    for (const Case &k : cases) {
        std::vector<u8> a = words(k.a), b = words(k.b);
        EXPECT_EQ(has_changed(c, array, a.data(), b.data()), k.changed) << k.what;
        EXPECT_EQ(set_field(c, array, a.data(), b.data()), k.changed) << k.what;
        EXPECT_EQ(a, words(k.after)) << k.what;
    }
    // Through an object's record: field 1 starts after the 4-byte FLOAT.
    std::vector<u8> record = words({0, word(1), 1, 2, 3});
    const std::vector<u8> value = words({word(1), 8, 2, 3});
    // Going from 1 to 8 exceeds the tolerance of 0.5, so the array's first element is replaced.
    // The leading FLOAT has to stay untouched, which shows that the field's offset was applied.
    EXPECT_TRUE(set_object_field(c, c.objects[0], 1, record.data(), value.data()));
    EXPECT_EQ(record, words({0, word(1), 8, 2, 3}));
}

TEST_F(NetworkConfigTest, TheHashCoversTheWireButNotTheSendingWeights) {
    ConfigLayout base = small_config();
    base.objects.push_back({{}}); // an object type with no fields
    base.messages.push_back({"empty"});
    // The temporary ValidConfig lives until the end of this full expression, so the hash is
    // finished before the config is destroyed.
    const u64 h = network_config_hash(ValidConfig(allocator, base).config);
    struct Case {
        const char *what;
        void (*change)(ConfigLayout &);
        bool same;
    } cases[] = {
        {"object priority", [](ConfigLayout &c) { c.objects[0].priority = 9; }, true},
        {"update_rate", [](ConfigLayout &c) { c.objects[0].update_rate = 9; }, true},
        {"reliable", [](ConfigLayout &c) { c.messages[0].reliable = 0; }, true},
        {"session_bound", [](ConfigLayout &c) { c.messages[0].session_bound = 1; }, true},
        {"message priority", [](ConfigLayout &c) { c.messages[0].priority = 3; }, true},
        {"buffer sizes", [](ConfigLayout &c) { c.send_buffer = 1, c.receive_buffer = 2; }, true},
        {"u16 array", [](ConfigLayout &c) { c.u16_values = {1}; }, true},
        {"message name", [](ConfigLayout &c) { c.messages[0].name = "chat2"; }, false},
        {"first string", [](ConfigLayout &c) { c.first_string = "abd"; }, false},
        {"topology", [](ConfigLayout &c) { c.topology = 1; }, false},
        {"tolerance", [](ConfigLayout &c) { c.types[0].tolerance = 1; }, false},
        {"field id",
         [](ConfigLayout &c) {
             // Only the third id differs from the default 100, 101, 102; the field's type stays as
             // it was.
             c.objects[0].ids = {100, 101, 7};
         },
         false},
        {"defaults", [](ConfigLayout &c) { c.defaults.assign(20, 0), c.defaults[4] = 1; }, false},
        // An empty field or argument list is still a step of its own.
        {"one more empty object", [](ConfigLayout &c) { c.objects.push_back({{}}); }, false},
        {"one more empty message", [](ConfigLayout &c) { c.messages.push_back({"empty"}); }, false},
    };
    for (const Case &c : cases) {
        // Starting from a copy of base means that a hash unlike h can only come from this case's
        // change.
        ConfigLayout layout = base;
        c.change(layout);
        ValidConfig loaded(allocator, layout);
        EXPECT_EQ(network_config_hash(loaded.config) == h, c.same) << c.what;
    }
}

// Pinned step by step: a message without arguments still takes a zero-length step.
TEST_F(NetworkConfigTest, AMessageWithoutArgumentsEndsTheHashWithAnEmptyStep) {
    ConfigLayout layout;
    layout.topology = 1;
    layout.messages = {{"ping"}};
    ValidConfig loaded(allocator, layout);
    const NetworkMessageDef &m = loaded.config.messages[0];
    ASSERT_EQ(m.argument_count, 0u);
    // Rebuilds the chain by hand: topology with the seed 18, then name_id, then the whole name
    // member, including what follows the terminator. The result of one step is the seed of the
    // next, so their order matters.
    u64 h = murmur_hash_64(&layout.topology, 4, 18);
    h = murmur_hash_64(&m.name_id, 4, h);
    h = murmur_hash_64(m.name, sizeof(m.name), h);
    EXPECT_NE(network_config_hash(loaded.config), h);
    // A step of length 0 reads nothing from the pointer but still mixes the seed, so it yields a
    // value other than h. Skipping it for empty argument lists would change the hash.
    EXPECT_EQ(network_config_hash(loaded.config), murmur_hash_64(m.name, 0, h));
}

} // namespace
