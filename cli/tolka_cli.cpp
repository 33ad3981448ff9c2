// qv7ctl's real-HID pieces, kept beside the transport so the command line only wires them.
#include "cli/tolka_cli.h"

#include <chrono>

#include "cli/json_out.h"
#include "common/display_text.h"
#include "common/system_error.h"
#include "device/local_link.h"
#include "hid/access_advice.h"
#include "hid/hid_device.h"
#include "hid/hotplug.h"

namespace qv7::hid {

// With a path given, only that interface is tried; without one, the search by the Tolka's ids
// runs, and the failures it recorded decide which message is left in error.
std::unique_ptr<ReportTransport> openTolka(const std::string& path, std::string& error) {
    // Trace lines of the search would mix with the command's output; the error below says what matters.
    auto device = std::make_unique<CHidDevice>([](std::string_view) {});
    if (!path.empty()) {
        if (device->hidOpenPath(path, error)) return device;
        // Only a denial on the first recorded failure is replaced by access advice for that path;
        // any other failure keeps the error hidOpenPath wrote.
        if (!device->openFailures().empty() && accessDenied(device->openFailures().front().error))
            error = accessAdvice(path);
        return nullptr;
    }
    if (device->hidOpen(kTolkaProductId, kTolkaVendorId)) return device;
    // A denial on any candidate wins over other failures, because the advice names something the
    // user can change; the first denied path is the one reported.
    for (const auto& f : device->openFailures()) {
        if (accessDenied(f.error)) {
            error = accessAdvice(f.path);
            return nullptr;
        }
    }
    // Otherwise the first failure is reported with its platform error text; with no failures at
    // all no matching device was seen, and the message points to the simulated and local-link
    // alternatives.
    if (!device->openFailures().empty()) {
        const auto& f = device->openFailures().front();
        error = "a Tolka is at " + f.path +
                " but cannot be opened: " + platformErrorText(static_cast<PlatformErrorCode>(f.error));
    } else {
        error = "no Tolka found (no HID device 0416:1290; use --device sim for the simulated one, "
                "or --device " +
                localLinkSpelling() + ")";
    }
    return nullptr;
}

int cliList(std::ostream& out, bool json) {
    const auto tolkas = enumerateTolkas();
    if (tolkas.empty()) return cli::kNoDevice;
    if (json) {
        Json::Value list(Json::arrayValue);
        for (const auto& t : tolkas) {
            Json::Value entry(Json::objectValue);
            entry["path"] = t.path;
            entry["serial"] = t.serial;
            list.append(entry);
        }
        out << cli::jsonText(list) << '\n';
    } else {
        // The serial is the device's own USB string: shown escaped, it stays on its line.
        for (const auto& t : tolkas) out << t.path << ' ' << escapeControls(t.serial) << '\n';
    }
    out.flush();
    return cli::kOk;
}

// Registration must succeed before anything reaches out, and the status line is flushed so a
// reader knows watching has begun before the first event.
int cliWatch(std::ostream& out, std::ostream& status, const WatchOptions& options) {
    HidHotplug hotplug;
    if (!hotplug.hidRegisterNotification()) {
        status << "qv7ctl: cannot watch for devices: " << hotplug.error() << '\n';
        return cli::kNoDevice;
    }
    status << "qv7ctl: watching HID devices (" << hotplug.source() << " events)\n";
    status.flush();

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    int seen = 0;
    while (options.count < 0 || seen < options.count) {
        // A wait of -1 means no time limit; otherwise it is the milliseconds left, e.g. timeoutMs
        // 5000 with 1200 elapsed gives 3800.
        int wait = -1;
        if (options.timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Running out of time is a success only when no count was asked for; with count 3 and
            // 2 events seen, the timeout gives kNoDevice.
            if (left <= 0) return options.count < 0 ? cli::kOk : cli::kNoDevice;
            wait = static_cast<int>(left);
        }
        if (!hotplug.waitForEvents(wait)) {
            status << "qv7ctl: " << hotplug.error() << '\n';
            return cli::kNoDevice;
        }
        // One wait can deliver several events, so the callback checks the count itself and drops
        // any event of the same batch past the limit; non-Tolka events are dropped unless allHid.
        hotplug.dispatch([&](const HotplugEvent& e) {
            if (!e.tolka && !options.allHid) return;
            if (options.count >= 0 && seen >= options.count) return;
            const bool arrival = e.kind == HotplugEvent::Kind::Arrival;
            if (options.json) {
                Json::Value event(Json::objectValue);
                event["event"] = arrival ? "arrival" : "removal";
                event["path"] = e.devnode;
                if (arrival) event["serial"] = e.serial;
                event["tolka"] = e.tolka;
                out << cli::jsonText(event) << '\n';
            } else {
                out << (arrival ? "arrival " : "removal ") << e.devnode;
                if (arrival) out << ' ' << escapeControls(e.serial);
                if (!e.tolka) out << " (not a Tolka)";
                out << '\n';
            }
            out.flush();
            ++seen;
        });
        // Nobody is reading what is watched any more (a full disk, a closed pipe): watching on is pointless.
        if (!out) return cli::kFailed;
    }
    return cli::kOk;
}

}  // namespace qv7::hid
