// The test server: one thread, one connection at a time, scripted replies, requests recorded whole.
#include "local_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qv7::test {
namespace {

// The few socket calls that differ: Winsock's poll is WSAPoll, its sockets close with closesocket, its lengths are
// int, and it raises no SIGPIPE to suppress.
using Socket = Connection::Socket;
#ifdef _WIN32
SOCKET native(Socket s) { return static_cast<SOCKET>(s); }
int pollSockets(pollfd* p, unsigned n, int ms) { return WSAPoll(p, n, ms); }
void closeSocket(Socket s) { ::closesocket(native(s)); }
long sendSome(Socket s, std::string_view bytes) {
    // Winsock takes an int length, so each call sends at most 1 MiB; Connection::send loops until
    // the rest has gone.
    return ::send(native(s), bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)), 0);
}
long recvSome(Socket s, char* buf, size_t size) { return ::recv(native(s), buf, static_cast<int>(size), 0); }
pollfd pollEntry(Socket s, short events) { return {native(s), events, 0}; }
#else
int native(Socket s) { return static_cast<int>(s); }
int pollSockets(pollfd* p, unsigned n, int ms) { return ::poll(p, n, ms); }
void closeSocket(Socket s) { ::close(native(s)); }
// MSG_NOSIGNAL makes a send to a peer that has gone return an error instead of raising SIGPIPE,
// which would end the whole test process.
long sendSome(Socket s, std::string_view bytes) { return ::send(native(s), bytes.data(), bytes.size(), MSG_NOSIGNAL); }
long recvSome(Socket s, char* buf, size_t size) { return ::recv(native(s), buf, size, 0); }
pollfd pollEntry(Socket s, short events) { return {native(s), events, 0}; }
#endif

// ASCII case-insensitive equality for header names; the cast to unsigned char keeps bytes above
// 127 within std::tolower's allowed range.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// One-shot deflate: the output buffer is sized by deflateBound, so a single Z_FINISH call is
// enough to finish the stream. Per zlib, windowBits 15 writes a zlib wrapper and 15 + 16 a gzip
// wrapper. It throws if setup fails or the stream does not end.
std::string compress(std::string_view plain, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // Trims the bound-sized buffer to the bytes actually produced before the stream is freed.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

}  // namespace

// Headers are searched in the order received, so a repeated header returns its first value;
// headerCount tells how many there were.
const std::string* RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (sameName(k, name)) return &v;
    }
    return nullptr;
}

size_t RecordedRequest::headerCount(std::string_view name) const {
    size_t n = 0;
    for (const auto& h : headers) n += sameName(h.first, name) ? 1 : 0;
    return n;
}

// Each wait on the socket lasts at most 50 ms, so a server that is stopping is noticed between
// partial sends. sent_ counts what went out even when a later send fails, and that count becomes
// lastBytesSent.
bool Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (stopping_.load()) return false;
        pollfd p = pollEntry(fd_, POLLOUT);
        if (pollSockets(&p, 1, 50) <= 0) continue;
        const long n = sendSome(fd_, bytes);
        if (n <= 0) return false;
        sent_ += static_cast<uint64_t>(n);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads and drops one byte at a time; recv returning 0 (an orderly close) or an error ends the
// wait.
void Connection::waitForClose() {
    char c;
    while (!stopping_.load()) {
        pollfd p = pollEntry(fd_, POLLIN);
        if (pollSockets(&p, 1, 50) <= 0) continue;
        if (recvSome(fd_, &c, 1) <= 0) return;
    }
}

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
#ifdef _WIN32
    static const bool winsockReady = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!winsockReady) throw std::runtime_error("test server: WSAStartup failed");
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    listenFd_ = s == INVALID_SOCKET ? -1 : static_cast<Socket>(s);
    // Windows has no wake pipe; its run loop checks stopping_ after each 50 ms poll instead.
    const bool wakeReady = true;
#else
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool wakeReady = ::pipe(wakePipe_) == 0;
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (listenFd_ < 0 || ::bind(native(listenFd_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(native(listenFd_), 8) != 0 || !wakeReady)
        throw std::runtime_error("test server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(native(listenFd_), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once listenFd_ and port_ are set, because run reads both.
    thread_ = std::thread([this] { run(); });
}

// The byte written to the wake pipe breaks run's poll, which waits with no timeout on POSIX. The
// join comes before the listening socket is closed so the thread never uses a closed descriptor.
LocalHttpServer::~LocalHttpServer() {
    stopping_.store(true);
#ifndef _WIN32
    char c = 'x';
    (void)!::write(wakePipe_[1], &c, 1);
#endif
    thread_.join();
    closeSocket(listenFd_);
#ifndef _WIN32
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
#endif
}

// Returns a copy taken under the lock, because the server thread appends to requests_ while tests
// read.
std::vector<RecordedRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// One connection at a time: a handler that holds its connection, for example in waitForClose,
// delays every later accept until it returns.
void LocalHttpServer::run() {
    while (!stopping_.load()) {
#ifdef _WIN32
        pollfd p[1] = {pollEntry(listenFd_, POLLIN)};
        if (pollSockets(p, 1, 50) <= 0) continue;
        const SOCKET accepted = ::accept(native(listenFd_), nullptr, nullptr);
        const Socket fd = accepted == INVALID_SOCKET ? -1 : static_cast<Socket>(accepted);
#else
        pollfd p[2] = {pollEntry(listenFd_, POLLIN), {wakePipe_[0], POLLIN, 0}};
        if (pollSockets(p, 2, -1) <= 0) continue;
        // A readable wake pipe ends the loop even when a connection is waiting to be accepted.
        if (p[1].revents != 0) break;
        const Socket fd = ::accept4(native(listenFd_), nullptr, nullptr, SOCK_CLOEXEC);
#endif
        if (fd < 0) continue;
        serve(fd);
        closeSocket(fd);
    }
}

// Reads until the blank line and splits the request line at its first and last space, so "GET /x
// HTTP/1.1" gives method GET and target /x. Each header is split at its first colon, with leading
// spaces removed from the value. The body is read by Content-Length, and is empty when that header
// is absent.
void LocalHttpServer::serve(Socket fd) {
    std::string data;
    char buf[4096];
    // Appends one received chunk and returns true; it returns false when the peer closes, recv
    // fails or the server stops.
    auto fill = [&]() {
        while (!stopping_.load()) {
            pollfd p = pollEntry(fd, POLLIN);
            if (pollSockets(&p, 1, 50) <= 0) continue;
            const long n = recvSome(fd, buf, sizeof buf);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        // A connection that closes before the header block ends is neither recorded nor passed to
        // the handler.
        if (!fill()) return;
    }
    RecordedRequest r;
    r.raw = data.substr(0, end + 4);
    size_t lineEnd = r.raw.find("\r\n");
    std::string line = r.raw.substr(0, lineEnd);
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    r.method = line.substr(0, s1);
    r.target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = lineEnd + 2;
    while (pos < end) {
        size_t e = r.raw.find("\r\n", pos);
        std::string h = r.raw.substr(pos, e - pos);
        size_t colon = h.find(':');
        std::string value = colon + 1 < h.size() ? h.substr(colon + 1) : "";
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers.emplace_back(h.substr(0, colon), value);
        pos = e + 2;
    }
    size_t length = 0;
    if (const std::string* cl = r.header("Content-Length")) length = std::stoul(*cl);
    while (data.size() < end + 4 + length) {
        if (!fill()) return;
    }
    // Bytes received beyond Content-Length are left out of the body.
    r.body = data.substr(end + 4, length);
    int index;
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before the handler runs, so index is its position in requests().
        requests_.push_back(r);
        index = static_cast<int>(requests_.size()) - 1;
    }
    Connection c(fd, stopping_);
    handler_(r, index, c);
    lastSent_.store(c.bytesSent());
}

// The reason phrase is always "X". extraHeaders goes in before the blank line, so each header in
// it must end with CRLF. fixedReply("hi") gives a 200 response with Content-Length: 2 and body hi.
std::string fixedReply(std::string_view body, std::string_view extraHeaders, int status) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n" + std::string(extraHeaders) + "\r\n";
    out += body;
    return out;
}

std::string chunkedReply(const std::vector<std::string>& chunks, std::string_view extraHeaders) {
    std::string out =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n" + std::string(extraHeaders) + "\r\n";
    char size[32];
    for (const std::string& c : chunks) {
        // Chunk sizes are lowercase hex, so a 26-byte chunk starts with "1a" and CRLF; the
        // zero-size chunk after the loop ends the body.
        std::snprintf(size, sizeof size, "%zx\r\n", c.size());
        out += size;
        out += c;
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

std::string gzipBytes(std::string_view plain) { return compress(plain, 15 + 16); }
std::string deflateBytes(std::string_view plain) { return compress(plain, 15); }

}  // namespace qv7::test
