// An RPC of INT, FLOAT, VECTOR3 and STRING sent from a LuaJIT loop through the `RPC` table's send
// function (message lookup once, argument checks, the script codec), beside a raw lua_CFunction
// that reads the same arguments unchecked, packs them with the session codec and hands them to the
// same connection manager. Both run over the in-memory network; between timed runs the queued
// messages travel to peer 2 and are acknowledged, untimed.
#include "bench_ratio.h"

#include "../tests/support/network/sim_network.h"
#include "../tests/support/network/test_clock.h"
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/network/connection_manager.h"
#include "application/network/game_session_common.h"
#include "application/network/network.h"
#include "application/script/if_vector3.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "game_data/network_config_writer.h"

#include <cstring>
#include <lua.hpp>

using namespace tarrowen;

namespace {

enum { CALLS_PER_RUN = 100 };

struct NullLog : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
};

class Backend : public NetworkBackend {
public:
    explicit Backend(Transport &t) : t(t) {}
    Transport &transport() override { return t; }
    PeerId peer_id() override { return 1; }
    PeerId invalid_peer_id() override { return ~PeerId(0); }
    void update(float, const MessageHandler &, const ObjectEventHandler &) override {}
    bool fatal_error() override { return false; }
    void add_peers_in_use(PeerSet &peers) override { peers.push_back(2); }
    Transport &t;
};

game_data::ConfigLayout layout() {
    game_data::ConfigLayout l;
    l.send_buffer = l.receive_buffer = 1 << 20;
    l.types = {game_data::int_type(-1000, 11), game_data::float_type(FLOAT, -5, 5, 12),
               game_data::float_type(VECTOR3, -100, 100, 16), game_data::plain_type(STRING)};
    l.messages = {{"state", {0, 1, 2, 3}}};
    l.messages[0].name_id = IdString32("state").id();
    return l;
}

const NetworkConfig *raw_config;

// RPCs are stepped over; connection sections (pings, pongs) go back to the manager.
void on_stream(void *manager, PeerId peer, u32, const u8 *data, u32 size, float) {
    BitReader r(data, size);
    while (r.remaining() && !r.failed()) {
        const u32 kind = r.read_bits(8);
        if (kind == GAME_SESSION_MESSAGE) {
            const NetworkMessageDef &m = raw_config->messages[read_message_index(r, *raw_config)];
            skip_fields(*raw_config, m.arguments, m.argument_count, r);
        } else if (kind >= GAME_SESSION_INVALID) {
            static_cast<ConnectionManager *>(manager)->handle_section(peer, kind, r, nullptr);
        } else {
            return;
        }
    }
}
ConnectionManager *raw_manager;

// The same message with the session codec: no type or range checks, the string written by hand.
int send_raw(lua_State *L) {
    const NetworkConfig &c = *raw_config;
    struct {
        i32 i;
        float f;
        float v[3];
    } record;
    record.i = i32(lua_tointeger(L, 2));
    record.f = float(lua_tonumber(L, 3));
    memcpy(record.v, static_cast<const float *>(lua_touserdata(L, 4)) + 1, 12);
    size_t length;
    const char *text = lua_tolstring(L, 5, &length);
    u8 buffer[1200];
    buffer[0] = GAME_SESSION_MESSAGE;
    BitWriter w(buffer + 1, sizeof(buffer) - 1);
    w.write_bits(0, c.message_id_bits);
    pack_parameter(c, c.types[0], &record.i, w);
    pack_parameter(c, c.types[1], &record.f, w);
    pack_parameter(c, c.types[2], record.v, w);
    w.write_bits(u32(length), 9);
    w.flush();
    w.write_bytes(text, u32(length));
    w.flush();
    raw_manager->send_reliable(2, buffer, w.size() + 1);
    return 0;
}

void run(benchmark::State &state, bool raw) {
    memory_globals::init();
    static NullLog quiet;
    logging::set_sink(&quiet);
    Allocator &a = memory_globals::default_allocator();
    {
        test::TestClock clock;
        test::SimNetwork net(1500);
        game_data::LoadedConfig config(a, layout());
        Array<DynamicString> arguments(a);
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        ApplicationOptions *options = make_new<ApplicationOptions>(a, arguments);
        {
            Application application(*options);
            application.network = make_new<Network>(a, a);
            Network &network = *application.network;
            Backend *backend = make_new<Backend>(network.allocator, net.transport(1));
            network.start(backend, config.config, nullptr);
            raw_config = &config.config;
            raw_manager = network.manager;
            ConnectionManager *peer =
                ConnectionManager::create(net.transport(2), nullptr, 1 << 20, 1 << 20, 0, nullptr, 0, 0);
            // Transmits as often as asked; the hand-stepped clock runs for minutes of benchmark, which
            // no keep-alive has to outlast.
            for (ConnectionManager *m : {network.manager, peer}) {
                m->settings()->max_transmit_rate = 0;
                m->settings()->pong_timeout = 1e9f;
            }
            auto frame = [&] {
                clock.advance_ms(16);
                network.manager->update(0.016f);
                peer->update(0.016f);
                network.manager->transmit(nullptr);
                peer->receive({[](void *, PeerId, u32, const u8 *, u32, float) {}, nullptr}, nullptr);
                peer->transmit(nullptr);
                network.manager->receive({[](void *, PeerId, u32, const u8 *, u32, float) {}, nullptr},
                                         nullptr);
            };
            network.manager->ensure_endpoint(2);
            for (int i = 0; i < 40; ++i) // handshake and the first pings
                frame();

            LuaEnvironment *env = make_new<LuaEnvironment>(a, nullptr);
            lua_State *L = env->L;
            script_interface_vector3::load(*env);
            script_interface_application::load(*env, &application, a);
            load_lan_api(*env, &application, a);
            lua_pushcfunction(L, send_raw);
            lua_setglobal(L, "send_raw");
            // The send function is read once: every read of `RPC.state` makes a new closure, which the
            // JIT would take for a new function in every run.
            luaL_dostring(
                L, raw ? "local send, V = send_raw, tarrowen.Vector3 "
                         "function loop(n) for i = 1, n do send('2', i, 0.5, V(1, 2, 3), 'hello') end end"
                       : "local send, V = tarrowen.RPC.state, tarrowen.Vector3 "
                         "function loop(n) for i = 1, n do send('2', i, 0.5, V(1, 2, 3), 'hello') end end");
            lua_getglobal(L, "loop");
            const int loop = lua_gettop(L);
            for (auto _ : state) {
                lua_pushvalue(L, loop);
                lua_pushinteger(L, CALLS_PER_RUN);
                lua_call(L, 1, 0);
                state.PauseTiming();
                env->clear_temp_variables();
                for (int i = 0; i < 3; ++i)
                    frame();
                state.ResumeTiming();
            }
            state.SetItemsProcessed(i64(state.iterations()) * CALLS_PER_RUN);
            if (network.manager->is_broken(2)) state.SkipWithError("the connection broke");
            lua_close(L);
            make_delete(a, env);
            script_interface_application::clear();
            network.shutdown();
            ConnectionManager::destroy(peer);
            make_delete(network.allocator, backend);
            make_delete(a, application.network);
            application.network = nullptr;
        }
        make_delete(a, options);
    }
    logging::set_sink(nullptr);
    memory_globals::shutdown();
}

void ours(benchmark::State &state) {
    run(state, false);
}
void raw(benchmark::State &state) {
    run(state, true);
}

} // namespace

BENCHMARK(ours)->Name("lua_rpc/ours");
BENCHMARK(raw)->Name("lua_rpc/raw");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
