// The simulated Tolka served on the local link (a unix socket; a named pipe on Windows).
#include "sim/sim_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "device/local_link.h"
#include "device/local_transport.h"

namespace qv7::sim {

namespace {

constexpr std::size_t kReportLength = 64;

void logReport(const char* dir, std::span<const uint8_t> r) {
    std::fprintf(stderr, "%s", dir);
    std::size_t n = r.size();
    while (n > 0 && r[n - 1] == 0) --n;  // padding says nothing
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", r[i]);
    std::fprintf(stderr, "\n");
}

// A Tolka has one conversation: a host that comes while another is served is told so and hung up on, rather than
// left waiting in the backlog for answers that would come only after the first has gone.
void turnAway(LocalLink& other) {
    // What it has sent already is read first: a unix socket closed with messages unread resets the link, and the
    // host would never read why. Bounded, for a host that keeps sending.
    std::vector<uint8_t> unread;
    for (int i = 0; i < 64 && other.receive(unread, 0) == ReadStatus::Report; ++i) {
    }
    const std::string reply = std::string(kBusyPrefix) + "the simulated Tolka is serving another host";
    other.send(std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), 0);
    std::fprintf(stderr, "qv7-sim: turned a second host away while serving one\n");
}

// Returns false when the device was unplugged during this client. A host that came as this one left is kept in
// `next`, to be served after it.
bool serveClient(LocalLink& link, LocalListener& listener, ReportResponder& device, const ServerOptions& o,
                 FaultInjector& in, FaultInjector& out, long& sent, const std::atomic<bool>& stop,
                 std::unique_ptr<LocalLink>& next) {
    std::vector<uint8_t> message;
    while (!stop) {
        const ReadStatus status = link.receive(message, 200);
        if (status == ReadStatus::Gone) return true;  // the host closed the link
        // A host that has hung up is no longer served: the next one is taken once its last messages are read
        // (when the last command's host closed and the next one's connected, both show at once). Any later host
        // waits in the backlog as before.
        if (!next)
            if (auto other = listener.accept(0)) {
                if (link.hungUp()) next = std::move(other);
                else turnAway(*other);
            }
        if (status != ReadStatus::Report) continue;
        std::vector<uint8_t> report(kReportLength, 0);
        std::copy_n(message.begin(), std::min(message.size(), report.size()), report.begin());
        for (auto& d : in.apply(std::move(report))) {
            d.bytes.resize(kReportLength, 0);
            if (o.verbose) logReport("<-", d.bytes);
            const int updatesBefore = device.updatesCompleted();
            auto replies = device.receive(d.bytes);
            if (device.updatesCompleted() != updatesBefore)
                std::fprintf(stderr, "qv7-sim: firmware image of %zu bytes written and verified\n",
                             device.installedImageSize());
            for (auto& reply : replies) {
                for (auto& delivery : out.apply(std::move(reply))) {
                    if (delivery.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delivery.delayMs));
                    if (o.verbose) logReport("->", delivery.bytes);
                    link.send(delivery.bytes, -1);
                }
                if (o.unplugAfter >= 0 && ++sent >= o.unplugAfter) return false;
            }
        }
    }
    return true;
}

}  // namespace

int serveSocket(ReportResponder& device, const ServerOptions& o, const std::atomic<bool>& stop) {
    std::string error;
    const auto listener = LocalListener::listen(o.path, error);
    if (!listener) {
        std::fprintf(stderr, "qv7-sim: %s\n", error.c_str());
        return 1;
    }
    FaultInjector in(o.toDevice), out(o.toHost);
    long sent = 0;
    bool present = true;
    std::unique_ptr<LocalLink> next;
    while (!stop && present) {
        const auto link = next ? std::move(next) : listener->accept(200);
        if (!link) continue;
        // Tells a test how many conversations the device has had to take part in.
        if (o.verbose) std::fprintf(stderr, "qv7-sim: client connected\n");
        present = serveClient(*link, *listener, device, o, in, out, sent, stop, next);
    }
    if (!present) std::fprintf(stderr, "qv7-sim: unplugged after %ld reports\n", sent);
    return 0;
}

}  // namespace qv7::sim
