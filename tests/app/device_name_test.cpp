// Device names as qv7ctl's --device and the panel's --device take them: every spelling, and what a wrong one is told.
#include "app/device_name.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/hid_path.h"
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
    const std::string expected = "(expected sim, sim:VERSION, " + localLinkSpelling() + " or " + hidPathHelp() + ")";
    const std::string linkWord = scheme == "unix" ? "socket" : "pipe";
    const Case cases[] = {
        {"hid", true, Kind::FirstTolka, ""},
        {"sim", true, Kind::Simulated, ""},
        {"sim:1.0.2", true, Kind::Simulated, "1.0.2"},
        {"sim:", true, Kind::Simulated, ""},  // the simulator's own firmware
        {"sim:x:y", true, Kind::Simulated, "x:y"},
        {scheme + ":/run/tolka.sock", true, Kind::Socket, "/run/tolka.sock"},
        {scheme + ":relative/sock", true, Kind::Socket, "relative/sock"},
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
    // A HID interface by the path `qv7ctl list` prints: a hidraw node on Linux, SetupAPI's path on Windows; the
    // other system's spelling is no name at all here.
    const bool onLinux = scheme == "unix";
    const std::string hidLinux = "/dev/hidraw12";
    const std::string hidWindows = R"(\\?\hid#vid_0416&pid_1290#7&2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    const std::string hidWindowsDot = R"(\\.\hid#vid_0416&pid_1290#1)";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const std::string& path : {hidLinux, hidWindows, hidWindowsDot}) {
        const bool here = (path == hidLinux) == onLinux;
        all.push_back(here ? Case{path, true, Kind::HidPath, path}
                           : Case{path, false, Kind::FirstTolka, "unknown device '" + path + "' " + expected});
    }
    // A named pipe given by its Windows path is no HID interface, whichever the system.
    const std::string pipePath = R"(\\.\pipe\tolka)";
    all.push_back({pipePath, false, Kind::FirstTolka, "unknown device '" + pipePath + "' " + expected});
    for (const Case& c : all) {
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
