// Device names as qv7ctl's --device and the panel's --device take them: every spelling, and what a wrong one is told.
#include "app/device_name.h"

#include <gtest/gtest.h>

#include <string>

#include "device/local_link.h"

namespace qv7 {
namespace {

using Kind = DeviceName::Kind;

TEST(DeviceName, SpellingsTable) {
    struct Case {
        std::string text;
        bool valid;
        Kind kind;
        std::string argumentOrError;
    };
    // The local link is "unix:PATH" on Linux and "pipe:NAME" on Windows; the other one is refused by name.
    const std::string scheme = localLinkScheme();
    const std::string other = scheme == "unix" ? "pipe" : "unix";
    const std::string expected =
        "(expected sim, sim:VERSION, " + localLinkSpelling() + " or a hidraw path such as /dev/hidraw0)";
    const std::string linkWord = scheme == "unix" ? "socket" : "pipe";
    const Case cases[] = {
        {"hid", true, Kind::FirstTolka, ""},
        {"sim", true, Kind::Simulated, ""},
        {"sim:1.0.2", true, Kind::Simulated, "1.0.2"},
        {"sim:", true, Kind::Simulated, ""},  // the simulator's own firmware
        {"sim:x:y", true, Kind::Simulated, "x:y"},
        {scheme + ":/run/tolka.sock", true, Kind::Socket, "/run/tolka.sock"},
        {scheme + ":relative/sock", true, Kind::Socket, "relative/sock"},
        {"/dev/hidraw0", true, Kind::Hidraw, "/dev/hidraw0"},
        {"/dev/hidraw12", true, Kind::Hidraw, "/dev/hidraw12"},
        {scheme + ":", false, Kind::FirstTolka,
         "device '" + scheme + ":' names no " + linkWord + " (expected " + localLinkSpelling() + ")"},
        {other + ":x", false, Kind::FirstTolka,
         "device '" + other + ":x': on this system a device on a local link is " + localLinkSpelling()},
        {"", false, Kind::FirstTolka, "unknown device '' " + expected},
        {"nowhere", false, Kind::FirstTolka, "unknown device 'nowhere' " + expected},
        {"SIM", false, Kind::FirstTolka, "unknown device 'SIM' " + expected},
        {"simulate", false, Kind::FirstTolka, "unknown device 'simulate' " + expected},
        {"hidraw0", false, Kind::FirstTolka, "unknown device 'hidraw0' " + expected},
        {" sim", false, Kind::FirstTolka, "unknown device ' sim' " + expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        std::string error;
        const auto name = parseDeviceName(c.text, error);
        ASSERT_EQ(name.has_value(), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(name->kind, c.kind);
            EXPECT_EQ(name->argument, c.argumentOrError);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, c.argumentOrError);
        }
    }
}

}  // namespace
}  // namespace qv7
