/*
 * Turns the panel's arguments into a PanelOptions and builds its usage text. parsePanelOptions
 * walks the arguments in order: --help or --version returns at once, the value options take either
 * "--name VALUE" or "--name=VALUE", and Qt's generic options are stepped over along with any
 * separate value. Anything else stops parsing with Refuse and a message for the user. A rule that
 * needs every option seen, --record-raw with --record, is checked only after the loop.
 */
#include "panel/core/panel_options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/device_name.h"
#include "device/local_link.h"

namespace qv7::panel {

namespace {

// The generic options every Qt program accepts, with one dash or two; the first group takes a value.
constexpr std::array<std::string_view, 12> kQtValueOptions = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "display",
    "style",           "stylesheet",         "session",       "qmljsdebugger"};
// Qt options that never take a value, so they count as one argument even without '='.
constexpr std::array<std::string_view, 5> kQtFlagOptions = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// 0: not Qt's; 1: Qt's, standing alone; 2: Qt's, followed by its value.
int qtOption(std::string_view arg) {
    // Arguments not starting with a dash, such as a lone value, are never Qt's.
    if (!arg.starts_with("-")) return 0;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    const auto eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    auto in = [name](const auto& table) { return std::find(table.begin(), table.end(), name) != table.end(); };
    if (in(kQtFlagOptions)) return 1;
    // A value option spelt without '=' owns the next argument: "--platform offscreen" gives 2,
    // while "-platform=offscreen" gives 1.
    if (in(kQtValueOptions)) return eq == std::string_view::npos ? 2 : 1;
    return 0;
}

// The window follows the Tolka on USB as it comes and goes, so it has no use for one HID interface's path.
bool validDevice(const std::string& d) {
    std::string unused;
    // The second output of parseDeviceName is not needed here; only whether the name parses and
    // what kind it is.
    const auto name = parseDeviceName(d, unused);
    return name && name->kind != DeviceName::Kind::HidPath;
}

}  // namespace

std::string panelUsage() {
    // The local device as this system spells it: unix:PATH (a socket) or pipe:NAME (a named pipe).
    const std::string local = localLinkSpelling();
    return "usage: qv7-panel [--simulate[=FIRMWARE]] [--device hid|sim|sim:FIRMWARE|" + local +
           "] [--screenshot=FILE]\n"
           "                 [--minimized] [--trace] [--record FILE [--record-raw]]\n"
           "  (default)           the Tolka on USB, found and followed as it is plugged in and out\n"
           "  --simulate          use the in-process simulated Tolka (firmware 1.0.7 unless given)\n"
           "  --device " +
           local + "  use a device on " + (local.starts_with("unix") ? "a local socket" : "a named pipe") +
           " (qv7-sim --listen " + local.substr(5) +
           ")\n"
           "  --minimized         start hidden in the tray; shown as usual when there is no tray\n"
           "  --trace             print the online checks' diagnostic lines (dwError = N) too\n"
           "  --record FILE       write every report to and from the Tolka to FILE, serial numbers masked\n"
           "  --record-raw        ... and kept as they are\n"
           "  --screenshot=FILE   once the device has reported its settings, save the window as FILE and exit\n"
           "  --help, --version   print this or the version and exit\n";
}

PanelOptions parsePanelOptions(const std::vector<std::string>& args) {
    PanelOptions o;
    // Returns a copy of o so each call site can write "return refuse(...)".
    auto refuse = [&o](std::string why) {
        o.action = PanelOptions::Action::Refuse;
        o.error = std::move(why);
        return o;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --name VALUE and --name=VALUE alike; false when the value is missing.
        auto value = [&](std::string_view name, std::string& into) -> bool {
            if (arg == name) {
                // "--record" as the last argument has no value, so the caller refuses.
                if (i + 1 >= args.size()) return false;
                into = args[++i];
                return true;
            }
            // The '=' check keeps a longer option such as "--devicex" from matching "--device".
            if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
                into = arg.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            o.action = PanelOptions::Action::Help;
            return o;
        }
        if (arg == "--version") {
            o.action = PanelOptions::Action::Version;
            return o;
        }
        // Whichever of --simulate and --device comes last sets the device. "--simulate=" gives
        // "sim:" with an empty firmware, which means the simulator's default.
        if (arg == "--simulate") o.device = "sim";
        else if (arg.starts_with("--simulate=")) o.device = "sim:" + arg.substr(11);
        else if (arg == "--minimized") o.minimized = true;
        else if (arg == "--trace") o.trace = true;
        else if (arg == "--record-raw") o.recordRaw = true;
        else if (arg == "--record" || arg.starts_with("--record=")) {
            // "--record=" with nothing after it is refused, just as a missing value is.
            if (!value("--record", o.record) || o.record.empty()) return refuse("--record needs a file");
        } else if (arg == "--device" || arg.starts_with("--device=")) {
            if (!value("--device", o.device))
                return refuse("--device needs hid, sim, sim:FIRMWARE or " + localLinkSpelling());
            // Only a name that parses and is not a single HID path is kept as the device.
            if (!validDevice(o.device))
                return refuse("device '" + o.device + "' is not 'hid', 'sim', 'sim:FIRMWARE' or '" +
                              localLinkSpelling() + "'");
        } else if (arg == "--screenshot" || arg.starts_with("--screenshot=")) {
            if (!value("--screenshot", o.screenshot) || o.screenshot.empty())
                return refuse("--screenshot needs a file");
        } else if (const int qt = qtOption(arg)) {
            // Moves past the Qt option's separate value, if it has one; the loop's ++i then moves
            // past the option itself.
            i += static_cast<std::size_t>(qt - 1);
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    // Checked after the loop so that --record-raw may come before or after --record.
    if (o.recordRaw && o.record.empty()) return refuse("--record-raw goes with --record FILE");
    return o;
}

}  // namespace qv7::panel
