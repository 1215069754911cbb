/*
 * Carries calls between Lua scripts on different peers. Reading a field of `RPC` looks up a
 * message record by name and yields a closure over it; calling that closure packs the arguments
 * into a stack buffer and sends them through the game session, or directly through the connection
 * manager when there is none. On arrival, receive_rpc reads the same fields in the same order,
 * turns them back into Lua values and calls the method of that name on the callback object. Both
 * directions are driven by the loaded NetworkConfig, so peers must agree on its message order and
 * field types.
 */
#include "application/script/if_rpc.h"

#include "application/application/application.h"
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/network.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <bit>
#include <cstdio>
#include <lua.hpp>

namespace tarrowen {

namespace script_network {

// Asks for the application on each call and caches nothing. Callers also test `config`, which can
// be null while the network object exists.
Network *network() {
    Application *application = script_interface_application::application();
    return application ? application->network : nullptr;
}

namespace {

const char *const CHANNEL = "Network";
// Nine bits count up to 511, enough for MAX_STRING_LENGTH (500). Packing and unpacking share this
// width, so a limit above 511 needs a wider field on both sides.
const u32 STRING_LENGTH_BITS = 9;
const u32 SESSION_ID_BITS = 16;

// The largest magnitude a PURE type carries: the top exponent its field can hold, with the low
// mantissa bits that it keeps set.
float pure_limit(const NetworkTypeDef &type) {
    const u32 k = type.exp_bits();
    const u32 m = type.bits - k - 1;
    // Builds the limit as raw IEEE 754 bits, where the exponent bias is 127. With 5 exponent bits
    // the biased exponent is 127 + 16 = 143, a magnitude of about 2^16. From 8 bits on it stops at
    // 254, because 255 encodes infinity and NaN.
    const u32 biased = k >= 8 ? 254 : 127 + (1u << (k - 1));
    return std::bit_cast<float>((biased << 23) | ((1u << m) - 1));
}

// Both bounds are inclusive. luaL_error does not return, so a caller that gets past this call may
// go on to write the value.
void check_float(lua_State *L, float v, float min, float max, u32 number, const char *what) {
    if (v < min || v > max)
        luaL_error(L, "Failed to pack parameter %d (%f) as float%s [%f..%f]", int(number), double(v), what,
                   double(min), double(max));
}

const char *const VECTOR3_COMPONENTS[3] = {" x in Vector3", " y in Vector3", " z in Vector3"};
const char *const VECTOR3PURE_COMPONENTS[3] = {" x in Vector3Pure", " y in Vector3Pure", " z in Vector3Pure"};

// Returns null so that a caller can log and report the broken message in one return statement.
const u8 *broken_rpc(PeerId sender) {
    logging::log(LOG_WARNING, CHANNEL,
                 temp_printf("Broken RPC sent from peer %llx", (unsigned long long)sender));
    return nullptr;
}

// Steps over a message that is not delivered: the position after it, or null when it is broken.
const u8 *skip_arguments(const NetworkConfig &config, const NetworkMessageDef &message, BitReader &reader,
                         PeerId sender) {
    // Field widths come from the configuration, so the arguments can be passed over without
    // creating Lua values. The position must still advance: null would report an intact message as
    // broken.
    if (!skip_fields(config, message.arguments, message.argument_count, reader)) return broken_rpc(sender);
    return reader.current;
}

// Stack: object, name. Any lookup, metamethods included, under a protected call.
int read_field(lua_State *L) {
    lua_gettable(L, 1);
    return 1;
}

// Pushes the callback object's method of that name; false, with nothing pushed, when there is
// none or reading it failed.
bool push_method(lua_State *L, int reference, const char *name) {
    // The object may have an `__index` metamethod that raises, so the read runs as its own C
    // function under lua_pcall. The error value or the nil is popped before false is returned,
    // which leaves the stack as it was.
    lua_pushcfunction(L, read_field);
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    lua_pushstring(L, name);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("Reading RPC callback \"%s\" failed: %s", name,
                                 lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
        lua_pop(L, 1);
        return false;
    }
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    logging::log(LOG_WARNING, CHANNEL, temp_printf("Missing RPC callback function \"%s\".", name));
    return false;
}

// Binary search over the half-open range [low, high), so `config.messages` must be sorted by
// ascending `name_id`. With 5 records the first probe is index 2; a smaller id there moves `low`
// to 3. An empty list gives null at once.
const NetworkMessageDef *find_message(const NetworkConfig &config, u32 id) {
    u32 low = 0, high = config.messages.size();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        const u32 m = config.messages[middle].name_id;
        if (m == id) return &config.messages[middle];
        if (m < id)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

// The `__index` of the metatable of `RPC`: a new send function per read.
int lookup_message(lua_State *L) {
    const char *name = luaL_checklstring(L, 2, nullptr);
    Network *n = network();
    if (!n || !n->config) return luaL_error(L, "Network not initialized before RPC call %s", name);
    const NetworkMessageDef *message = find_message(*n->config, IdString32(name).id());
    if (!message) return luaL_error(L, "Unknown rpc message %s", name);
    // The closure holds a bare pointer into the configuration's message array and does not keep
    // that array alive, which is why send_rpc checks the pointer again on each call.
    lua_pushlightuserdata(L, const_cast<NetworkMessageDef *>(message));
    lua_pushcclosure(L, send_rpc, 1);
    return 1;
}

} // namespace

// Reads the Lua value without popping it and appends its bits to `writer`. Running out of buffer
// is not reported here: send_rpc tests the writer once after the last parameter. unpack_parameter
// must mirror each case, including field widths and alignment.
void pack_parameter(LuaStack stack, u32 parameter, const NetworkConfig &config, const NetworkTypeDef &type,
                    BitWriter &writer) {
    lua_State *L = stack.L;
    const int at = stack.slot(1);
    const u32 number = parameter + 1;
    switch (type.type) {
    case BOOL:
        luaL_checktype(L, at, LUA_TBOOLEAN);
        writer.write_bits(lua_toboolean(L, at) ? 1 : 0, 1);
        return;
    case INT: {
        const i32 v = i32(luaL_checkinteger(L, at));
        const i32 min = type.int_min();
        // One unsigned comparison covers both ends of the range. With 8 bits and a minimum of -10,
        // 245 becomes 255 and fits, 246 becomes 256 and fails, and -11 wraps to a huge number and
        // fails too. A 32-bit field skips the test, since shifting a u32 by 32 is undefined.
        if (type.bits < 32 && u32(v) - u32(min) >= (1u << type.bits))
            luaL_error(L, "Failed to pack parameter %d (%d) as integer [%d..%d]", int(number), int(v),
                       int(min), int(u32(min) + (1u << type.bits) - 1));
        writer.write_bits(u32(v) - u32(min), type.bits);
        return;
    }
    case FLOAT: {
        const float v = stack.get_float(1);
        check_float(L, v, type.min(), type.max(), number, "");
        writer.write_quantized_float(v, type.min(), type.max(), type.bits);
        return;
    }
    case VECTOR3: {
        const float *v = &stack.get_vector3(1)->x;
        // All three components are checked before the first one is written.
        for (u32 i = 0; i < 3; ++i)
            check_float(L, v[i], type.min(), type.max(), number, VECTOR3_COMPONENTS[i]);
        for (u32 i = 0; i < 3; ++i)
            writer.write_quantized_float(v[i], type.min(), type.max(), type.bits);
        return;
    }
    case PURE: {
        const float v = stack.get_float(1);
        const float limit = pure_limit(type);
        check_float(L, v, -limit, limit, number, "");
        writer.write_pure_float(v, type.bits, type.exp_bits());
        return;
    }
    case VECTOR3PURE: {
        const float *v = &stack.get_vector3(1)->x;
        const float limit = pure_limit(type);
        for (u32 i = 0; i < 3; ++i)
            check_float(L, v[i], -limit, limit, number, VECTOR3PURE_COMPONENTS[i]);
        for (u32 i = 0; i < 3; ++i)
            writer.write_pure_float(v[i], type.bits, type.exp_bits());
        return;
    }
    case QUATERNION:
        writer.write_quaternion(&stack.get_vector4(1)->x, type.bits);
        return;
    case STRING: {
        size_t length;
        const char *text = luaL_checklstring(L, at, &length);
        if (length > MAX_STRING_LENGTH)
            luaL_error(L, "Failed to pack parameter %d, too many characters in string with max length %d",
                       int(number), int(MAX_STRING_LENGTH));
        writer.write_bits(u32(length), STRING_LENGTH_BITS);
        // The text is copied as whole bytes, so the partly filled bits of the length go out first;
        // the reader calls align() at the same point.
        writer.flush();
        writer.write_bytes(text, u32(length));
        return;
    }
    case UINT64: {
        const PeerId value = get_peer_id(L, at);
        writer.flush();
        writer.write_u64(value);
        return;
    }
    case ARRAY: {
        const NetworkTypeDef &element = config.types[type.element()];
        const u32 max_size = u32(type.max_size());
        luaL_checktype(L, at, LUA_TTABLE);
        // Length and elements are read raw, so metamethods of the table play no part.
        const u32 n = u32(lua_objlen(L, at));
        if (n > max_size)
            luaL_error(L, "Failed to pack parameter %d, too many elements %d in array with max size %d",
                       int(number), int(n), int(max_size));
        writer.write_bits(n, bit_length(max_size));
        // Each nesting level keeps one element on the Lua stack while it is packed, so deep arrays
        // could outgrow the slots a C function is given by default.
        luaL_checkstack(L, 2, "nested arrays");
        for (u32 i = 1; i <= n; ++i) {
            lua_rawgeti(L, at, int(i));
            // The element was just pushed, and a base of top - 1 makes slot(1) refer to it.
            // `parameter` is passed on unchanged, so an error inside an array names the argument
            // the script passed.
            pack_parameter(LuaStack{L, u32(lua_gettop(L) - 1), 0}, parameter, config, element, writer);
            lua_pop(L, 1);
        }
        return;
    }
    default:
        luaL_error(L, "Unknown parameter type");
    }
}

// Leaves one new value on the stack when it succeeds. Scalars and vectors are pushed before the
// reader's failure flag is tested, and a failed array leaves its unfinished table behind, so after
// false the stack height is unspecified.
bool unpack_parameter(LuaStack stack, const NetworkConfig &config, const NetworkTypeDef &type,
                      BitReader &reader) {
    lua_State *L = stack.L;
    float v[4];
    switch (type.type) {
    case BOOL:
        lua_pushboolean(L, int(reader.read_bits(1)));
        break;
    case INT:
        // Undoes the offset of pack_parameter in unsigned arithmetic, where wrapping is defined: 5
        // with a minimum of -10 gives -5.
        lua_pushinteger(L, lua_Integer(i32(reader.read_bits(type.bits) + u32(type.int_min()))));
        break;
    case FLOAT:
        lua_pushnumber(L, reader.read_quantized_float(type.min(), type.max(), type.bits));
        break;
    case VECTOR3:
        for (u32 i = 0; i < 3; ++i)
            v[i] = reader.read_quantized_float(type.min(), type.max(), type.bits);
        stack.push_vector3({v[0], v[1], v[2]});
        break;
    case PURE:
        lua_pushnumber(L, reader.read_pure_float(type.bits, type.exp_bits()));
        break;
    case VECTOR3PURE:
        for (u32 i = 0; i < 3; ++i)
            v[i] = reader.read_pure_float(type.bits, type.exp_bits());
        stack.push_vector3({v[0], v[1], v[2]});
        break;
    case QUATERNION:
        reader.read_quaternion(v, type.bits);
        stack.push_vector4({v[0], v[1], v[2], v[3]});
        break;
    case STRING: {
        const u32 length = reader.read_bits(STRING_LENGTH_BITS);
        reader.align();
        // The length comes from the sender, so it is compared with the bytes left before Lua
        // copies that many from the buffer.
        if (reader.failed() || reader.remaining() < length) return false;
        lua_pushlstring(L, reinterpret_cast<const char *>(reader.current), length);
        reader.current += length;
        break;
    }
    case UINT64: {
        u64 value;
        reader.read_u64(&value);
        if (reader.failed()) return false;
        push_peer_id(L, value);
        break;
    }
    case ARRAY: {
        const u32 count = reader.read_bits(bit_length(u32(type.max_size())));
        // The count is checked before it sizes the table, so a broken message cannot ask for a
        // huge allocation. lua_checkstack reports a lack of room as false, whereas luaL_checkstack
        // would raise an error.
        if (reader.failed() || count > u32(type.max_size()) || !lua_checkstack(L, 2)) return false;
        const NetworkTypeDef &element = config.types[type.element()];
        lua_createtable(L, int(count), 0);
        for (u32 i = 1; i <= count; ++i) {
            if (!unpack_parameter(stack, config, element, reader)) return false;
            lua_rawseti(L, -2, int(i));
        }
        break;
    }
    default:
        return false;
    }
    return !reader.failed();
}

int send_rpc(lua_State *L) {
    luaL_checktype(L, lua_upvalueindex(1), LUA_TLIGHTUSERDATA);
    const auto *message = static_cast<const NetworkMessageDef *>(lua_touserdata(L, lua_upvalueindex(1)));
    Network *n = network();
    if (!n || !n->config) return luaL_error(L, "Network not initialized before RPC call");
    const NetworkConfig &config = *n->config;
    // A send function kept across a change of configuration names a record that is gone.
    if ((uintptr_t(message) & 3) || message < config.messages.begin() || message >= config.messages.end())
        return script_type_error(L, lua_upvalueindex(1), "Message");
    // Lua would convert a number to text, and 10 would then be read as hexadecimal 16, so only
    // real strings are accepted.
    if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "RPC receiver must be a string");
    const PeerId receiver = get_peer_id(L, 1);
    if (!n->backend || !n->manager) return luaL_error(L, "Network backend has not been set");
    if (receiver == n->backend->peer_id()) {
        logging::log(LOG_WARNING, CHANNEL, "Don't send RPC to yourself.");
        return 0;
    }

    // Byte 0 stays free for the message type of the direct path.
    u8 buffer[1 + MESSAGE_BUFFER_SIZE];
    BitWriter writer(buffer + 1, MESSAGE_BUFFER_SIZE);
    // The message travels as its index in the configuration, not as its name.
    writer.write_bits(u32(message - config.messages.begin()), config.message_id_bits);
    GameSession *session = n->session;
    if (message->session_bound) {
        if (!session) return luaL_error(L, "Cannot send game session bound RPC without a game session");
        // A session id of 0 means that this peer has not joined yet.
        if (session->game_session_id() == 0)
            return luaL_error(L,
                              "Cannot send game session bound RPC before the peer is in the game session.");
        writer.write_bits(session->game_session_id(), SESSION_ID_BITS);
    }
    // Argument 0 of the message is at stack index 2, after the receiver: a base of i + 1 makes
    // slot(1) index i + 2. Extra arguments are ignored.
    for (u32 i = 0; i < message->argument_count; ++i)
        pack_parameter(LuaStack{L, i + 1, 0}, i, config, config.types[message->arguments[i]], writer);
    writer.flush();
    // The payload may take up to 1199 bytes, so that with the type byte in front it stays within
    // 1200. An oversized message is logged and dropped without a Lua error.
    if (writer.failed() || writer.size() > MESSAGE_BUFFER_SIZE - 1) {
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("RPC message to %llx overflows", (unsigned long long)receiver));
        return 0;
    }
    // An existing session carries unbound messages as well, and it is given the payload without
    // the free byte in front.
    if (session) {
        session->send_message(receiver, buffer + 1, writer.size(), message->reliable, message->priority);
        return 0;
    }
    // Without a session every message travels reliably.
    buffer[0] = GAME_SESSION_MESSAGE;
    n->manager->send_reliable(receiver, buffer, writer.size() + 1);
    return 0;
}

const u8 *receive_rpc(void *context, PeerId sender, const u8 *body, u32 left) {
    const RpcDispatch &dispatch = *static_cast<const RpcDispatch *>(context);
    lua_State *L = dispatch.L;
    const Network *n = dispatch.network;
    if (!n->config) return broken_rpc(sender);
    const NetworkConfig &config = *n->config;
    BitReader reader(body, left);
    // The index is checked against the message count because its bit field may be able to hold
    // larger values.
    const u32 index = reader.read_bits(config.message_id_bits);
    if (reader.failed() || index >= config.messages.size()) return broken_rpc(sender);
    const NetworkMessageDef &message = config.messages[index];
    if (message.session_bound) {
        const u32 id = reader.read_bits(SESSION_ID_BITS);
        if (reader.failed()) return broken_rpc(sender);
        const GameSession *session = n->session;
        if (!session || id != session->game_session_id() || !session->in_session(sender)) {
            logging::log(
                LOG_INFO, CHANNEL,
                temp_printf("Ignoring message `%s` from wrong session %x or from non-session peer %llx",
                            message.name, id, (unsigned long long)sender));
            // A message from another session is well-formed, so it is skipped and the position
            // after it is returned.
            return skip_arguments(config, message, reader, sender);
        }
    }

    const int top = lua_gettop(L);
    // Makes room for the method, the callback object, the sender and the arguments, with some
    // spare slots for temporary values.
    if (!lua_checkstack(L, int(message.argument_count) + 8)) return broken_rpc(sender);
    if (!push_method(L, dispatch.reference, message.name))
        return skip_arguments(config, message, reader, sender);
    // The callback object goes first, as the method's `self`, then the sender's id. These two are
    // the + 2 in the argument count of the call below.
    lua_rawgeti(L, LUA_REGISTRYINDEX, dispatch.reference);
    push_peer_id(L, sender);
    const LuaStack stack{L, 0, 0};
    for (u32 i = 0; i < message.argument_count; ++i) {
        if (!unpack_parameter(stack, config, config.types[message.arguments[i]], reader)) {
            lua_settop(L, top);
            return broken_rpc(sender);
        }
    }
    {
        ErrorContextScope scope("RPC", message.name);
        LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, int(message.argument_count) + 2,
                                            0);
    }
    // Restores the height found on entry, whatever the call left behind.
    lua_settop(L, top);
    return reader.current;
}

void install_rpc_table(LuaEnvironment &env) {
    lua_State *L = env.L;
    // Leaves the module table and its metatable on the stack, hence the two values popped at the
    // end. Lua consults `__index` just for keys that the `RPC` table itself lacks.
    push_module_metatable(env, "RPC");
    lua_pushcfunction(L, lookup_message);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 2);
}

// Sixteen hexadecimal digits fill the 64 bits, so longer text is refused even when it starts with
// zeros. A `0x` prefix fails at the `x`.
PeerId get_peer_id(lua_State *L, int index) {
    size_t length;
    const char *text = luaL_checklstring(L, index, &length);
    PeerId value = 0;
    bool valid = length > 0 && length <= 16;
    for (size_t i = 0; valid && i < length; ++i) {
        const char c = text[i];
        const u32 digit = c >= '0' && c <= '9'   ? u32(c - '0')
                          : c >= 'a' && c <= 'f' ? u32(c - 'a' + 10)
                          : c >= 'A' && c <= 'F' ? u32(c - 'A' + 10)
                                                 : 16;
        valid = digit < 16;
        // Each digit shifts the value by four bits: "1aF" goes 1, 26, 431. A bad character stores
        // 16 as its digit, but the loop then stops and the value is discarded.
        value = (value << 4) | digit;
    }
    if (!valid) luaL_error(L, "Invalid peer id `%s`", text);
    return value;
}

void push_peer_id(lua_State *L, PeerId peer) {
    // Sixteen digits and the terminating zero. The text is lower case without leading zeros, so
    // equal ids give equal Lua strings.
    char text[17];
    snprintf(text, sizeof(text), "%llx", (unsigned long long)peer);
    lua_pushstring(L, text);
}

void push_peer_list(lua_State *L, const PeerId *peers, u32 n) {
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        push_peer_id(L, peers[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

} // namespace script_network

} // namespace tarrowen
