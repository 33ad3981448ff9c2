// The system's HID list and hot-plug source as they are on the machine running the tests (under wine: wine's own
// virtual devices; in CI: no Tolka). A Tolka plugged into the machine makes the "no Tolka" case skip.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hotplug.h"

namespace qv7 {
namespace {

TEST(HidSystem, TheListIsReadAndEachInterfaceIsListedOnce) {
    std::vector<hid::HidInterface> all;
    ASSERT_TRUE(hid::enumerateHidInterfaces(all));
    std::set<std::string> paths;
    for (const auto& itf : all) {
        EXPECT_FALSE(itf.path.empty());
        EXPECT_TRUE(paths.insert(itf.path).second) << itf.path << " listed twice";
    }
    // The same set walks the same way every time.
    std::vector<hid::HidInterface> again;
    ASSERT_TRUE(hid::enumerateHidInterfaces(again));
    ASSERT_EQ(again.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(again[i].path, all[i].path);
}

TEST(HidSystem, WithoutATolkaNothingOpensAndNothingIsTried) {
    if (!hid::enumerateTolkas().empty()) GTEST_SKIP() << "a Tolka is plugged in";
    CHidDevice device([](std::string_view) {});
    EXPECT_FALSE(device.hidOpen(hid::kTolkaProductId, hid::kTolkaVendorId));
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.openFailures().empty());
    std::vector<uint8_t> report;
    EXPECT_EQ(device.read(report, 0), ReadStatus::Gone);
}

// The interface the panel and `qv7ctl watch` wait on: it registers, waits out a time-out with nothing pending and
// dispatches nothing, and registers again after it was let go.
TEST(HidSystem, HotplugRegistersWaitsAndLetsGo) {
    HidHotplug hotplug;
    if (!hotplug.hidRegisterNotification()) {
#ifdef _WIN32
        FAIL() << hotplug.error();
#else
        GTEST_SKIP() << "no udev or kernel uevent source here: " << hotplug.error();
#endif
    }
    EXPECT_FALSE(hotplug.source().empty());
    ASSERT_TRUE(hotplug.waitForEvents(50)) << hotplug.error();
    int events = 0;
    hotplug.dispatch([&](const HotplugEvent&) { ++events; });
    EXPECT_EQ(events, 0);
    hotplug.hidUnregisterNotification();
    ASSERT_TRUE(hotplug.hidRegisterNotification()) << hotplug.error();
}

}  // namespace
}  // namespace qv7
