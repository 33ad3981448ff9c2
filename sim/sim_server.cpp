// The simulated Tolka served on the local link (a unix socket; a named pipe on Windows).
#include "sim/sim_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "device/local_link.h"

namespace qv7::sim {

namespace {

void logReport(const char* dir, std::span<const uint8_t> r) {
    std::fprintf(stderr, "%s", dir);
    std::size_t n = r.size();
    while (n > 0 && r[n - 1] == 0) --n;  // padding says nothing
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", r[i]);
    std::fprintf(stderr, "\n");
}

// Returns false when the device was unplugged during this client.
bool serveClient(LocalLink& link, TolkaSim& device, const ServerOptions& o, FaultInjector& in, FaultInjector& out,
                 long& sent, const std::atomic<bool>& stop) {
    std::vector<uint8_t> message;
    while (!stop) {
        const ReadStatus status = link.receive(message, 200);
        if (status == ReadStatus::Gone) return true;  // the host closed the link
        if (status != ReadStatus::Report) continue;
        std::vector<uint8_t> report(TolkaSim::kReportLength, 0);
        std::copy_n(message.begin(), std::min(message.size(), report.size()), report.begin());
        for (auto& d : in.apply(std::move(report))) {
            d.bytes.resize(TolkaSim::kReportLength, 0);
            if (o.verbose) logReport("<-", d.bytes);
            const int updatesBefore = device.updatesCompleted();
            auto replies = device.receive(d.bytes);
            if (device.updatesCompleted() != updatesBefore)
                std::fprintf(stderr, "qv7-sim: firmware image of %zu bytes written and verified\n",
                             device.installedImage().size());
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

int serveSocket(TolkaSim& device, const ServerOptions& o, const std::atomic<bool>& stop) {
    std::string error;
    const auto listener = LocalListener::listen(o.path, error);
    if (!listener) {
        std::fprintf(stderr, "qv7-sim: %s\n", error.c_str());
        return 1;
    }
    FaultInjector in(o.toDevice), out(o.toHost);
    long sent = 0;
    bool present = true;
    while (!stop && present) {
        const auto link = listener->accept(200);
        if (!link) continue;
        // Tells a test how many conversations the device has had to take part in.
        if (o.verbose) std::fprintf(stderr, "qv7-sim: client connected\n");
        present = serveClient(*link, device, o, in, out, sent, stop);
    }
    if (!present) std::fprintf(stderr, "qv7-sim: unplugged after %ld reports\n", sent);
    return 0;
}

}  // namespace qv7::sim
