// The local link, both ends in one process: one message per send whatever its length, a long one cut rather than
// read as the next, a wait that times out or is woken, and the other end's going noticed. Linux runs it on a unix
// socket, Windows on a message-mode named pipe.
#include "device/local_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>

#include "device/local_transport.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes filled(std::size_t n, uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

class LocalLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = (dir_.path() / "link").string();
        std::string error;
        listener_ = LocalListener::listen(name_, error);
        ASSERT_TRUE(listener_) << error;
        host_ = LocalLink::connect(name_, error);
        ASSERT_TRUE(host_) << error;
        device_ = listener_->accept(2000);
        ASSERT_TRUE(device_);
    }

    test::TempDir dir_;
    std::string name_;
    std::unique_ptr<LocalListener> listener_;
    std::unique_ptr<LocalLink> host_;
    std::unique_ptr<LocalLink> device_;
};

TEST_F(LocalLinkTest, EachSendIsOneMessageAndALongOneIsCut) {
    struct Case {
        const char* what;
        Bytes sent;
        Bytes received;
    };
    const Case cases[] = {
        {"a report", filled(64, 1), filled(64, 1)},
        {"a short one", filled(3, 9), filled(3, 9)},
        {"the largest", filled(LocalLink::kMaxMessage, 0), filled(LocalLink::kMaxMessage, 0)},
        {"longer than a message holds", filled(LocalLink::kMaxMessage + 40, 7), filled(LocalLink::kMaxMessage, 7)},
    };
    // All sent before any is read: the boundaries must survive the queue.
    for (const Case& c : cases) ASSERT_TRUE(device_->send(c.sent, 1000)) << c.what;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes got;
        ASSERT_EQ(host_->receive(got, 1000), ReadStatus::Report);
        EXPECT_EQ(got, c.received);
    }
    // And the other way.
    ASSERT_TRUE(host_->send(filled(64, 100), 100));
    Bytes got;
    ASSERT_EQ(device_->receive(got, 1000), ReadStatus::Report);
    EXPECT_EQ(got, filled(64, 100));
}

TEST_F(LocalLinkTest, AWaitEndsByTimeByAWakeUpOrWhenTheOtherEndGoes) {
    Bytes got;
    EXPECT_EQ(host_->receive(got, 50), ReadStatus::Timeout);

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host_->interrupt();
    });
    EXPECT_EQ(host_->receive(got, -1), ReadStatus::Interrupted);
    waker.join();

    // A message sent after a wake-up is still there for the next wait.
    ASSERT_TRUE(device_->send(filled(64, 5), 1000));
    ASSERT_EQ(host_->receive(got, 1000), ReadStatus::Report);
    EXPECT_EQ(got, filled(64, 5));

    device_.reset();
    EXPECT_EQ(host_->receive(got, 1000), ReadStatus::Gone);
}

TEST_F(LocalLinkTest, TheTransportPadsReportsAndNamesTheLink) {
    std::string error;
    device_.reset();
    auto transport = LocalTransport::connect(name_, error);
    ASSERT_TRUE(transport) << error;
    device_ = listener_->accept(2000);
    ASSERT_TRUE(device_);
    EXPECT_EQ(transport->describe(), std::string(localLinkScheme()) + ":" + name_);

    ASSERT_TRUE(transport->write(filled(10, 1)));
    EXPECT_FALSE(transport->write(filled(65, 1)));  // more than a report: dropped, as HID drops it
    Bytes got;
    ASSERT_EQ(device_->receive(got, 1000), ReadStatus::Report);
    Bytes expected = filled(10, 1);
    expected.resize(64, 0);
    EXPECT_EQ(got, expected);

    ASSERT_TRUE(device_->send(filled(3, 2), 1000));
    ASSERT_EQ(transport->read(got, 1000), ReadStatus::Report);
    expected = filled(3, 2);
    expected.resize(64, 0);
    EXPECT_EQ(got, expected);
}

TEST_F(LocalLinkTest, AHangUpIsSeenWithoutWaiting) {
    EXPECT_FALSE(device_->hungUp());
    host_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!device_->hungUp() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(device_->hungUp());
}

// A server that serves one host at a time says why it turns another away: the reason reaches the host as printable
// text only, bounded, and the link counts as gone.
TEST_F(LocalLinkTest, ABusyMessageIsARefusalWithItsReason) {
    struct Case {
        const char* what;
        std::string sent;
        std::string refusal;
    };
    const Case cases[] = {
        {"a reason", std::string(kBusyPrefix) + "serving another host", "serving another host"},
        {"control characters dropped", std::string(kBusyPrefix) + "two\nlines\x1b[2J", "twolines[2J"},
        {"no reason", std::string(kBusyPrefix), "busy"},
        {"a long one cut", std::string(kBusyPrefix) + std::string(LocalLink::kMaxMessage, 'x'),
         std::string(LocalTransport::kMaxRefusalChars, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        device_.reset();
        auto transport = LocalTransport::connect(name_, error);
        ASSERT_TRUE(transport) << error;
        device_ = listener_->accept(2000);
        ASSERT_TRUE(device_);
        ASSERT_TRUE(device_->send(std::span(reinterpret_cast<const uint8_t*>(c.sent.data()), c.sent.size()), 1000));
        Bytes got;
        EXPECT_EQ(transport->read(got, 1000), ReadStatus::Gone);
        EXPECT_EQ(transport->refusal(), c.refusal);
        EXPECT_LE(transport->refusal().size(), LocalTransport::kMaxRefusalChars);
    }
}

TEST(LocalLink, NoServerIsRefusedWithTheName) {
    test::TempDir dir;
    const std::string name = (dir.path() / "none").string();
    std::string error;
    EXPECT_FALSE(LocalLink::connect(name, error));
    EXPECT_NE(error.find("cannot connect to " + name), std::string::npos) << error;
}

}  // namespace
}  // namespace qv7
