// The local link on Linux: SOCK_SEQPACKET unix sockets, an eventfd beside the poll for the wake-up.
#include "device/local_link_posix.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/system_error.h"
#include "device/local_link.h"
#include "device/wake_poll_posix.h"

namespace qv7 {

namespace {

class SocketLink : public LocalLink {
public:
    SocketLink(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    ~SocketLink() override {
        // Closed with messages still unread, the socket would hand the other end a reset ahead of what was sent to
        // it last (the kernel reports a pending error before queued datagrams): stop taking more, drop what came.
        ::shutdown(fd_, SHUT_RD);
        // Each recv takes one whole datagram, cut to this buffer; the loop ends when recv finds
        // nothing queued (-1 under MSG_DONTWAIT) or reaches the peer's end (0).
        uint8_t drop[kMaxMessage];
        while (::recv(fd_, drop, sizeof drop, MSG_DONTWAIT) > 0) {
        }
        ::close(fd_);
        ::close(wakeFd_);
    }
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    ReadStatus receive(std::vector<uint8_t>& message, int timeoutMs) override {
        short revents = 0;
        // waitReadable waits on the socket and the wake descriptor together; any status it settles
        // on is passed up unchanged, and only otherwise are revents examined.
        if (const auto status = waitReadable(fd_, wakeFd_, timeoutMs, revents)) return *status;
        // Hang-up and error count as readable, so the recv below turns them into Gone rather than
        // leaving the caller to see timeouts for ever.
        if (!(revents & (POLLIN | POLLHUP | POLLERR))) return ReadStatus::Timeout;
        uint8_t buf[kMaxMessage];
        // MSG_TRUNC makes recv return the datagram's full length even when it was longer than buf;
        // the kernel drops the excess, and the min below keeps the copy inside buf.
        const ssize_t got = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (got == 0) return ReadStatus::Gone;
        // EAGAIN after a readable poll means nothing was queued after all, so the caller sees a
        // timeout and may try again; any other error ends the link.
        if (got < 0) return (errno == EAGAIN || errno == EINTR) ? ReadStatus::Timeout : ReadStatus::Gone;
        message.assign(buf, buf + std::min<std::size_t>(static_cast<std::size_t>(got), sizeof buf));
        return ReadStatus::Report;
    }

    bool send(std::span<const uint8_t> message, int timeoutMs) override {
        pollfd p{fd_, POLLOUT, 0};
        int n;
        // An EINTR restarts the poll with the whole timeout again; a negative timeout waits
        // without limit.
        do n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        while (n < 0 && errno == EINTR);
        if (n <= 0 || !(p.revents & POLLOUT)) return false;
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; only the full
        // length accepted counts as sent.
        return ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               static_cast<ssize_t>(message.size());
    }

    void interrupt() override { signalWake(wakeFd_); }

    bool hungUp() override {
        pollfd p{fd_, POLLIN, 0};
        // A zero-timeout probe: true only when hang-up or error is already reported; readable data
        // alone gives false.
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
    }

private:
    int fd_;
    int wakeFd_;
};

// Takes ownership of fd either way: if no wake descriptor can be made, fd is closed here and error
// names eventfd.
std::unique_ptr<LocalLink> wrap(int fd, std::string& error) {
    const int wake = makeWakeFd();
    if (wake < 0) {
        error = systemError("eventfd", errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketLink>(fd, wake);
}

class SocketListener : public LocalListener {
public:
    SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SocketListener() override {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    std::unique_ptr<LocalLink> accept(int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs) <= 0) return nullptr;
        // A failed poll, a timeout or a failed accept all give null with no reason.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return nullptr;
        std::string unused;
        return wrap(fd, unused);
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<LocalLink> LocalLink::connect(const std::string& path, std::string& error) {
    sockaddr_un addr{};
    // sun_path must hold the path and its terminating NUL: with Linux's 108-byte sun_path, a
    // 107-byte path fits and a 108-byte one is refused.
    if (path.size() >= sizeof addr.sun_path) {
        error = "socket path too long (" + std::to_string(path.size()) + " bytes, at most " +
                std::to_string(sizeof addr.sun_path - 1) + ")";
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket", errno);
        return nullptr;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = systemError("cannot connect to " + path, errno);
        ::close(fd);
        return nullptr;
    }
    return wrap(fd, error);
}

int listenForHost(const std::string& path, std::string& error) {
    sockaddr_un addr{};
    // Bound under path plus ".new" and renamed onto path only once listening, so a client finding
    // path never meets a socket that does not accept yet; rename also replaces any stale file at
    // path.
    const std::string staging = path + ".new";
    // The staging name is four bytes longer, so path may have at most sun_path's size minus five
    // bytes: 103 on Linux.
    if (path.empty() || staging.size() >= sizeof addr.sun_path) {
        error = "socket path must be 1 to " + std::to_string(sizeof addr.sun_path - 5) + " bytes";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket", errno);
        return -1;
    }
    addr.sun_family = AF_UNIX;
    // Any staging file left from an earlier run is unlinked first, since bind fails on an existing
    // file.
    std::memcpy(addr.sun_path, staging.c_str(), staging.size() + 1);
    ::unlink(staging.c_str());
    // Backlog of 4; whichever of bind, listen or rename fails supplies the errno reported.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::rename(staging.c_str(), path.c_str()) != 0) {
        error = systemError("cannot listen on " + path, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<LocalListener> LocalListener::listen(const std::string& path, std::string& error) {
    const int fd = listenForHost(path, error);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketListener>(fd, path);
}

const char* localLinkScheme() { return "unix"; }

std::string localLinkAddress(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves the part of the absolute path that exists and keeps a missing tail
    // as written; an error from either call returns path untouched.
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

unsigned long localLinkListenerId(const std::string& path) {
    struct stat st {};
    // The inode of the socket file, or 0 when nothing is there or it is not a socket; each bind
    // creates a new socket file, so a listener bound anew shows a different inode.
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? static_cast<unsigned long>(st.st_ino) : 0;
}

std::string localLinkSpelling() { return "unix:PATH"; }

const char* localListenHelp() {
    return "a SOCK_SEQPACKET socket at the path NAME (qv7ctl --device unix:NAME reaches it)";
}

const char* localLinkHelp() { return "unix:PATH (a device on a local socket, e.g. qv7-sim --listen PATH)"; }

}  // namespace qv7
