// The simulated Tolka served on the local link talks to one host at a time: a second host is told why and hung up
// on, and the next host after the first has gone is served. Linux runs it on a unix socket, Windows on a named pipe.
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "device/local_transport.h"
#include "sim/tolka_sim.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

constexpr auto kWait = std::chrono::seconds(20);  // generous: only a failing test waits this long

class Server {
public:
    explicit Server(const std::string& name)
        : thread_([this, name] {
              sim::TolkaSim device(sim::defaultConfig());
              sim::ServerOptions options;
              options.path = name;
              sim::serveSocket(device, options, stop_);
          }) {}
    ~Server() {
        stop_ = true;
        thread_.join();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Connects once the server listens.
std::unique_ptr<LocalTransport> connectWhenUp(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    std::string error;
    for (;;) {
        if (auto t = LocalTransport::connect(name, error)) return t;
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The next thing the host hears: a report, or the link's end (with the server's reason, if it gave one).
ReadStatus firstWord(LocalTransport& host, int timeoutMs) {
    std::vector<uint8_t> report;
    return host.read(report, timeoutMs);
}

TEST(SimServer, ASecondHostIsTurnedAwayWithTheReasonAndTheNextOneServedOnceTheFirstHasGone) {
    test::TempDir dir;
    const std::string name = (dir.path() / "tolka").string();
    Server server(name);
    auto first = connectWhenUp(name);
    ASSERT_TRUE(first);

    auto second = connectWhenUp(name);
    ASSERT_TRUE(second);
    // As qv7ctl does, it speaks first: what it sent must not cost it the reason.
    ASSERT_TRUE(second->write(std::vector<uint8_t>(LocalTransport::kReportLength, 0x5A)));
    EXPECT_EQ(firstWord(*second, 10000), ReadStatus::Gone);
    EXPECT_EQ(second->refusal(), "the simulated Tolka is serving another host");
    // The first host is still the one served: nothing came to it.
    EXPECT_EQ(firstWord(*first, 100), ReadStatus::Timeout);
    EXPECT_TRUE(first->refusal().empty());

    first.reset();
    auto third = connectWhenUp(name);
    ASSERT_TRUE(third);
    // Served, not refused: the link stays open and quiet until the host speaks.
    EXPECT_EQ(firstWord(*third, 500), ReadStatus::Timeout);
    EXPECT_TRUE(third->refusal().empty());
}

}  // namespace
}  // namespace qv7
