#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarrowen::test {

// A TCP socket bound to an ephemeral loopback port, listening when `backlog` is above 0; the
// port it got goes to `port`.
inline int open_loopback_socket(int backlog, int &port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        (backlog > 0 && listen(s, backlog) != 0)) {
        close(s);
        port = 0;
        return -1;
    }
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

} // namespace tarrowen::test
