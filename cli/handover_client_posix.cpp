// The hand-over client on Linux: the panel's unix stream socket, bounded by socket time-outs.
#include "cli/handover_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv7::cli {

// One connection per request. Unreachable means nothing was sent, NoReply means the request went
// out (wholly or in part) but no whole reply came back, and Answered means `reply` was filled.
Sent askPanel(const std::string& socketPath, const std::string& request, int timeoutSec, handover::Reply& reply) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL in sun_path, which the memcpy of size()+1
    // bytes copies along.
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return Sent::Unreachable;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Sent::Unreachable;
    // These limits bound each send and recv call on its own, not the exchange as a whole.
    const timeval limit{timeoutSec, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return Sent::Unreachable;
    }
    // A request with an import's document is larger than one send may take.
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a panel that closed its end into an error return instead of a
        // SIGPIPE.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return sent == 0 ? Sent::Unreachable : Sent::NoReply;
        }
        sent += static_cast<std::size_t>(n);
    }
    handover::ReplyReader reader;
    Sent result = Sent::NoReply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // End of stream, a receive time-out or an error all end the loop, leaving NoReply unless
        // the reader finished.
        if (n <= 0) break;
        const auto state = reader.feed(buffer, static_cast<std::size_t>(n));
        if (state == handover::ReplyReader::State::Bad) break;
        if (state == handover::ReplyReader::State::Done) {
            reply = reader.reply();
            result = Sent::Answered;
            break;
        }
    }
    close(fd);
    return result;
}

}  // namespace qv7::cli
