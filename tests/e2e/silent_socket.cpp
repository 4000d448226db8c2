// A display server that never answers: listens on a Unix socket, takes every connection and
// neither reads nor writes on it, as a compositor (or an X server) hung after accepting would.
// Prints "ready" once it listens; runs until it is signalled.
//   silent_socket PATH
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (argc != 2 || std::strlen(argv[1]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "usage: silent_socket PATH (shorter than %zu bytes)\n", sizeof address.sun_path);
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 || bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, 16) != 0) {
        std::fprintf(stderr, "silent_socket: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // The connections stay open and unread: the clients wait for an answer that never comes.
    for (;;)
        if (accept4(listening, nullptr, nullptr, SOCK_CLOEXEC) < 0 && errno != EINTR && errno != ECONNABORTED) {
            std::fprintf(stderr, "silent_socket: accept: %s\n", std::strerror(errno));
            return 1;
        }
}
