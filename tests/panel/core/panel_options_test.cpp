// The panel's command line: every spelling it accepts, Qt's own options passed over, the rest refused.
#include "panel/core/panel_options.h"

#include <gtest/gtest.h>

#include "device/local_link.h"

namespace qv7::panel {
namespace {

using Action = PanelOptions::Action;

// One table row: the arguments, the expected action, and the device and screenshot expected on
// success; minimized and trace default to false, so most rows leave them out.
struct Case {
    std::vector<std::string> args;
    Action action;
    std::string device;
    std::string screenshot;
    bool minimized = false;
    bool trace = false;
};

TEST(PanelOptions, SpellingsTable) {
    // A device on the local link as this system spells it (unix:PATH, pipe:NAME); the other spelling is refused.
    const std::string local = std::string(localLinkScheme()) + ":";
    // The refused spelling is whichever of the two the local one is not; for example, a local
    // "unix:" makes this "pipe:".
    const std::string other = local == "unix:" ? "pipe:" : "unix:";
    // The rows show the rules: a later device choice overrides an earlier one ("--device hid
    // --simulate" gives "sim"), Help or Version still wins over an unknown option that follows it,
    // and Qt's own options such as "-platform offscreen" are passed over.
    const std::vector<Case> cases = {
        {{}, Action::Run, "hid", ""},
        {{"--simulate"}, Action::Run, "sim", ""},
        {{"--simulate=1.0.2"}, Action::Run, "sim:1.0.2", ""},
        {{"--simulate="}, Action::Run, "sim:", ""},
        {{"--device", local + "t"}, Action::Run, local + "t", ""},
        {{"--device", other + "t"}, Action::Refuse, other + "t", ""},
        {{"--device=sim:1.0.0"}, Action::Run, "sim:1.0.0", ""},
        {{"--device", "hid", "--simulate"}, Action::Run, "sim", ""},
        {{"--simulate", "--screenshot=a.png"}, Action::Run, "sim", "a.png"},
        {{"--screenshot", "b.png"}, Action::Run, "hid", "b.png"},
        {{"-platform", "offscreen", "--simulate"}, Action::Run, "sim", ""},
        {{"--style=fusion", "-reverse", "--simulate"}, Action::Run, "sim", ""},
        {{"--simulate", "--help"}, Action::Help, "sim", ""},
        {{"-h"}, Action::Help, "hid", ""},
        {{"--version", "--no-such"}, Action::Version, "hid", ""},
        {{"--simulate", "--no-such"}, Action::Refuse, "sim", ""},
        {{"simulate"}, Action::Refuse, "hid", ""},
        {{"--device"}, Action::Refuse, "hid", ""},
        {{"--device", "nowhere"}, Action::Refuse, "nowhere", ""},
        {{"--device=" + local}, Action::Refuse, local, ""},
        {{"--screenshot="}, Action::Refuse, "hid", ""},
        {{"--simulatex"}, Action::Refuse, "hid", ""},
        {{"--minimized"}, Action::Run, "hid", "", true},
        {{"--simulate", "--minimized"}, Action::Run, "sim", "", true},
        {{"--minimized=yes"}, Action::Refuse, "hid", ""},
        {{"--minimised"}, Action::Refuse, "hid", ""},
        {{"--simulate", "--trace"}, Action::Run, "sim", "", false, true},
        {{"--trace=1"}, Action::Refuse, "hid", ""},
    };
    // The joined argument line, with a trailing space, names the failing row in each assertion
    // message.
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const PanelOptions o = parsePanelOptions(c.args);
        EXPECT_EQ(o.action, c.action) << o.error;
        // An error message must be present exactly when the arguments are refused, and absent for
        // Run, Help and Version.
        EXPECT_EQ(o.action == Action::Refuse, !o.error.empty());
        // The device and flag values written in refused rows are never compared.
        if (c.action == Action::Refuse) continue;
        EXPECT_EQ(o.device, c.device);
        EXPECT_EQ(o.screenshot, c.screenshot);
        EXPECT_EQ(o.minimized, c.minimized);
        EXPECT_EQ(o.trace, c.trace);
    }
}

// Each option name need only appear somewhere in the usage text, as a substring.
TEST(PanelOptions, UsageNamesEveryOption) {
    const std::string usage = panelUsage();
    for (const char* option :
         {"--simulate", "--device", "--screenshot", "--minimized", "--trace", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace qv7::panel
