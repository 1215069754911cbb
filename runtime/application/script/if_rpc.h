#pragma once

#include "application/network/transport.h"
#include "application/script/lua_stack.h"

struct lua_State;

namespace tarrowen {

class LuaEnvironment;
class Network;
struct BitReader;
struct BitWriter;
struct NetworkConfig;
struct NetworkTypeDef;

// The script side of remote procedure calls: the `RPC` table, the codec between Lua values and
// network field types, the send functions and the dispatch of received calls to the script.
namespace script_network {

// The registered application's network object; null without one.
Network *network();

enum : u32 { MESSAGE_BUFFER_SIZE = 1200, MAX_STRING_LENGTH = 500 };

// Packs the value at `stack.slot(1)` as `parameter` (0-based; messages name it 1-based). Values
// that do not fit the type raise Lua errors.
void pack_parameter(LuaStack stack, u32 parameter, const NetworkConfig &config, const NetworkTypeDef &type,
                    BitWriter &writer);
// Reads one value and pushes it; false when the bytes run out or a count is out of range (the
// caller then restores its stack top).
bool unpack_parameter(LuaStack stack, const NetworkConfig &config, const NetworkTypeDef &type,
                      BitReader &reader);

// The send function that a field read on `RPC` makes; its upvalue is the message record.
int send_rpc(lua_State *L);

// What the network layer calls once per received RPC: `context` is an RpcDispatch. Script errors
// and broken messages never raise here: they are logged, and a broken message gives null.
struct RpcDispatch {
    lua_State *L;
    int reference; // the callback object
    const Network *network;
};
const u8 *receive_rpc(void *context, PeerId sender, const u8 *body, u32 left);

// Makes `RPC` look its fields up as messages of the loaded configuration.
void install_rpc_table(LuaEnvironment &env);

// Peer ids travel as "%llx" text. Reading raises "Invalid peer id `%s`" for text that is not
// hexadecimal.
PeerId get_peer_id(lua_State *L, int index);
void push_peer_id(lua_State *L, PeerId peer);
// A new table of the ids at 1..n.
void push_peer_list(lua_State *L, const PeerId *peers, u32 n);

} // namespace script_network

} // namespace tarrowen
