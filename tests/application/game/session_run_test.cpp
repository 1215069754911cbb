// Runs the built engine twice on the session sample: a host and a client, each in a folder of its
// own, meet in a LAN lobby and a game session, exchange session-bound RPCs, and the client's unit
// synchronizer mirrors a crate the host moves and then destroys. Inside a network
// namespace of its own the client finds the lobby by broadcast; where the system refuses one, both
// run on 127.0.0.1 and the client joins at the lobby's address. A second run loses every fifth
// datagram both ways.
#include "engine_run_support.h"
#include "support/netns.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace tarrowen::test {
namespace {

// A last resort for a hung engine only: a run that fails ends by the scripts' own budget of game
// time and frames, which a slow machine does not use up.
const int KILL_AFTER_SECONDS = 300;

// A UDP port on 127.0.0.1 that nobody holds right now.
int free_loopback_port() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    const bool ok = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr *>(&a), &size) == 0;
    close(s);
    return ok ? ntohs(a.sin_port) : 0;
}

struct Role {
    const char *name;
    fs::path folder;
    pid_t pid = -1;
    EngineRun run = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Where the role runs on a machine of its own.
    const CabledNamespace *machine = nullptr;
};

// Both engines, started host first ...
void start_session(const fs::path &source, Role (&roles)[2], const std::vector<std::string> &arguments) {
    for (Role &r : roles) {
        fs::create_directories(r.folder);
        ASSERT_EQ(write_game_data(source, r.folder, source / (std::string(r.name) + ".ini")), 0) << r.name;
        std::vector<std::string> command = {copy_engine(r.folder)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::pair<std::string, std::string>> environment = {{"SDL_VIDEODRIVER", "dummy"}};
        environment.insert(environment.end(), r.environment.begin(), r.environment.end());
        if (!r.machine) {
            r.pid = start_in(r.folder, command, false, environment);
            continue;
        }
        // A process is spawned into its spawning thread's network namespace.
        std::thread([&] {
            if (r.machine->enter()) r.pid = start_in(r.folder, command, false, environment);
        }).join();
        ASSERT_GT(r.pid, 0) << r.name << " did not start on its machine";
    }
}

// ... and waited for; each is killed once KILL_AFTER_SECONDS have passed.
void finish_session(Role (&roles)[2]) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(KILL_AFTER_SECONDS);
    for (Role &r : roles) {
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
        r.run = finish_in(r.folder, r.pid, int(left.count() > 1 ? left.count() : 1));
    }
}

void run_session(const fs::path &source, Role (&roles)[2], const std::vector<std::string> &arguments) {
    start_session(source, roles, arguments);
    finish_session(roles);
}

// The mirror's positions as the client logged them ("mirror at x y z"), in order.
std::vector<std::array<double, 3>> mirror_positions(const std::string &log) {
    std::vector<std::array<double, 3>> positions;
    const std::string mark = "Session client: mirror at ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        std::array<double, 3> p = {};
        if (sscanf(log.c_str() + at + mark.size(), "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3)
            positions.push_back(p);
    }
    return positions;
}

// The mirror moves only forward along the host's line and ends where the crate stopped, within
// the position type's quantisation (64 m over 17 bits) and the logged precision.
void check_mirror(const std::string &host_log, const std::string &client_log) {
    const double step = 64.0 / ((1 << 17) - 1) + 0.0001;
    double stopped = -1;
    const size_t at = host_log.find("Session host: the crate stopped at ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(host_log.c_str() + at, "Session host: the crate stopped at %lf", &stopped), 1);
    EXPECT_NEAR(stopped, 2.0, 1e-4);
    const std::vector<std::array<double, 3>> positions = mirror_positions(client_log);
    ASSERT_GE(positions.size(), 3u) << "the mirror hardly moved";
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_NEAR(positions[i][1], 0.0, step) << i;
        EXPECT_NEAR(positions[i][2], 0.0, step) << i;
        if (i > 0) {
            EXPECT_GE(positions[i][0], positions[i - 1][0]) << "the mirror went back at " << i;
        }
    }
    EXPECT_NEAR(positions.back()[0], stopped, step);
}

size_t count(const std::string &log, const std::string &text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

void check_session(const Role (&roles)[2]) {
    const std::string both = std::string("\n--- host\n") + roles[0].run.errors + roles[0].run.log +
                             "\n--- client\n" + roles[1].run.errors + roles[1].run.log;
    for (const Role &r : roles) {
        EXPECT_EQ(r.run.status, 0) << r.name << both;
        // A run that worked says nothing alarming: its render configuration and shaders are there.
        // (Error lines by their padded label: a message may quote an error code.)
        for (const char *absent : {"No render_config", "Can't find shader", "error:   ["})
            EXPECT_EQ((r.run.errors + r.run.log).find(absent), std::string::npos) << r.name << ": " << absent;
    }
    expect_in_order(roles[0].run.log,
                    {"Session host: lobby on port", "Session host: added", "Session host: reply from",
                     ": hello from the client", "Session host: spawned the crate",
                     "Session host: the crate stopped at", "has no mirror of the crate left",
                     "Lua signals application exit.", "Session host: shut down"});
    expect_in_order(roles[1].run.log,
                    {"Session client: joining the lobby at", "Session client: greeting from",
                     ": hello from the host (42)", "has a mirror: true", "Session client: mirror at",
                     "the host says the crate has stopped", "the mirror stands where the crate stopped",
                     "destroyed; mirror alive false, mapped false", "Lua signals application exit.",
                     "Session client: shut down"});
    // Each reliable message arrived once.
    for (const char *line : {"Session host: reply from", "has no mirror of the crate left"})
        EXPECT_EQ(count(roles[0].run.log, line), 1u) << line;
    for (const char *line :
         {"Session client: greeting from", "has a mirror: true", "the host says the crate has stopped",
          "the mirror stands where the crate stopped", "destroyed; mirror alive"})
        EXPECT_EQ(count(roles[1].run.log, line), 1u) << line;
    check_mirror(roles[0].run.log, roles[1].run.log);
    if (testing::Test::HasFailure()) printf("%s\n", both.c_str());
}

// The sample's sources with a setup of the test's choosing.
fs::path session_source(const TempDirectory &folder, int lobby_port, const std::string &join_address,
                        int timeout = 20, const char *transport = "lan") {
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SESSION_SAMPLE, source, fs::copy_options::recursive);
    // The session draws with the game sample's render configuration and shaders (as tools/run.sh).
    const fs::path sample = fs::path(ULM_SESSION_SAMPLE).parent_path();
    fs::copy(sample / "render.render_config", source / "render.render_config");
    fs::copy(sample / "shaders", source / "shaders", fs::copy_options::recursive);
    std::ofstream setup(source / "scripts" / "setup.lua", std::ios::trunc);
    setup << "return { lobby_port = " << lobby_port
          << ", join_address = " << (join_address.empty() ? "nil" : "\"" + join_address + "\"")
          << ", timeout = " << timeout << ", timeout_frames = 600, transport = \"" << transport << "\" }\n";
    return source;
}

TEST(SessionSampleRunTest, TwoEnginesMeetExchangeRpcsAndMirrorAMovingCrate) {
    TempDirectory folder;
    Role roles[2] = {{"host", fs::path(folder.path) / "host"}, {"client", fs::path(folder.path) / "client"}};
    // In a namespace: any address, a fixed lobby port and a browser that finds it by broadcast.
    const fs::path browsing = session_source(folder, 47600, "");
    const NetnsOutcome outcome = run_in_network_namespace([&] {
        ASSERT_TRUE(netns_detail::add_default_route_via_loopback());
        run_session(browsing, roles, {});
        check_session(roles);
    });
    if (outcome != NETNS_REFUSED) {
        EXPECT_EQ(outcome, NETNS_PASSED) << "see the child's output above";
        return;
    }
    fs::remove_all(browsing);
    const int port = free_loopback_port();
    ASSERT_NE(port, 0);
    const fs::path joining = session_source(folder, port, "127.0.0.1:" + std::to_string(port));
    run_session(joining, roles, {"--network-ip", "127.0.0.1"});
    check_session(roles);
}

// Every fifth UDP datagram leaving the namespace is dropped, both engines' alike: each reliable
// message still arrives once and in order, the lobby is found and joined on a later try, and the
// client waits for the host's acknowledgement of its last message before it quits.
TEST(SessionSampleRunTest, EveryMessageArrivesOnceAndInOrderWhenAFifthOfTheDatagramsAreLost) {
    TempDirectory folder;
    Role roles[2] = {{"host", fs::path(folder.path) / "host"}, {"client", fs::path(folder.path) / "client"}};
    // The lobby's 3 s retries make a lossy run longer; its budget leaves room for a few of them.
    const fs::path source = session_source(folder, 47600, "", 60);
    const fs::path rules = fs::path(folder.path) / "loss.nft";
    std::ofstream(rules) << "table inet loss {\n  chain out {\n"
                         << "    type filter hook output priority 0; policy accept;\n"
                         << "    meta l4proto udp numgen inc mod 5 0 drop\n  }\n}\n";
    ULM_IN_NETWORK_NAMESPACE([&] {
        ASSERT_TRUE(netns_detail::add_default_route_via_loopback());
        const std::string nft = "PATH=\"$PATH:/usr/sbin:/sbin\" nft -f " + rules.string();
        ASSERT_EQ(system(nft.c_str()), 0)
            << "nft (tools/install-deps.sh installs nftables) refused " << rules;
        run_session(source, roles, {});
        check_session(roles);
    });
}

// The UDP ports the processes hold: their socket descriptors looked up in the UDP table of their
// network namespace.
std::vector<int> udp_ports_of(const std::vector<pid_t> &pids) {
    std::vector<int> ports;
    for (pid_t pid : pids) {
        std::set<std::string> inodes;
        std::error_code e;
        for (const fs::directory_entry &fd :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", e)) {
            const std::string target = fs::read_symlink(fd.path(), e).string();
            if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
        }
        std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            if (inodes.count(inode) && local.size() > 9)
                ports.push_back(std::stoi(local.substr(9), nullptr, 16));
        }
    }
    return ports;
}

// A datagram shaped like a lobby message of a random kind, with random fields: forged join
// requests, discovers, acknowledgements, member lists and chunks.
std::vector<unsigned char> lobby_shaped(std::mt19937 &random) {
    std::vector<unsigned char> b(1, static_cast<unsigned char>(random() % 13));
    auto put = [&](u64 v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto any64 = [&] { return (u64(random()) << 32) | random(); };
    switch (b[0]) {
    case 0: // request_join
        put(any64() | 1, 8);
        put(1 + random() % 65535, 2);
        break;
    case 1:
        put(random() % 2, 1);
        break;
    case 2:
        put(any64(), 8);
        break;
    case 7: {
        const u32 n = random() % 5;
        put(n, 2);
        for (u32 i = 0; i < n; ++i) {
            put(any64(), 8);
            put(random(), 4);
            put(random(), 2);
            put(random(), 2);
        }
        put(any64(), 8);
        break;
    }
    case 8:
    case 10:
    case 12:
        put(any64(), 8);
        put(any64(), 8);
        break;
    case 9:
    case 11: {
        const u32 total = random() % 3000;
        put(total, 4);
        put(random() % 3, 2);
        for (u32 i = random() % 1025; i > 0; --i)
            b.push_back(static_cast<unsigned char>(random()));
        break;
    }
    default: // host_left, kicked, discover, discover_reply: the kind alone
        break;
    }
    return b;
}

// Random datagrams of 1 to 1400 bytes from a socket nobody knows, at every UDP port the engines hold
// (their lobby, transport and browser sockets) as they open them, `per_millisecond` of them on
// average, until stopped or for a bounded number of rounds. Sent to `to` from the test's machine or
// from `from`; with `lobby_shaped`, half of them read as lobby messages.
struct JunkSender {
    enum { PER_MILLISECOND = 40, MAX_BURST = 400 };
    explicit JunkSender(std::vector<pid_t> pids, u32 to = INADDR_LOOPBACK,
                        const CabledNamespace *from = nullptr, int per_millisecond = PER_MILLISECOND,
                        bool lobby_shaped = false)
        : to_address(to), machine(from), rate(per_millisecond), shaped(lobby_shaped),
          thread([this, pids] { run(pids); }) {}
    ~JunkSender() {
        stop = true;
        thread.join();
    }
    void run(const std::vector<pid_t> &pids) {
        if (machine && !machine->enter()) return;
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        std::mt19937 random(1);
        std::vector<int> ports;
        // A pool made once: the flood must not cost this program more than the engines.
        std::vector<std::vector<unsigned char>> pool(512);
        for (size_t i = 0; i < pool.size(); ++i) {
            std::vector<unsigned char> &bytes = pool[i];
            if (shaped && i % 2) {
                bytes = lobby_shaped(random);
                continue;
            }
            bytes.resize(1 + random() % 1400);
            for (unsigned char &b : bytes)
                b = static_cast<unsigned char>(random());
        }
        const auto start = std::chrono::steady_clock::now();
        size_t due = 0;
        for (int round = 0; round < KILL_AFTER_SECONDS * 1000 && !stop; ++round) {
            if (round % 100 == 0) ports = udp_ports_of(pids);
            const auto now = std::chrono::steady_clock::now();
            const size_t by_now =
                size_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()) *
                size_t(rate);
            for (int burst = 0; due < by_now && burst < MAX_BURST && !ports.empty(); ++burst, ++due) {
                const std::vector<unsigned char> &bytes = pool[random() % pool.size()];
                sockaddr_in to = {};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(to_address);
                to.sin_port = htons(u16(ports[random() % ports.size()]));
                if (sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >
                    0)
                    ++sent;
            }
            if (due < by_now) due = by_now; // what a slow round missed is not made up
            usleep(1000);
        }
        close(s);
    }
    const u32 to_address;
    const CabledNamespace *const machine;
    const int rate;
    const bool shaped;
    std::atomic<bool> stop{false};
    std::atomic<size_t> sent{0};
    std::thread thread;
};

// Both engines on 127.0.0.1 under a flood of junk at every port they hold: junk is dropped as it is
// read, and the members' and the session's datagrams behind it still arrive within the sample's
// own budget of 20 s and 600 frames.
TEST(SessionSampleRunTest, TheSessionEndsInItsBudgetWhileJunkFloodsEveryPort) {
    TempDirectory folder;
    Role roles[2] = {{"host", fs::path(folder.path) / "host"}, {"client", fs::path(folder.path) / "client"}};
    const int port = free_loopback_port();
    ASSERT_NE(port, 0);
    const fs::path source = session_source(folder, port, "127.0.0.1:" + std::to_string(port));
    start_session(source, roles, {"--network-ip", "127.0.0.1"});
    size_t sent = 0;
    {
        JunkSender junk({roles[0].pid, roles[1].pid});
        finish_session(roles);
        sent = junk.sent;
    }
    check_session(roles);
    EXPECT_GT(sent, 1000u) << "the junk went nowhere";
}

// Two machines, a namespace each on one veth cable: junk, half of it shaped like lobby messages
// (forged join requests among them), comes at every port each engine holds from the other
// machine's own address. The client still finds the lobby, joins it and plays the session within
// the sample's budget, and the host takes no forged joiner into the lobby or the session.
TEST(SessionSampleRunTest, TheSessionEndsInItsBudgetUnderLobbyJunkFromThePeersAddress) {
    TempDirectory folder;
    Role roles[2] = {{"host", fs::path(folder.path) / "host"}, {"client", fs::path(folder.path) / "client"}};
    const fs::path source = session_source(folder, 47600, "");
    ULM_IN_NETWORK_NAMESPACE([&] {
        const CabledNamespace far;
        ASSERT_TRUE(far.wired) << "no veth cable between the namespaces";
        roles[1].machine = &far;
        start_session(source, roles, {});
        size_t sent = 0;
        {
            const int per_millisecond = 2;
            JunkSender at_host({roles[0].pid}, CabledNamespace::NEAR, &far, per_millisecond, true);
            JunkSender at_client({roles[1].pid}, CabledNamespace::FAR, nullptr, per_millisecond, true);
            finish_session(roles);
            sent = at_host.sent + at_client.sent;
        }
        check_session(roles);
        EXPECT_NE(roles[1].run.log.find("joining the lobby at 10.78.0.1:47600"), std::string::npos)
            << "the client is not on the other machine";
        EXPECT_EQ(count(roles[0].run.log, "Session host: added"), 1u) << roles[0].run.log;
        EXPECT_GT(count(roles[0].run.log, "request_join received"), 10u)
            << "no forged join reached the lobby";
        EXPECT_GT(sent, 1000u) << "the junk went nowhere";
    });
}

// The stand-in's daemon in the folder, listening once this returns; the socket's path in `socket`.
pid_t start_daemon(const TempDirectory &folder, fs::path &socket) {
    socket = fs::path(folder.path) / "steamlo" / "daemon.sock";
    const pid_t daemon = start_in(folder.path, {ULM_STEAMLO_DAEMON, "--socket", socket.string()});
    for (int i = 0; i < 10000 && !fs::exists(socket); ++i)
        usleep(1000); // until it listens
    EXPECT_TRUE(fs::exists(socket)) << read_whole_file(fs::path(folder.path) / "stderr.txt");
    return daemon;
}

// Host and client as users 1 and 2 of the daemon at `socket`.
void steam_roles(Role (&roles)[2], const TempDirectory &folder, const fs::path &socket) {
    roles[0] = {"host", fs::path(folder.path) / "host"};
    roles[1] = {"client", fs::path(folder.path) / "client"};
    const char *const accounts[2] = {"1", "2"};
    for (int i = 0; i < 2; ++i)
        roles[i].environment = {{"STEAMLO", "unix:" + socket.string()},
                                {"STEAMLO_USER", roles[i].name},
                                {"STEAMLO_ACCOUNT", accounts[i]},
                                {"STEAMLO_APP_ID", "480"}};
}

// The same session over the stand-in's daemon: the host makes a public Steam lobby, the client finds
// it with a lobby browser, both authenticate each other through the daemon, and the client's ping
// thread measures a round trip to the host.
TEST(SessionSampleRunTest, TwoEnginesMeetInASteamLobbyOfTheStandInsDaemon) {
    TempDirectory folder;
    fs::path socket;
    const pid_t daemon = start_daemon(folder, socket);
    ASSERT_TRUE(fs::exists(socket));
    Role roles[2];
    steam_roles(roles, folder, socket);
    const fs::path source = session_source(folder, 47600, "", 20, "steam");
    run_session(source, roles, {});
    kill(daemon, SIGTERM);
    const EngineRun served = finish_in(folder.path, daemon, 60);
    EXPECT_EQ(served.status, 0) << served.errors;
    check_session(roles);
    const std::string &log = roles[1].run.log;
    const size_t at = log.find("Session client: ping to the host ");
    ASSERT_NE(at, std::string::npos);
    double ping = 0;
    EXPECT_EQ(sscanf(log.c_str() + at, "Session client: ping to the host %lf", &ping), 1);
    EXPECT_GT(ping, 0.0);
    for (const Role &r : roles) {
        EXPECT_EQ(r.run.log.find("Network backend"), std::string::npos) << r.name;
        // The host quits on the client's last message and acknowledges it on the way out, so the
        // client sends nothing to a host that is gone (and would stop at the first failure).
        EXPECT_EQ(count(r.run.log, "Session connect failed"), 0u) << r.name << "\n" << r.run.log;
    }
}

// Voice over the daemon: the host makes a voice room, puts its id into the lobby's data and joins
// it itself; the client joins it and talks from a file, a 16-bit ramp; the host's sound plug-in
// pulls the client's voice under the voice lock into voice_1.pcm, where the ramp must come out in
// order for at least a second.
TEST(SessionSampleRunTest, TheHostHearsTheClientInAVoiceRoomOverTheDaemon) {
    TempDirectory folder;
    fs::path socket;
    const pid_t daemon = start_daemon(folder, socket);
    ASSERT_TRUE(fs::exists(socket));
    const fs::path ramp_file = fs::path(folder.path) / "ramp.pcm";
    {
        std::vector<int16_t> ramp(11025 * 15); // longer than the run: it wraps around
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(int(i) - 20000);
        std::ofstream(ramp_file, std::ios::binary)
            .write(reinterpret_cast<const char *>(ramp.data()), std::streamsize(ramp.size() * 2));
    }
    Role roles[2];
    steam_roles(roles, folder, socket);
    roles[1].environment.push_back({"STEAMLO_VOICE_INPUT", ramp_file.string()});
    fs::create_directories(roles[0].folder / "plugins");
    fs::copy_file(ULM_VOICE_SINK, roles[0].folder / "plugins" / "voice_sink.so");
    const fs::path source = session_source(folder, 47600, "", 40, "steam");
    fs::copy(ULM_VOICE_RUN_OVERLAY, source,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    run_session(source, roles, {});
    kill(daemon, SIGTERM);
    const EngineRun served = finish_in(folder.path, daemon, 60);
    EXPECT_EQ(served.status, 0) << served.errors;
    for (const Role &r : roles) {
        EXPECT_EQ(r.run.status, 0) << r.name << "\n" << r.run.log << r.run.errors;
        EXPECT_NE(r.run.log.find("Joining room "), std::string::npos) << r.name;
    }
    // The longest stretch of consecutive ramp values in what the host played.
    const std::string heard = read_whole_file(roles[0].folder / "voice_1.pcm");
    std::vector<int16_t> pcm(heard.size() / 2);
    if (!pcm.empty()) memcpy(pcm.data(), heard.data(), pcm.size() * 2);
    size_t longest = pcm.empty() ? 0 : 1, run = 1;
    for (size_t i = 1; i < pcm.size(); ++i) {
        run = pcm[i] == int16_t(pcm[i - 1] + 1) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 11025u) << pcm.size() << " samples heard\n" << roles[0].run.log << roles[1].run.log;
}

} // namespace
} // namespace tarrowen::test
