// The hostile Tolka: the simulator's conversation on a local socket, plus floods of reports.
#include "bench/flood_server.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "device/commands.h"
#include "device/link_packet.h"
#include "device/local_link_posix.h"
#include "params/parameter_set.h"

namespace qv7::bench {

// Unknown names give nothing, leaving the caller to report them.
std::optional<FloodKind> floodKindNamed(const std::string& name) {
    if (name == "junk") return FloodKind::Junk;
    if (name == "battery") return FloodKind::Battery;
    if (name == "bad-params") return FloodKind::BadParameters;
    return std::nullopt;
}

sim::Report FloodReports::data(std::span<const uint8_t> application) {
    // The sequence number advances before every packet. The report is zero-filled to the report
    // length, and the packet is cut to fit it.
    seq_ = link::nextSeq(seq_);
    sim::Report r(sim::TolkaSim::kReportLength, 0);
    if (auto packet = link::buildData(seq_, 0, application))
        std::copy_n(packet->begin(), std::min(packet->size(), r.size()), r.begin());
    return r;
}

sim::Report FloodReports::battery(unsigned centivolts) {
    // The voltage goes out little-endian: 345 centivolts becomes 0x59, 0x01.
    const uint8_t app[] = {cmd::kReplyBattery, static_cast<uint8_t>(centivolts & 0xFF),
                           static_cast<uint8_t>((centivolts >> 8) & 0xFF)};
    return data(app);
}

sim::Report FloodReports::next(FloodKind kind) {
    // count_ runs across all kinds, and it drives the battery flood's changing voltage.
    ++count_;
    switch (kind) {
    case FloodKind::Junk: {
        sim::Report r(sim::TolkaSim::kReportLength);
        for (auto& b : r) b = static_cast<uint8_t>(rng_());
        return r;
    }
    case FloodKind::Battery:
        // This gives 300 to 499 centivolts, one higher on each report: count 1 gives 301, and
        // count 200 wraps back to 300.
        return battery(300 + count_ % 200);
    case FloodKind::BadParameters: {
        // A monitor level far beyond its range: the driver rejects the whole reply with a message.
        auto set = sim::defaultConfig().parameters;
        set.monitorVol = 200;
        // The advanced settings' seven bytes after the set are left at zero.
        std::array<uint8_t, 1 + ParameterSet::kSize + 7> app{};  // the reply, the set, the advanced settings
        app[0] = cmd::kReplyPara;
        const auto p = set.bytes();
        std::copy(p.begin(), p.end(), app.begin() + 1);
        return data(app);
    }
    }
    return {};
}

FloodServer::FloodServer(std::string path, sim::SimConfig config)
    : path_(std::move(path)), device_(std::move(config)) {}

FloodServer::~FloodServer() { stop(); }

bool FloodServer::listen(std::string& error) {
    // The server thread starts only once the socket is listening.
    listenFd_ = listenForHost(path_, error);
    if (listenFd_ < 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void FloodServer::stop() {
    // The flag is set before the join so that run() sees it within one 100 ms poll. The descriptor
    // is closed only after the join, so the thread never polls a closed socket.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
}

void FloodServer::burst(FloodKind kind, long count) {
    std::lock_guard lock(mutex_);
    jobs_.push_back({kind, count, 0});
}

void FloodServer::battery(unsigned centivolts) {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::nullopt, 1, centivolts});
}

void FloodServer::pace(FloodKind kind, double rate) {
    std::lock_guard lock(mutex_);
    paceKind_ = kind;
    paceRate_ = rate;
}

bool FloodServer::drained() const {
    {
        std::lock_guard lock(mutex_);
        // The queue is checked first, then the client socket; with no client connected the answer
        // is false.
        if (!jobs_.empty()) return false;
    }
    const int fd = clientFd_.load();
    int unread = 0;
    // Bytes sent on a local socket that the peer has not read yet.
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

void FloodServer::run() {
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms timeout is how often stop is noticed while no client connects. serve()
        // blocks, so clients are served one at a time.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        // Published so that drained() on the test thread can ask this socket about unread bytes.
        clientFd_.store(fd);
        connected_.store(true);
        serve(fd);
        connected_.store(false);
        clientFd_.store(-1);
        ::close(fd);
    }
}

bool FloodServer::sendQueued(int fd) {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return true;
            // The job is copied and the lock released for the send. Only this thread pops, so the
            // front is still the same job when it is counted down below, even if the test thread
            // queued more meanwhile.
            job = jobs_.front();
        }
        const auto report = job.kind ? reports_.next(*job.kind) : reports_.battery(job.centivolts);
        // On a full socket the job stays queued and is retried on the next POLLOUT; the unsent
        // report is dropped and a new one is built then.
        if (::send(fd, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return false;
        // The marker is the device's voltage from now on: a later answer to a parameter request (which carries
        // the battery too) must not put an older reading behind it.
        if (!job.kind) device_.config().batteryCentivolts = job.centivolts;
        sent_.fetch_add(1);
        std::lock_guard lock(mutex_);
        if (--jobs_.front().count <= 0) jobs_.pop_front();
    }
}

void FloodServer::sendPaced(int fd, double elapsedS) {
    FloodKind kind;
    double rate;
    {
        std::lock_guard lock(mutex_);
        kind = paceKind_;
        rate = paceRate_;
    }
    if (rate <= 0) {
        pacedRate_ = 0;
        return;
    }
    // A new rate counts from now, not from the start of the connection.
    if (rate != pacedRate_) {
        // paced_ is set to what is already due, so a new rate starts from now. Switching to 100 a
        // second at 2.0 s sets it to 200, and nothing is sent until 2.01 s.
        paced_ = static_cast<long>(elapsedS * rate);
        pacedRate_ = rate;
    }
    const long due = static_cast<long>(elapsedS * rate);
    for (; paced_ < due; ++paced_) {
        const auto report = reports_.next(kind);
        // Unlike queued jobs, a paced report that does not fit is counted as refused and never
        // retried.
        if (::send(fd, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) refused_.fetch_add(1);
        else sent_.fetch_add(1);
    }
}

void FloodServer::serve(int fd) {
    const auto start = std::chrono::steady_clock::now();
    // Resetting the rate for each connection makes the first paced call recount from this
    // connection's start.
    pacedRate_ = 0;
    uint8_t buf[256];
    while (!stop_.load()) {
        bool queued;
        double rate;
        {
            std::lock_guard lock(mutex_);
            queued = !jobs_.empty();
            rate = paceRate_;
        }
        // A deaf device drops POLLIN so the host's writes pile up. POLLOUT is asked for only when
        // jobs wait, which keeps the loop from spinning on a writable socket.
        pollfd p{fd, static_cast<short>((deaf_.load() ? 0 : POLLIN) | (queued ? POLLOUT : 0)), 0};
        // Paced floods wake every millisecond to keep their rate.
        const int n = ::poll(&p, 1, rate > 0 ? 1 : 50);
        if (n < 0 && errno != EINTR) return;
        if (p.revents & (POLLHUP | POLLERR)) return;
        if (p.revents & POLLIN) {
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got <= 0) return;  // the host closed the link
            sim::Report report(sim::TolkaSim::kReportLength, 0);
            // A short message is zero-padded to a full report; a longer one is cut.
            std::memcpy(report.data(), buf, std::min<std::size_t>(static_cast<std::size_t>(got), report.size()));
            // The conversation's answers go out ahead of any flood and are never refused.
            for (const auto& reply : device_.receive(report)) {
                // Each reply waits up to a second for room, and its send result is not checked.
                pollfd w{fd, POLLOUT, 0};
                ::poll(&w, 1, 1000);
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        }
        // Queued floods go out after the replies, then the paced ones, which are timed from the
        // connection's start.
        if (queued) sendQueued(fd);
        sendPaced(fd, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace qv7::bench
