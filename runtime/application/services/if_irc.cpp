/*
 * Gives Lua scripts an `Irc` module over one IrcClient. Most functions queue a line or read the
 * client's state at once, but connecting blocks, so it runs as a job: a script gets a token, polls
 * its status and releases it when done. `tasks` owns each connect until its release or until
 * `unload`, and only the job and the `done` flag cross threads; the list itself is used without a
 * lock, so the module's functions belong on one thread. They use `client` without a test and may
 * run only between `load` and `unload`.
 */
#include "application/services/if_irc.h"

#include "application/script/lua_environment.h"
#include "application/services/irc_client.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "foundation/thread/job_manager.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_irc {

namespace {

// A connect handed to scripts as light userdata. The job writes `result` and then sets `done`;
// after that it no longer touches the task, so a script may release it.
struct IrcConnectTask {
    explicit IrcConnectTask(Allocator &a) : host(a), nick(a), password(a), port(0), result(0), done(0) {}

    // Copies, because the job may run after Lua has collected the strings the script passed.
    DynamicString host, nick, password;
    u32 port;
    u8 result;
    std::atomic<u8> done;
    IrcClient *client;
};

JobManager *job_manager;
IrcClient *client;
// Every task not yet released: tokens are checked against it, and `unload` frees what is left.
Array<IrcConnectTask *> *tasks;

Allocator &task_allocator() {
    return memory_globals::default_allocator();
}

void connect_job(void *argument) {
    IrcConnectTask &task = *static_cast<IrcConnectTask *>(argument);
    // Taken before `done` is set: from then on a script may free the task, but the count below
    // still has to be lowered.
    IrcClient *c = task.client;
    task.result = c->connect(task.host.c_str(), task.port, task.nick.c_str(), task.password.c_str()) ? 1 : 0;
    // Publishes `result`: whoever reads `done` as 1 with acquire order also sees the result
    // written above.
    task.done.exchange(1, std::memory_order_acq_rel);
    // The last use of the client in this job. The client's destructor waits for this count to
    // reach zero, so the client is still there even if `unload` has already freed the task.
    c->connect_jobs.fetch_sub(1, std::memory_order_release);
}

// Compares addresses without reading through `p`, so a pointer that is not in the list is refused
// rather than followed. The returned slot points into the array and holds only until the list
// changes.
IrcConnectTask **find_task(const void *p) {
    for (IrcConnectTask *&t : *tasks)
        if (t == p) return &t;
    return nullptr;
}

IrcConnectTask **checked_task(lua_State *L) {
    IrcConnectTask **t = lua_type(L, 1) == LUA_TLIGHTUSERDATA ? find_task(lua_touserdata(L, 1)) : nullptr;
    if (!t) luaL_argerror(L, 1, "connect token expected");
    return t;
}

void free_task(IrcConnectTask **slot) {
    make_delete(task_allocator(), *slot);
    tasks->erase(slot);
}

int send_message(lua_State *L) {
    if (lua_gettop(L) == 0) return 0;
    const char *text = luaL_checkstring(L, 1);
    // Only a real string names the channel; a number, nil or nothing falls back to the default
    // one.
    const char *channel = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "#ulmgard";
    client->queue_line({"PRIVMSG ", channel, " :", text});
    return 0;
}

int connect_async_token(lua_State *L) {
    // All arguments are checked before the task is made, because a failed check leaves this
    // function at once and would leak the task.
    const char *host = luaL_checkstring(L, 1);
    const lua_Integer port = luaL_checkinteger(L, 2);
    const char *nick = luaL_checkstring(L, 3);
    const char *password = lua_type(L, 4) == LUA_TSTRING ? lua_tostring(L, 4) : "";

    IrcConnectTask *task = make_new<IrcConnectTask>(task_allocator(), task_allocator());
    task->host = host;
    task->port = u32(port);
    task->nick = nick;
    task->password = password;
    task->client = client;
    tasks->push_back(task);

    // Raised before the job is pushed, so the client's destructor cannot see zero while a connect
    // is still waiting to start.
    client->connect_jobs.fetch_add(1, std::memory_order_relaxed);
    const JobEntry job = {connect_job, task, "IRC.Connect"};
    job_manager->pool->push_jobs(&job, 1, JOB_QUEUE_CALLER);
    lua_pushlightuserdata(L, task);
    return 1;
}

// Returns two values: false and nil while the job runs, then true and whether the connect
// succeeded.
int connect_async_status(lua_State *L) {
    IrcConnectTask &task = **checked_task(L);
    const bool done = task.done.load(std::memory_order_acquire) != 0;
    lua_pushboolean(L, done);
    if (done)
        lua_pushboolean(L, task.result);
    else
        lua_pushnil(L);
    return 2;
}

int release_token(lua_State *L) {
    IrcConnectTask **task = checked_task(L);
    // The job still reads the strings and writes the result until `done` is set, so an earlier
    // release would free memory in use.
    if (!(*task)->done.load(std::memory_order_acquire))
        return luaL_error(L, "Task needs to be done before releasing it");
    free_task(task);
    return 0;
}

int connect(lua_State *L) {
    return luaL_error(L, "Irc.connect is deprecated, use Irc.connect_async instead");
}

int is_connected(lua_State *L) {
    lua_pushboolean(L, client->is_connected());
    return 1;
}

int disconnect(lua_State *L) {
    client->disconnect();
    return 0;
}

// Queues `command` + the channel; the results tell scripts why nothing was queued.
int channel_command(lua_State *L, const char *command) {
    // A missing argument raises a Lua error, while an explicit nil or an empty name returns false
    // and a text.
    luaL_checkany(L, 1);
    if (lua_isnil(L, 1)) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, "No Channel name provided");
        return 2;
    }
    const char *channel = luaL_checkstring(L, 1);
    if (!*channel) {
        lua_pushboolean(L, 0);
        lua_pushfstring(L, "Bad channel name provided: %s", channel);
        return 2;
    }
    client->queue_line({command, channel});
    lua_pushboolean(L, 1);
    return 1;
}

int join_channel(lua_State *L) {
    return channel_command(L, "join ");
}

int leave_channel(lua_State *L) {
    return channel_command(L, "part ");
}

int who(lua_State *L) {
    if (lua_gettop(L) == 0) return 0;
    client->queue_line({"NAMES ", luaL_checkstring(L, 1)});
    return 0;
}

int poll_message(lua_State *L) {
    const IrcMessage *m;
    if (!client->poll_message(m)) return 0;
    // The order is kind, a, c, b, not the order of the fields. A join thus arrives as JOIN_MSG,
    // the nick, " joined " and the channel. Without a message the function returns nothing, so a
    // script's loop ends on nil.
    lua_pushinteger(L, lua_Integer(m->kind));
    lua_pushlstring(L, m->a.c_str(), m->a.length());
    lua_pushlstring(L, m->c.c_str(), m->c.length());
    lua_pushlstring(L, m->b.c_str(), m->b.length());
    return 4;
}

int is_initialized(lua_State *L) {
    lua_pushboolean(L, client->is_initialized());
    return 1;
}

int initialize(lua_State *L) {
    lua_pushboolean(L, client->initialize());
    return 1;
}

int list_channels(lua_State *L) {
    client->queue_line({"list"});
    return 0;
}

const luaL_Reg functions[] = {
    {"send_message", send_message},
    {"connect_async_token", connect_async_token},
    {"connect_async_status", connect_async_status},
    {"release_token", release_token},
    {"connect", connect},
    {"is_connected", is_connected},
    {"disconnect", disconnect},
    {"join_channel", join_channel},
    {"leave_channel", leave_channel},
    {"who", who},
    {"poll_message", poll_message},
    {"is_initialized", is_initialized},
    {"initialize", initialize},
    {"list_channels", list_channels},
    {nullptr, nullptr},
};

const struct {
    const char *name;
    u32 kind;
} constants[] = {
    {"PRIVATE_MSG", IRC_PRIVATE_MSG}, {"CHANNEL_MSG", IRC_CHANNEL_MSG}, {"SYSTEM_MSG", IRC_SYSTEM_MSG},
    {"JOIN_MSG", IRC_JOIN_MSG},       {"LEAVE_MSG", IRC_LEAVE_MSG},     {"NAMES_MSG", IRC_NAMES_MSG},
    {"LIST_MSG", IRC_LIST_MSG},       {"PARTY_MSG", IRC_PARTY_MSG},
};

} // namespace

void load(LuaEnvironment &env, JobManager &jobs, IrcClient &irc) {
    // A repeated load first finishes and frees the tasks of the previous one; without this the old
    // list would leak.
    unload();
    job_manager = &jobs;
    client = &irc;
    tasks = make_new<Array<IrcConnectTask *>>(task_allocator(), task_allocator());

    lua_State *L = env.L;
    env.get_or_create_module("Irc");
    luaL_register(L, nullptr, functions);
    for (const auto &c : constants) {
        lua_pushinteger(L, lua_Integer(c.kind));
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
}

void unload() {
    if (tasks) {
        while (!tasks->empty()) {
            IrcConnectTask **last = &tasks->back();
            // The wait lasts as long as the connect does, since nothing here cancels it. Tasks are
            // taken from the back, so erasing one moves no others.
            while (!(*last)->done.load(std::memory_order_acquire))
                os::sleep_milliseconds(1);
            free_task(last);
        }
        make_delete(task_allocator(), tasks);
    }
    tasks = nullptr;
    job_manager = nullptr;
    client = nullptr;
}

} // namespace script_interface_irc
} // namespace tarrowen
