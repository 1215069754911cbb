#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarrowen::test {

enum NetnsOutcome { NETNS_PASSED, NETNS_FAILED, NETNS_REFUSED };

namespace netns_detail {

inline bool write_file(const char *path, const std::string &text) {
    const int f = open(path, O_WRONLY | O_CLOEXEC);
    if (f < 0) return false;
    const bool ok = write(f, text.data(), text.size()) == ssize_t(text.size());
    close(f);
    return ok;
}

// A fresh namespace has its loopback interface down.
inline bool bring_loopback_up() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq r = {};
    snprintf(r.ifr_name, sizeof r.ifr_name, "lo");
    bool ok = ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &r) == 0;
    close(s);
    return ok;
}

// A link set up is not yet carrying: until the kernel marks it running (its carrier seen, its
// queue attached, which it may defer for a while on a busy machine) what is sent on it is dropped
// without an error. Waits for that, a bounded number of polls.
inline bool wait_until_running(const char *device) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool running = false;
    for (int i = 0; i < 2000 && !running; ++i) {
        ifreq r = {};
        snprintf(r.ifr_name, sizeof r.ifr_name, "%s", device);
        running = ioctl(s, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags & IFF_RUNNING);
        if (!running) usleep(5000);
    }
    close(s);
    return running;
}

// A default route over the loopback interface: without any route a broadcast to 255.255.255.255
// fails with ENETUNREACH; with it, the broadcast is delivered to the namespace's own sockets.
inline bool add_default_route_via_loopback() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    rtentry r = {};
    char device[] = "lo";
    for (sockaddr *a : {&r.rt_dst, &r.rt_genmask, &r.rt_gateway}) {
        sockaddr_in in = {};
        in.sin_family = AF_INET;
        memcpy(a, &in, sizeof(in));
    }
    r.rt_flags = RTF_UP;
    r.rt_dev = device;
    const bool ok = ioctl(s, SIOCADDRT, &r) == 0;
    close(s);
    return ok;
}

// Root makes the namespace alone; anyone else first becomes root of a user namespace of its own.
inline bool enter_network_namespace() {
    if (geteuid() == 0) return unshare(CLONE_NEWNET) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    write_file("/proc/self/setgroups", "deny");
    return write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace netns_detail

// A second machine for a test inside `run_in_network_namespace`: a namespace held by a sleeping
// process, joined to the test's by a veth cable on 10.78.0.0/24, the test's side 10.78.0.1 and the
// other 10.78.0.2, each side with its default route over the cable (so that broadcasts cross it).
// A thread calls `enter` to make its sockets, and the processes it spawns, the other machine's.
struct CabledNamespace {
    enum : unsigned { NEAR = 0x0A4E0001, FAR = 0x0A4E0002 };
    CabledNamespace() {
        holder = fork();
        if (holder == 0) {
            if (unshare(CLONE_NEWNET) != 0) _exit(3);
            execl("/bin/sleep", "sleep", "600", static_cast<char *>(nullptr));
            _exit(4);
        }
        if (holder < 0) return;
        path = "/proc/" + std::to_string(holder) + "/ns/net";
        char own[64] = {}, theirs[64] = {};
        if (readlink("/proc/self/ns/net", own, sizeof own - 1) < 0) return;
        bool apart = false;
        for (int i = 0; i < 2000 && !apart; ++i) { // until the holder has its namespace
            const ssize_t n = readlink(path.c_str(), theirs, sizeof theirs - 1);
            apart = n > 0 && strncmp(own, theirs, sizeof own) != 0;
            if (!apart) usleep(1000);
        }
        const std::string tools = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        const std::string near = "ip link add vnear type veth peer name vfar netns " +
                                 std::to_string(holder) +
                                 " && ip addr add 10.78.0.1/24 dev vnear && ip link set vnear up" +
                                 " && ip route add default dev vnear";
        const std::string far =
            "nsenter --net=" + path +
            " sh -c 'ip link set lo up && ip addr add 10.78.0.2/24 dev vfar && ip link set "
            "vfar up && ip route add default dev vfar'";
        wired = apart && system((tools + near).c_str()) == 0 && system((tools + far).c_str()) == 0 &&
                netns_detail::wait_until_running("vnear");
    }
    ~CabledNamespace() {
        if (holder <= 0) return;
        kill(holder, SIGKILL);
        while (waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    CabledNamespace(const CabledNamespace &) = delete;
    CabledNamespace &operator=(const CabledNamespace &) = delete;
    // The calling thread joins the far side.
    bool enter() const {
        const int f = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = f >= 0 && setns(f, CLONE_NEWNET) == 0;
        if (f >= 0) close(f);
        return ok;
    }

    pid_t holder = -1;
    std::string path;
    bool wired = false;
};

// Runs `body` in a forked child inside a new network namespace with only its loopback interface,
// up. The child's failed expectations are printed by the child and make the outcome NETNS_FAILED;
// NETNS_REFUSED when the system does not allow the namespace.
inline NetnsOutcome run_in_network_namespace(const std::function<void()> &body) {
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return NETNS_REFUSED;
    if (child == 0) {
        if (!netns_detail::enter_network_namespace() || !netns_detail::bring_loopback_up()) _exit(2);
        // No name server is reachable from here: a lookup (a peer's name) waits out the resolver's
        // timeouts, ten seconds by default and longer on machines that list more servers, so a
        // test's time would hang on the machine's configuration. One try of one second.
        setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return NETNS_REFUSED;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? NETNS_PASSED : NETNS_FAILED;
}

// In a test body: runs the statements in a network namespace of their own, skipping the test when
// the system refuses one.
#define ULM_IN_NETWORK_NAMESPACE(...)                                                                        \
    do {                                                                                                     \
        const ::tarrowen::test::NetnsOutcome outcome_ =                                                      \
            ::tarrowen::test::run_in_network_namespace(__VA_ARGS__);                                         \
        if (outcome_ == ::tarrowen::test::NETNS_REFUSED)                                                     \
            GTEST_SKIP() << "network namespaces are refused here";                                           \
        EXPECT_EQ(outcome_, ::tarrowen::test::NETNS_PASSED) << "see the child's output above";               \
    } while (0)

} // namespace tarrowen::test
