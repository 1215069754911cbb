/*
 * Drives the script's network tables from Lua and compares what comes back, as text, with what the
 * C++ side holds or with the bits found in message bodies. Chunks run as peer 1, while a plain
 * network object plays peer 2 and collects the RPC bodies that reach it. Most tests call start()
 * first, then alternate between running a chunk, pumping frames so that queued messages cross, and
 * reading the results. Lua globals, collected bodies and log lines live on between steps of a
 * test, so they are cleared wherever an older entry could satisfy a later check.
 */
#include "application/script/if_rpc.h"
#include "application/script/interface/game_session_handle.h"
#include "network_script_support.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Matches whole lines, so a logged line with extra text before or after the expected one does not
// count.
bool contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Bits of a body, least significant first, as the peer reads them.
struct Bits {
    // The bytes are copied first and the reader then points into that copy, which lets a temporary
    // vector be passed in. This depends on bytes being declared before reader, since members are
    // initialised in declaration order. Copying a Bits would leave the new reader pointing into
    // the old object's bytes.
    explicit Bits(const std::vector<u8> &b) : bytes(b), reader(bytes.data(), u32(bytes.size())) {}
    std::vector<u8> bytes;
    tarrowen::BitReader reader;
    u32 operator()(u32 n) { return reader.read_bits(n); }
};

// Builds a body by hand, so that a test can send bits which the script's own packing would refuse.
// The flush has to come before the size is taken, because a last partly filled byte may still be
// held by the writer.
std::vector<u8> body_of(const std::function<void(tarrowen::BitWriter &)> &write) {
    u8 buffer[1200];
    tarrowen::BitWriter w(buffer, sizeof(buffer));
    write(w);
    w.flush();
    return std::vector<u8>(buffer, buffer + w.size());
}

// Walks through three states in order: before any network was started, with one running, and after
// it was shut down. Each state has its own refusals, so the order of the blocks matters. The last
// snippet of the first block also switches explicit connections on, which the next block has to
// undo.
TEST_F(NetworkScriptTest, GuardsRefuseWhatTheNetworkDoesNotHaveYet) {
    expect_evals({
        {"return tarrowen.Network.peer_id()", "error: Network backend has not been set"},
        {"return tarrowen.Network.create_game_session()", "error: Network backend has not been set"},
        {"return tarrowen.Network.ping('2')", "error: Network must be initialized"},
        {"return tarrowen.Network.has_connection('2')", "error: Network must be initialized"},
        {"return tarrowen.Network.create_connection('2')",
         "error: create_connection() can only be called when explicit connections are used."},
        {"return tarrowen.Network.destroy_connection('2')",
         "error: destroy_connection() can only be called when explicit connections are used."},
        {"return tarrowen.Network.type_info('int4')", "error: Network config not loaded"},
        {"return tarrowen.RPC.hello",
         "error: [string \"return tarrowen.RPC.hello\"]:1: Network not initialized before RPC call hello"},
        {"return tarrowen.Network.update(0/0, {})", "error: Invalid float in get_float."},
        {"return tarrowen.Network.update(-math.huge, {})", "error: Invalid float in get_float."},
        {"tarrowen.Network.update(0.1, {}) tarrowen.Network.update_transmit() return 'ok'", "ok"},
        {"return tarrowen.Network.fatal_error()", "false"},
        {"return tarrowen.Network.default_network_address()", "0.0.0.0"},
        {"tarrowen.Network.set_explicit_connections() "
         "return tarrowen.Network.create_connection('2')",
         "error: Network must be initialized."},
    });
    // The address is printed from the highest byte down: 0x0A, 0x01, 0x02, 0x03 gives 10.1.2.3.
    options->network_address = 0x0A010203;
    EXPECT_EQ(eval("return tarrowen.Network.default_network_address()"), "10.1.2.3");

    start();
    // The flag set by the last snippet above is still on after start(), so it is cleared here to
    // reach the refusal again, this time with a running network.
    network().explicit_connections = 0;
    // Peer ids are parsed as hexadecimal text: 'zz' has no hex digits, and the other refused id
    // has 17 digits, one more than 64 bits can hold. '5' parses but has no connection, and the
    // queries answer that with zero, false or nil instead of an error.
    expect_evals({
        {"return tarrowen.Network.create_connection('2')",
         "error: create_connection() can only be called when explicit connections are used."},
        {"return tarrowen.Network.peer_id()", "1"},
        {"return tarrowen.Network.ping('zz')", "error: Invalid peer id `zz`"},
        {"return tarrowen.Network.ping('12345678901234567')", "error: Invalid peer id `12345678901234567`"},
        {"return tarrowen.Network.ping('5')", "0"},
        {"return tarrowen.Network.time_since_receive('5')", "0"},
        {"return tarrowen.Network.reliable_send_buffer_left('5')", "0"},
        {"return tarrowen.Network.is_used('5')", "false"},
        {"return tarrowen.Network.is_broken('5')", "false"},
        {"return tarrowen.Network.has_connection('5')", "nil"},
    });

    // Shutting the client down leaves the configuration loaded, but nobody to send as.
    shut_down();
    EXPECT_EQ(eval("return tarrowen.Network.peer_id()"), "error: Network backend has not been set");
    // The arguments are valid for hello, so the missing backend is what stops the call.
    EXPECT_EQ(eval("return tarrowen.RPC.hello('2', 1, 'a')"), "error: Network backend has not been set");
    EXPECT_EQ(eval("return tarrowen.Network.type_index('int4')"), "1");
}

// Explicit connections are switched on before start(), and the setting carries over into the
// running network. From then on the script creates connections itself, and creating a second one
// to the same peer is an error instead of returning the first.
TEST_F(NetworkScriptTest, ExplicitConnectionsAndSettingsReachTheManager) {
    EXPECT_EQ(run("tarrowen.Network.set_explicit_connections()"), "");
    start();
    ConnectionManager &m = *network().manager;
    EXPECT_EQ(eval("return tarrowen.Network.create_connection('3')"), std::to_string(m.endpoint_id(3)));
    EXPECT_EQ(eval("return tarrowen.Network.create_connection('3')"),
              "error: Cannot create connection to peer when one already exists.");
    // has_connection() gives the endpoint id and not a boolean, which is why it is compared with
    // the manager's own number.
    EXPECT_EQ(eval("return tarrowen.Network.has_connection('3')"), std::to_string(m.endpoint_id(3)));
    EXPECT_EQ(eval("return table.concat(tarrowen.Network.connections(), ',')"), "3");
    EXPECT_EQ(eval("return tarrowen.Network.destroy_connection('3')"),
              "error: Cannot destroy a used connection.");
    EXPECT_EQ(eval("return tarrowen.Network.destroy_connection('4')"),
              "error: Trying to destroy an endpoint that doesn't exist.");

    // The values are sums of powers of two, so they pass from Lua's doubles to floats without
    // rounding and can be compared exactly below.
    EXPECT_EQ(run("local N = tarrowen.Network "
                  "N.set_resend_time(0.5) N.set_max_transmit_rate(0.25) N.set_pong_timeout(9) "
                  "N.set_ping_send_time(2) N.set_ping_resend_time(0.75) N.limit_mtu(900)"),
              "");
    const ConnectionSettings &s = *m.settings();
    EXPECT_EQ(s.resend_time, 0.5f);
    EXPECT_EQ(s.max_transmit_rate, 0.25f);
    EXPECT_EQ(s.pong_timeout, 9.0f);
    EXPECT_EQ(s.ping_send_time, 2.0f);
    EXPECT_EQ(s.ping_resend_time, 0.75f);
    // No call above touches this timeout. It has to stay at 1, which shows that the setters did
    // not write into a neighbouring field.
    EXPECT_EQ(s.going_down_timeout, 1.0f);
    EXPECT_TRUE(contains(lines("Network"), "Setting artificial MTU limit to 900"));
    EXPECT_EQ(eval("return tarrowen.Network.set_resend_time(0/0)"), "error: Invalid float in get_float.");
}

// The numbers follow from the layout in the support header. Type indices are positions in its
// list, counted from 0, while the Lua arrays of arguments and fields count from 1. int4 starts at
// -8 and has 4 bits, so its maximum is -8 + 15 = 7. Values that a type or message does not have,
// such as the bits of a string or the priority of hello, read as nil.
TEST_F(NetworkScriptTest, ConfigurationQueriesDescribeTypesMessagesAndObjects) {
    start();
    expect_evals({
        {"return tarrowen.Network.type_index('nothing')", "nil"},
        {"return tarrowen.Network.type_info('nothing')", "error: Unknown network type \"nothing\""},
        {"local t = tarrowen.Network.type_info('int4') return t.type .. ' ' .. t.bits .. ' ' .. t.min .. ' ' "
         ".. t.max",
         "1 4 -8 7"},
        {"local t = tarrowen.Network.type_info('unit_float') return t.min .. ' ' .. t.max .. ' ' .. "
         "tostring(t.interpolated)",
         "0 1 false"},
        {"local t = tarrowen.Network.type_info('small_array') return t.element .. ' ' .. t.max_size", "1 4"},
        {"local t = tarrowen.Network.type_info('pure') return t.exp_bits", "6"},
        {"local t = tarrowen.Network.type_info('string') return tostring(t.bits) .. ' ' .. t.type", "nil 5"},
        {"return tarrowen.Network.type_index('string')", "3"},
        {"local m = tarrowen.Network.message_info('hello') "
         "return tostring(m.priority) .. ' ' .. tostring(m.reliable) .. ' ' .. #m.arguments .. ' ' .. "
         "m.arguments[2].type",
         "nil true 2 5"},
        {"local m = tarrowen.Network.message_info('fast') return m.priority .. ' ' .. tostring(m.reliable)",
         "2 false"},
        {"return tarrowen.Network.message_info('bound').session_bound", "true"},
        {"return tarrowen.Network.message_info('nothing')", "error: Unknown network message \"nothing\""},
        {"local o = tarrowen.Network.object_info('thing') "
         "return o.update_rate .. ' ' .. #o.fields .. ' ' .. o.fields[1].id .. ' ' .. o.fields[2].max",
         "10 2 64 1"},
        {"return tarrowen.Network.object_info('nothing')", "error: Unknown network object \"nothing\""},
    });
}

// The first argument is a type index of the layout, and the second result is the number of bits
// used. A string has a 9-bit length, is padded to a whole byte and then carries its characters:
// 'abc' takes 16 + 24 = 40 bits and '' takes 16. In 8 bits, 0.5 becomes 128 and returns as 128 /
// 255 = 0.5019608. A quaternion may return with all signs flipped, as that is the same rotation,
// so w goes in as -1 and comes out near 1. A tiny pure float collapses to zero but keeps its sign,
// which 1 / v makes visible.
TEST_F(NetworkScriptTest, PackUnpackGivesTheValueAsItArrivesAndItsBits) {
    start();
    expect_evals({
        {"return select(2, tarrowen.Network.pack_unpack(0, true))", "1"},
        {"return tostring(tarrowen.Network.pack_unpack(0, false))", "false"},
        {"local v, bits = tarrowen.Network.pack_unpack(3, 'abc') return v .. ' ' .. bits", "abc 40"},
        {"local v, bits = tarrowen.Network.pack_unpack(3, '') return '[' .. v .. '] ' .. bits", "[] 16"},
        {"local v, bits = tarrowen.Network.pack_unpack(2, 0.5) return string.format('%.7f %d', v, bits)",
         "0.5019608 8"},
        {"local v, bits = tarrowen.Network.pack_unpack(1, -8) return v .. ' ' .. bits", "-8 4"},
        {"return tarrowen.Network.pack_unpack(1, 8)",
         "error: Failed to pack parameter 1 (8) as integer [-8..7]"},
        {"return tarrowen.Network.pack_unpack(1, -9)",
         "error: Failed to pack parameter 1 (-9) as integer [-8..7]"},
        {"return tarrowen.Network.pack_unpack(7, -2147483648)", "-2147483648"},
        {"return tarrowen.Network.pack_unpack(2, 1.5)",
         "error: Failed to pack parameter 1 (1.5) as float [0..1]"},
        {"local v = tarrowen.Network.pack_unpack(5, {1, -2, 3}) return #v .. ' ' .. v[2]", "3 -2"},
        {"local _, bits = tarrowen.Network.pack_unpack(5, {}) return bits", "3"},
        {"return tarrowen.Network.pack_unpack(5, {1, 2, 3, 4, 5})",
         "error: Failed to pack parameter 1, too many elements 5 in array with max size 4"},
        {"return tarrowen.Network.pack_unpack(5, {1, 2, 8})",
         "error: Failed to pack parameter 1 (8) as integer [-8..7]"},
        {"return tarrowen.Network.pack_unpack(8, 'ffffffffffffffff')", "ffffffffffffffff"},
        {"return tarrowen.Network.pack_unpack(6, tarrowen.Vector3(1, 2, 300))",
         "error: Failed to pack parameter 1 (300) as float z in Vector3 [-100..100]"},
        {"return tarrowen.Network.pack_unpack(9, -1.5)", "-1.5"},
        {"return tarrowen.Network.pack_unpack(9, 1e-30)", "0"},
        {"return tostring(1 / tarrowen.Network.pack_unpack(9, -1e-30))", "-inf"},
        {"return tarrowen.Network.pack_unpack(9, 1e10)",
         "error: Failed to pack parameter 1 (10000000000) as float [-4295228928..4295228928]"},
        {"local v = tarrowen.Network.pack_unpack(4, tarrowen.Quaternion.from_elements(0, 0, 0, -1)) "
         "local x, y, z, w = tarrowen.Quaternion.to_elements(v) "
         "return math.max(math.abs(x), math.abs(y), math.abs(z)) < 0.001 and w > 0.999",
         "true"},
        {"return tarrowen.Network.pack_unpack(11, 'x')", "error: Unknown parameter type"},
        {"return tarrowen.Network.pack_unpack(99, 1)", "nil"},
    });
}

// The codec's bits as they go on the wire.
TEST_F(NetworkScriptTest, PackedValuesHaveTheirWireForm) {
    start();
    lua_State *L = env->L;
    const NetworkConfig &c = config.config;
    // Runs a chunk for its one result and packs that with the codec directly, without a message
    // around it. The old stack top is restored afterwards, so calls can follow one another without
    // leaving values behind.
    auto pack = [&](u32 type, const char *value) {
        const int top = lua_gettop(L);
        EXPECT_EQ(run_chunk(*env, (std::string("return ") + value).c_str(), 1), "");
        u8 buffer[64] = {};
        tarrowen::BitWriter w(buffer, sizeof(buffer));
        // The stack view starts one below the top, so parameter 0 is the value the chunk has just
        // left there.
        script_network::pack_parameter(LuaStack{L, u32(lua_gettop(L) - 1), 0}, 0, c, c.types[type], w);
        w.flush();
        lua_settop(L, top);
        return std::vector<u8>(buffer, buffer + w.size());
    };
    EXPECT_EQ(pack(2, "0.5"), std::vector<u8>{128});
    // Index 3, then the three small components at mid-range: (0 + 0.72) * 1023 / 1.44 + 0.5 = 512.
    Bits q(pack(4, "tarrowen.Quaternion.from_elements(0, 0, 0, -1)"));
    // The index takes 2 bits and each small component 10, which fills the 32 bits of the type.
    // Index 3 stands for w, the largest component, which is left out and has to be worked out
    // again by the reader.
    EXPECT_EQ(q(2), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q(10), 512u);
    // Elements are sent as their distance from the minimum: 7 - -8 = 15 and -8 - -8 = 0. The count
    // needs 3 bits because 0 to 4 are five possible values and 2 bits hold four.
    Bits a(pack(5, "{7, -8}"));
    EXPECT_EQ(a(3), 2u) << "max_size 4 needs 3 bits";
    EXPECT_EQ(a(4), 15u);
    EXPECT_EQ(a(4), 0u);
    // The text has 15 digits, so the value is read as if a zero stood in front. Its bytes go out
    // highest first, in the order the id is written.
    EXPECT_EQ(pack(8, "'102030405060708'"),
              (std::vector<u8>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
}

// Each refused call must fail before a partial body is queued, which the empty list of bodies
// confirms at the end. Parameter numbers in the packing errors do not count the receiver, but
// Lua's own argument numbers do: `every` is given eleven of its twelve values here, so the missing
// table is argument 13.
TEST_F(NetworkScriptTest, SendChecksEveryArgumentBeforeAnythingLeaves) {
    start();
    const std::string x500(500, 'x');
    expect_evals({
        {"return tarrowen.RPC.nothing",
         "error: [string \"return tarrowen.RPC.nothing\"]:1: Unknown rpc message nothing"},
        {"return tarrowen.RPC.hello(2, 1, 'a')", "error: RPC receiver must be a string"},
        {"return tarrowen.RPC.hello('g', 1, 'a')", "error: Invalid peer id `g`"},
        {"return tarrowen.RPC.hello('2', 8, 'a')",
         "error: Failed to pack parameter 1 (8) as integer [-8..7]"},
        {"return tarrowen.RPC.hello('2', -9, 'a')",
         "error: Failed to pack parameter 1 (-9) as integer [-8..7]"},
        {"return tarrowen.RPC.hello('2', 1, string.rep('x', 501))",
         "error: Failed to pack parameter 2, too many characters in string with max length 500"},
        {"return tarrowen.RPC.counted('2', {1, 2, 3, 4, 5})",
         "error: Failed to pack parameter 1, too many elements 5 in array with max size 4"},
        {"return tarrowen.RPC.bound('2', 1)",
         "error: Cannot send game session bound RPC without a game session"},
        {"return tarrowen.RPC.every('2', true, 1, 0.5, 'a', tarrowen.Quaternion.from_elements(0, 0, 0, 1), "
         "{}, tarrowen.Vector3(0, 0, 0), 5, "
         "'1', 1, tarrowen.Vector3(1, 1, 1))",
         "error: bad argument #13 to '?' (table expected, got no value)"},
        {"tarrowen.RPC.hello('1', 1, 'a') return 'sent'", "sent"},
    });
    // Sending to one's own peer id is no error for the script. The chunk returns normally and the
    // call leaves just this line in the log.
    EXPECT_TRUE(contains(lines("Network"), "Don't send RPC to yourself."));
    // Gives anything queued by the calls above three frames to reach peer 2. Without them the list
    // would be empty whether or not something had been sent.
    pump(3);
    EXPECT_TRUE(bodies.empty()) << "nothing was sent";

    // Three strings after a 3-bit index: 2 + 500, 2 + 500, 2 + n bytes. 1199 bytes pass (the
    // connection layer then decides whether one datagram carries them), 1200 do not.
    const std::string big = "tarrowen.RPC.big('2', '" + x500 + "', '" + x500 + "', string.rep('y', ";
    EXPECT_EQ(run(big + "194))"), "");
    EXPECT_TRUE(contains(lines("Network"), "RPC message to 2 overflows"));
    // The overflow line of the first call would otherwise still be found after the second and hide
    // its result.
    log.writes.clear();
    EXPECT_EQ(run(big + "193))"), "");
    EXPECT_FALSE(contains(lines("Network"), "RPC message to 2 overflows"));
}

// Follows messages out to peer 2 and back in again. Peer 2 returns the very bytes it received, so
// the packing and the unpacking of the script side are checked against each other as well as
// against the expected bits.
TEST_F(NetworkScriptTest, AnRpcTravelsIndexFirstAndReachesTheCallbackWithItsSender) {
    start();
    EXPECT_EQ(run("tarrowen.RPC.hello('2', -3, 'hi')"), "");
    EXPECT_EQ(run("tarrowen.RPC.fast('2', 1)"), "");
    pump(3);
    ASSERT_EQ(bodies.size(), 2u);
    Bits b(bodies[0]);
    EXPECT_EQ(b(config.config.message_id_bits), message_index("hello"));
    EXPECT_EQ(b(4), 5u) << "-3 - -8";
    // The length of 'hi'. With 3 bits of index, 4 of integer and 9 of length, exactly 16 bits are
    // used, so the characters begin at byte 2 and the body is 4 bytes long.
    EXPECT_EQ(b(9), 2u);
    b.reader.align();
    EXPECT_EQ(std::string(b.reader.current, b.reader.current + 2), "hi");
    EXPECT_EQ(bodies[0].size(), 4u);
    // An unreliable message goes reliably too without a session.
    EXPECT_EQ(Bits(bodies[1])(config.config.message_id_bits), message_index("fast"));

    // Peer 2 sends the body back: the receiver's method gets self, the sender and the values.
    EXPECT_EQ(run("receiver = {} "
                  "function receiver:hello(sender, n, s) got = (self == receiver and 'self ' or '') .. "
                  "sender .. ' ' "
                  ".. n .. ' ' .. s end"),
              "");
    // The receiver's method is defined before the body is sent, since a message without a method
    // would just be skipped.
    send_from_peer(bodies[0]);
    pump(3);
    EXPECT_EQ(eval("return got"), "self 2 -3 hi");

    // Every type in one message, through the script on both ends of the wire.
    bodies.clear();
    EXPECT_EQ(run("tarrowen.RPC.every('2', true, 7, 1, 'text', tarrowen.Quaternion.from_elements(0, 0, 0, "
                  "1), {1, 2}, tarrowen.Vector3(50, 0, -50), "
                  "-1, 'abcdef0123456789', 0.25, tarrowen.Vector3(2, 4, 8), {0, 0.5, 1})"),
              "");
    pump(3);
    ASSERT_EQ(bodies.size(), 1u);
    // The callback turns its values into text on arrival, so that one comparison covers the twelve
    // of them. Two differ from what was sent because of rounding. In 16 bits over -100 to 100, 50
    // becomes step 49151 of 65535, which reads as 49.9992. The 0.5 in the array becomes 128 / 255.
    EXPECT_EQ(
        run("function receiver:every(sender, ...) "
            "local v = {...} every = string.format('%s %d %g %s %.2f %d %g %d %s %g %g %s', tostring(v[1]), "
            "v[2], v[3], v[4], select(4, tarrowen.Quaternion.to_elements(v[5])), #v[6], v[7].x, v[8], v[9], "
            "v[10], v[11].z, table.concat(v[12], '|')) "
            "end"),
        "");
    send_from_peer(bodies[0]);
    pump(3);
    EXPECT_EQ(eval("return every"),
              "true 7 1 text 1.00 2 49.9992 -1 abcdef0123456789 0.25 8 0|0.50196081399918|1");
}

// Separates two kinds of trouble. A missing method or an error inside a callback is the receiving
// script's own matter and leaves the connection intact, while a body that cannot be read marks the
// connection to its sender as broken. In both cases the update returns without an error, which
// pump() checks on every frame.
TEST_F(NetworkScriptTest, ReceivedTroubleIsLoggedAndNeverRaisesInTheUpdate) {
    start();
    const u32 bits = config.config.message_id_bits;
    EXPECT_EQ(
        run("receiver = {calls = 0} function receiver:hello(sender, n, s) self.calls = self.calls + 1 end "
            "function receiver:fast(sender, v) error('fails inside') end"),
        "");
    // A missing method is skipped, and the next message still arrives.
    send_from_peer(body_of([&](tarrowen::BitWriter &w) {
        w.write_bits(message_index("counted"), bits);
        w.write_bits(1, 3);
        w.write_bits(0, 4);
    }));
    // A readable message whose callback raises an error. It is sent before hello, so the call
    // counted below also shows that the error did not stop later messages.
    send_from_peer(body_of(
        [&](tarrowen::BitWriter &w) { w.write_bits(message_index("fast"), bits), w.write_bits(9, 8); }));
    // Zero in the integer field stands for -8 and the zero length for an empty string, which makes
    // this a complete hello.
    send_from_peer(body_of([&](tarrowen::BitWriter &w) {
        w.write_bits(message_index("hello"), bits);
        w.write_bits(0, 4);
        w.write_bits(0, 9);
    }));
    pump(3);
    // Both messages ahead of hello failed in their own way, and hello was still delivered exactly
    // once.
    EXPECT_EQ(eval("return receiver.calls"), "1");
    std::vector<std::string> logged = lines("Network");
    EXPECT_TRUE(contains(logged, "Missing RPC callback function \"counted\"."))
        << ::testing::PrintToString(logged);
    EXPECT_FALSE(network().manager->is_broken(2));

    // Bodies that fail at different points of reading. The first promises five characters and
    // brings one. The second ends after 7 bits, where 9 bits of length should follow. The third
    // has its five elements in full, so the count above 4 is the sole reason to refuse it. The
    // last uses index 7, which fits into 3 bits, but the seven messages end at index 6.
    struct Broken {
        const char *what;
        std::vector<u8> body;
    } broken[] = {
        {"string longer than the bytes", body_of([&](tarrowen::BitWriter &w) {
             w.write_bits(message_index("hello"), bits);
             w.write_bits(0, 4);
             w.write_bits(5, 9);
             w.write_bits(0x41, 8);
         })},
        {"cut short", body_of([&](tarrowen::BitWriter &w) {
             w.write_bits(message_index("hello"), bits);
             w.write_bits(0, 4);
         })},
        {"array count above max_size", body_of([&](tarrowen::BitWriter &w) {
             w.write_bits(message_index("counted"), bits);
             w.write_bits(5, 3);
             for (int i = 0; i < 5; ++i)
                 w.write_bits(0, 4);
         })},
        {"index past the messages", body_of([&](tarrowen::BitWriter &w) { w.write_bits(7, bits); })},
    };
    for (const Broken &b : broken) {
        // A connection that was marked broken stays out of use, so each body gets a fresh pair of
        // networks. The log is cleared as well, as the line from the previous body has the same
        // text.
        shut_down();
        start();
        log.writes.clear();
        send_from_peer(b.body);
        pump(6);
        EXPECT_TRUE(contains(lines("Network"), "Broken RPC sent from peer 2")) << b.what;
        EXPECT_TRUE(network().manager->is_broken(2)) << b.what;
    }
}

TEST_F(NetworkScriptTest, SessionBoundMessagesCarryTheSessionIdAndOthersAreSkipped) {
    start();
    EXPECT_EQ(run("session = tarrowen.Network.create_game_session()"), "");
    GameSession *session = network().session;
    ASSERT_NE(session, nullptr);
    // Having a session is not enough. Its receiver has to be a member too, and nobody has joined
    // at this point.
    EXPECT_EQ(eval("return tarrowen.RPC.bound('2', 1)"),
              "error: Cannot send game session bound RPC before the peer is in the game session.");

    // Peer 2 hosts and adds peer 1. The frames pumped next let the join messages go back and
    // forth, and both sides have to agree on the session id before a bound message can be sent.
    GameSession *host = peer->create_game_session();
    host->make_game_session_host();
    host->add_peer(1);
    pump(10);
    ASSERT_EQ(session->game_session_id(), host->game_session_id());
    ASSERT_TRUE(session->in_session());
    bodies.clear();
    EXPECT_EQ(run("tarrowen.RPC.bound('2', 6)"), "");
    pump(3);
    ASSERT_EQ(bodies.size(), 1u);
    Bits b(bodies[0]);
    EXPECT_EQ(b(config.config.message_id_bits), message_index("bound"));
    // A bound message carries its 16-bit session id between the index and the arguments. The value
    // follows as 6 - -8 = 14.
    EXPECT_EQ(b(16), host->game_session_id());
    EXPECT_EQ(b(4), 14u);

    EXPECT_EQ(run("receiver = {} function receiver:bound(sender, n) bound = (bound or '') .. n end"), "");
    // Writes a bound message with a session id of the caller's choice. The value is shifted by 8
    // to match the integer's minimum of -8, so it has to lie between -8 and 7.
    auto bound = [&](u32 id, u32 value) {
        return body_of([&](tarrowen::BitWriter &w) {
            w.write_bits(message_index("bound"), config.config.message_id_bits);
            w.write_bits(id, 16);
            w.write_bits(value + 8, 4);
        });
    };
    // The mask keeps the neighbouring id inside 16 bits: after 0xFFFF comes 0.
    const u32 other = (host->game_session_id() + 1) & 0xFFFF;
    // The wrong id goes first and the right one second. The callback appends its values, so a
    // result of "2" shows both that the first was skipped and that it did not hold up the second.
    for (const std::vector<u8> &body : {bound(other, 1), bound(host->game_session_id(), 2)})
        host->send_message(1, body.data(), u32(body.size()), true, 1);
    pump(3);
    EXPECT_EQ(eval("return bound"), "2");
    char ignored[128];
    snprintf(ignored, sizeof(ignored),
             "Ignoring message `bound` from wrong session %x or from non-session peer 2", other);
    EXPECT_TRUE(contains(lines("Network"), ignored));
}

// A second session replaces the first, which leaves the manager; handles of the first read as null.
TEST_F(NetworkScriptTest, ANewSessionShutsTheOldOneDownAndStalesItsHandles) {
    start();
    lua_State *L = env->L;
    EXPECT_EQ(run("first = tarrowen.Network.create_game_session() again = tarrowen.Network.game_session()"),
              "");
    EXPECT_EQ(run("second = tarrowen.Network.create_game_session()"), "");
    ASSERT_NE(network().session, nullptr);
    // Both `first` and `again` were taken from the session that was replaced, so they have to read
    // as null together. A handle that still gave a pointer would lead into a session the manager
    // no longer has.
    for (const char *handle : {"first", "again", "second"}) {
        lua_getglobal(L, handle);
        const GameSession *s = game_session_of_handle(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(s, std::string(handle) == "second" ? network().session : nullptr) << handle;
    }
    EXPECT_EQ(run("tarrowen.Network.shutdown_game_session()"), "");
    EXPECT_EQ(eval("return tarrowen.Network.game_session()"), "nil");
    // The handle is still an ordinary Lua value after the shutdown. It just no longer leads to a
    // session.
    lua_getglobal(L, "second");
    EXPECT_EQ(game_session_of_handle(L, -1), nullptr);
    lua_pop(L, 1);
}

} // namespace
