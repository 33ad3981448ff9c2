// Without widgets: which firmware check results reach the window thread, and which prompt answers still count.
#include "panel/core/update_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/firmware_image.h"
#include "local_http_server.h"
#include "tests/panel/panel_test_support.h"
#include "update/hosts.h"

namespace qv7::panel {
namespace {

using ::qv7::test::Connection;
using ::qv7::test::LocalHttpServer;
using ::qv7::test::RecordedRequest;

// The window thread's queue, run by the test when it chooses.
class CallQueue {
public:
    // Hands the slot a poster that may be called from any thread. Each call is only stored under
    // the mutex until the test calls run(). The closure holds `this`, so the queue must outlive
    // whatever posts to it; in the tests it is declared before the slot, so it is destroyed after
    // it.
    UiPost post() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // The count is read under the lock because a check thread may be pushing at the same moment.
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // The batch is swapped out under the lock and then run outside it. A call that posts again
    // therefore cannot deadlock, and anything posted meanwhile waits for the next run().
    void run() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) call();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

// Polls every 10 ms, up to 3000 times (about 30 seconds). The final done() lets a condition that
// became true during the last sleep still pass.
template <typename F>
bool waitFor(F done) {
    for (int i = 0; i < 3000; ++i) {  // generous: only a failing test waits this long
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// These options drop every diagnostic line, so passing checks print nothing.
HttpOptions quiet() {
    HttpOptions o;
    o.diagnostics = [](std::string_view) {};
    return o;
}

// Offers a four-byte image whose version names the hardware the request came from.
class OfferingService {
public:
    // GET is the image download and gets the four bytes "abcd". Any other request is the check
    // itself: it gets an offer whose urlPath points back at this same server through the request's
    // Host header, so the download reaches it too.
    OfferingService()
        : server_([](const RecordedRequest& r, int, Connection& c) {
              if (r.method == "GET") {
                  c.send(::qv7::test::fixedReply("abcd"));
                  return;
              }
              // The version reflects the hardware named in the request body. start("hwB", ...)
              // yields "B"; any body without "hwB" yields "A".
              const std::string version = r.body.find("\"hwB\"") != std::string::npos ? "B" : "A";
              const std::string* host = r.header("Host");
              c.send(::qv7::test::fixedReply(R"({"status":"112304","softwareVersion":")" + version +
                                             R"(","filesize":4,"urlPath":"http://)" + (host ? *host : "") +
                                             R"(/fw.bin","checksum":"64636261"})"));
          }) {}
    std::string checkUrl() const { return server_.url(kCheckPath); }

private:
    LocalHttpServer server_;
};

enum class Then { Nothing, Supersede, Cancel, Destroy };

// `delivered` lists the versions the callback should see once the queue runs. `threadsLeft` is
// compared with threads() only when the slot still exists.
struct SlotCase {
    const char* name;
    Then then;  // what happens after the first check has queued its offer, before the queue runs
    std::vector<std::string> delivered;
    std::size_t threadsLeft;
};

TEST(FirmwareCheckSlot, OnlyTheCurrentChecksOfferArrives) {
    const SlotCase cases[] = {
        {"delivered", Then::Nothing, {"A"}, 1},
        {"a new conversation's check supersedes", Then::Supersede, {"B"}, 1},
        {"cancelled by removal or connect", Then::Cancel, {}, 0},
        {"window gone", Then::Destroy, {}, 0},
    };
    OfferingService service;
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallQueue queue;
        std::vector<std::string> delivered;
        // The slot sits in a unique_ptr so the Destroy case can delete it while its offer is still
        // queued.
        auto slot = std::make_unique<FirmwareCheckSlot>(
            queue.post(), [&](const FirmwareOffer& o) { delivered.push_back(o.softwareVersion); }, service.checkUrl(),
            quiet());
        slot->start("hwA", "1.0.7");
        // Waiting until the offer is posted and the slot has stopped running means the first
        // check's call is already queued before the chosen action happens.
        ASSERT_TRUE(waitFor([&] { return queue.size() == 1 && !slot->running(); }));
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::Supersede:
            // A second check from hwB queues a second call. Only its offer "B" should arrive; the
            // first queued call must now do nothing.
            slot->start("hwB", "1.0.7");
            ASSERT_TRUE(waitFor([&] { return queue.size() == 2 && !slot->running(); }));
            break;
        case Then::Cancel:
            slot->cancel();
            break;
        case Then::Destroy:
            slot.reset();
            break;
        }
        // The queue runs only after the action. So the expectations test whether calls posted
        // earlier still look at the slot's current state when they run on the window thread.
        queue.run();
        EXPECT_EQ(delivered, c.delivered);
        // After Destroy there is no slot to ask.
        if (slot) {
            EXPECT_EQ(slot->threads(), c.threadsLeft);
        }
    }
}

struct HeldCase {
    const char* name;
    std::vector<std::string> startedWhileHeld;  // hardware versions, in order
    bool cancelBeforeRelease;
    std::vector<std::string> delivered;
};

// Held checks send nothing; the release starts only the conversation's latest, and a removal drops it.
TEST(FirmwareCheckSlot, AHeldCheckWaitsForTheReleaseAndOnlyTheLatestStarts) {
    const HeldCase cases[] = {
        {"one check starts at the release", {"hwA"}, false, {"A"}},
        {"a later conversation's check replaces the held one", {"hwA", "hwB"}, false, {"B"}},
        {"a removal before the release drops it", {"hwA"}, true, {}},
    };
    OfferingService service;
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallQueue queue;
        std::vector<std::string> delivered;
        FirmwareCheckSlot slot(
            queue.post(), [&](const FirmwareOffer& o) { delivered.push_back(o.softwareVersion); }, service.checkUrl(),
            quiet());
        // While held, start() sends nothing: threads() stays 0, yet running() already reports
        // true.
        slot.hold();
        for (const std::string& hardware : c.startedWhileHeld) slot.start(hardware, "1.0.7");
        EXPECT_EQ(slot.threads(), 0u);
        EXPECT_EQ(slot.running(), true);
        // A cancel before the release drops the held check. The release then starts no thread, and
        // the wait below expects an empty queue.
        if (c.cancelBeforeRelease) slot.cancel();
        slot.release();
        EXPECT_EQ(slot.threads(), c.delivered.empty() ? 0u : 1u);
        ASSERT_TRUE(waitFor([&] { return queue.size() == c.delivered.size() && !slot.running(); }));
        queue.run();
        EXPECT_EQ(delivered, c.delivered);
    }
}

// Each byte is i * 7 plus the version's length, wrapping in uint8_t. For "1.0.9" (length 5) the
// bytes start 5, 12, 19, and at i = 37 the value 264 wraps to 8.
FirmwareOffer offer(std::string version, std::size_t size = 64) {
    FirmwareOffer o;
    o.image.resize(size);
    for (std::size_t i = 0; i < size; ++i) o.image[i] = static_cast<uint8_t>(i * 7 + version.size());
    o.description = "更稳定";
    o.softwareVersion = std::move(version);
    return o;
}

enum class Meanwhile { Nothing, Removal, NewerOffer };

// `meanwhile` is what happens between the prompt and the answer. The remaining fields are the
// expected write state, the caption of control 1074 and whether 1074 is enabled.
struct AnswerCase {
    const char* name;
    Meanwhile meanwhile;  // between the prompt and the answer
    bool ok;
    bool writing;
    const char* caption;
    bool buttonEnabled;
};

TEST(PanelUpdateGroup, AnAnswerCountsOnlyForTheOfferItWasAskedAbout) {
    const AnswerCase cases[] = {
        {.name = "OK writes",
         .meanwhile = Meanwhile::Nothing,
         .ok = true,
         .writing = true,
         .caption = "有新版本,点击更新",
         .buttonEnabled = false},
        {.name = "Cancel changes nothing",
         .meanwhile = Meanwhile::Nothing,
         .ok = false,
         .writing = false,
         .caption = "有新版本,点击更新",
         .buttonEnabled = true},
        {.name = "device removed before OK",
         .meanwhile = Meanwhile::Removal,
         .ok = true,
         .writing = false,
         .caption = "无新版本",
         .buttonEnabled = false},
        {.name = "newer offer before OK",
         .meanwhile = Meanwhile::NewerOffer,
         .ok = true,
         .writing = false,
         .caption = "有新版本,点击更新",
         .buttonEnabled = true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rig rig;
        rig.start();
        // start() asks the view for exactly one firmware check.
        ASSERT_EQ(rig.view.firmwareChecks, 1);
        rig.controller.onFirmwareOffer(offer("1.0.9"));
        ASSERT_TRUE(rig.controller.enabled(1074));
        rig.controller.onClicked(1074, false);
        ASSERT_EQ(rig.view.questions.size(), 1u);
        EXPECT_EQ(rig.view.questions[0].first, "更新提醒");

        if (c.meanwhile == Meanwhile::Removal) {
            rig.sim.unplug();
            rig.controller.onRemoval();
        } else if (c.meanwhile == Meanwhile::NewerOffer) {
            rig.controller.onFirmwareOffer(offer("1.1.0"));
        }
        // The stored answer runs only after the meanwhile event. It must start a write only if the
        // device and the offer are still the ones the question was asked about.
        rig.view.questions[0].second(c.ok);

        const bool writing = rig.controller.updateGroup().state() == FirmwareUpdateGroup::ButtonState::Writing;
        EXPECT_EQ(writing, c.writing);
        // The driver is off its idle step with the device open exactly when a write began.
        EXPECT_EQ(rig.controller.driver().step() != kStepIdle && rig.controller.deviceOpen(), c.writing);
        EXPECT_EQ(rig.controller.text(1074), c.caption);
        EXPECT_EQ(rig.controller.enabled(1074), c.buttonEnabled);
        // Control 1000 stays enabled unless a write is running or the device was removed.
        EXPECT_EQ(rig.controller.enabled(1000), !c.writing && c.meanwhile != Meanwhile::Removal);
    }
}

// A larger, newer offer arriving after OK must neither replace the image being written nor
// re-enable 1074.
TEST(PanelUpdateGroup, AnOfferDuringTheWriteKeepsTheImageBeingWritten) {
    test::Rig rig;
    rig.start();
    rig.controller.onFirmwareOffer(offer("1.0.9"));
    rig.controller.onClicked(1074, false);
    ASSERT_EQ(rig.view.questions.size(), 1u);
    rig.view.questions[0].second(true);
    rig.controller.onFirmwareOffer(offer("1.1.0", 128));
    EXPECT_EQ(rig.controller.updateGroup().state(), FirmwareUpdateGroup::ButtonState::Writing);
    EXPECT_EQ(rig.controller.updateGroup().updateSoftwareVersion(), "1.0.9");
    EXPECT_FALSE(rig.controller.enabled(1074));
}

// Every connect and every removal cancels the running check. The count is 1 after start, 2 after
// the removal and 3 after the arrival.
TEST(PanelUpdateGroup, ConnectsAndRemovalsLetTheRunningCheckGo) {
    test::Rig rig;
    rig.start();
    EXPECT_EQ(rig.view.firmwareCheckCancels, 1) << "the first connect";
    rig.sim.unplug();
    rig.controller.onRemoval();
    EXPECT_EQ(rig.view.firmwareCheckCancels, 2);
    rig.sim.replug();
    rig.controller.onArrival();
    EXPECT_EQ(rig.view.firmwareCheckCancels, 3);
}

}  // namespace
}  // namespace qv7::panel
