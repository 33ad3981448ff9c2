// Device selection and the start-up conversation for qv7ctl.
#include "cli/device_connection.h"

#include <cstdio>
#include <optional>

#include "app/device_name.h"
#include "cli/tolka_cli.h"
#include "common/gbk_text.h"
#include "device/local_transport.h"
#include "device/transfer_progress.h"
#include "sim/sim_transport.h"

namespace qv7::cli {

// Maps the device string to a transport. An empty string skips parsing and goes straight to
// hid::openTolka with an empty argument. Otherwise parseDeviceName picks the kind, and a simulated
// or socket name gets its own transport. exitCode is set to kNoDevice before any branch, so every
// null return carries that code, with `error` filled by whichever callee failed.
std::unique_ptr<ReportTransport> openTransport(const std::string& device, int& exitCode, std::string& error) {
    // Failing to find what the name points at and failing to read the name both leave nothing to talk to.
    exitCode = kNoDevice;
    if (device.empty()) return hid::openTolka({}, error);
    const std::optional<DeviceName> name = parseDeviceName(device, error);
    // A name that does not parse returns null with parseDeviceName's message already in `error`.
    if (!name) return nullptr;
    switch (name->kind) {
    case DeviceName::Kind::Simulated: {
        sim::SimConfig config = sim::defaultConfig();
        // A non-empty argument replaces the firmware version the simulated device reports; without
        // one the default configuration's version stays.
        if (!name->argument.empty()) config.firmwareVersion = name->argument;
        return std::make_unique<sim::SimTransport>(config);
    }
    case DeviceName::Kind::Socket:
        return LocalTransport::connect(name->argument, error);
    case DeviceName::Kind::FirstTolka:
    case DeviceName::Kind::HidPath:
        // These two kinds leave the switch and share the openTolka call below, which gets the
        // parsed argument.
        break;
    }
    return hid::openTolka(name->argument, error);
}

DeviceConnection::DeviceConnection(const Options& options) : options_(options) {
    // Registered before any transport exists, so the driver's messages reach showMessage from the
    // very first step of open().
    driver_.setMessageSink(this);
    if (options_.trace) {
        driver_.setDiagnostics([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); });
    } else {
        driver_.setDiagnostics([](std::string_view) {});  // the command's own output stays clean
    }
}

// Each event sets one public flag that the command code polls. kProgress copies the driver's
// percentage into lastProgress and passes it on to onProgress only when a callback is installed.
// parametersSeen_ is the flag open() waits on.
void DeviceConnection::onLinkEvent(LinkEvent e) {
    if (e == LinkEvent::kParameters) parametersSeen_ = true;
    else if (e == LinkEvent::kUpdateDone) updateDone = true;
    else if (e == LinkEvent::kQuickKeyWritten) quickKeyWritten = true;
    else if (e == LinkEvent::kProgress) {
        lastProgress = driver_.progressPercent();
        if (onProgress) onProgress(lastProgress);
    }
}

void DeviceConnection::showMessage(const std::string& text, const std::string& caption) {
    // runUntil and runTransfer compare the size of this vector before and after a run: any message
    // added during the run ends it and turns Done into kFailed.
    messages.push_back(caption + ": " + text);
    std::fprintf(stderr, "qv7ctl: device: %s (%s)\n", text.c_str(), caption.c_str());
}

// Order matters: the transport first, then the optional recording wrapper around it, then the
// runner built on whatever transport_ finally is, then connect and the wait. A failure before the
// runner exists returns at once with the message already printed.
int DeviceConnection::open() {
    int code = kNoDevice;
    std::string error;
    transport_ = openTransport(options_.device, code, error);
    if (!transport_) {
        std::fprintf(stderr, "qv7ctl: %s\n", error.c_str());
        return code;
    }
    if (!options_.record.empty()) {
        recorder_ = std::make_shared<ReportRecorder>();
        if (!recorder_->open({options_.record, std::string("qv7ctl ") + QV7_VERSION, options_.recordRaw,
                              ReportRecorder::kDefaultLimitBytes},
                             error)) {
            std::fprintf(stderr, "qv7ctl: %s\n", error.c_str());
            return kFailed;
        }
        // Taken before the wrap, because afterwards transport_ is the RecordingTransport and a
        // cast on it no longer finds the socket; for any other transport this stays null.
        socket_ = dynamic_cast<const LocalTransport*>(transport_.get());
        transport_ = std::make_unique<RecordingTransport>(std::move(transport_), recorder_);
    }
    runner_ = std::make_unique<LinkRunner>(driver_, *transport_, clock_, this);
    runner_->session().connect(1);
    // The start-up ends only when parameters were reported and the driver has gone back to its
    // idle step. The limit is seconds times 1000, e.g. the default 5 becomes 5000 ms.
    const int rc = runUntil([this] { return parametersSeen_ && driver_.step() == kStepIdle; },
                            static_cast<int64_t>(options_.timeoutSec) * 1000, "the start-up conversation");
    // The identity is noted whatever rc is, so a failed start-up still leaves what the driver
    // learned in the recording.
    if (recorder_) {
        recorder_->note("firmware", driver_.identity().FirmwareVersion);
        recorder_->note("hardware", driver_.identity().HardwareVersion);
    }
    return rc;
}

DeviceConnection::~DeviceConnection() {
    // Without --record there is nothing to close; with it, the limit warning follows close so it
    // reports the final state.
    if (!recorder_) return;
    recorder_->close();
    if (recorder_->limitReached())
        std::fprintf(stderr, "qv7ctl: the recording %s stopped at its size limit\n", recorder_->path().c_str());
}

int DeviceConnection::runUntil(const std::function<bool()>& done, int64_t timeoutMs, const char* what) {
    const std::size_t before = messages.size();
    // `before` is captured by reference, so a message arriving mid-run stops the runner even when
    // `done` never holds; Done then maps to kFailed.
    switch (runner_->runUntil([&] { return done() || messages.size() != before; }, timeoutMs)) {
    case LinkRunner::Outcome::Done:
        return messages.size() == before ? kOk : kFailed;
    // A vanished link that carries a refusal text from the socket's server becomes kInUse; any
    // other loss is kNoDevice.
    case LinkRunner::Outcome::Gone:
        // Under a recording the link sits behind the recorder: the pointer kept when it was wrapped finds it.
        if (const auto* socket = socket_ ? socket_ : dynamic_cast<const LocalTransport*>(transport_.get());
            socket && !socket->refusal().empty()) {
            // Another user's program, which does not share our lock, has the device: the server said so.
            std::fprintf(stderr, "qv7ctl: the Tolka (%s) is in use by another program: %s\n",
                         transport_->describe().c_str(), socket->refusal().c_str());
            return kInUse;
        }
        std::fprintf(stderr, "qv7ctl: the device went away during %s\n", what);
        return kNoDevice;
    case LinkRunner::Outcome::TimedOut:
        break;
    }
    // The seconds printed are whole seconds of the limit, e.g. 5000 ms prints 5; the driver step
    // is added to show where the conversation stopped.
    std::fprintf(stderr, "qv7ctl: no answer from %s within %lld s during %s (driver step %d)\n",
                 transport_->describe().c_str(), static_cast<long long>(timeoutMs / 1000), what, driver_.step());
    return kNoDevice;
}

int DeviceConnection::runTransfer(const std::function<bool()>& done) {
    const std::size_t before = messages.size();
    TransferProgress progress;
    progress.start(driver_, clock_.nowMs());
    const int64_t idleMs = static_cast<int64_t>(options_.timeoutSec) * 1000;
    // Unlike runUntil, the limit here is time without progress: progress.observe reports movement,
    // and the run times out only after idleMs with none.
    switch (runner_->runWhileProgressing([&] { return done() || messages.size() != before; },
                                         [&] { return progress.observe(driver_, clock_.nowMs()); }, idleMs)) {
    case LinkRunner::Outcome::Done:
        return messages.size() == before ? kOk : kFailed;
    case LinkRunner::Outcome::Gone:
        std::fprintf(stderr, "qv7ctl: the device went away during the firmware transfer\n");
        return kNoDevice;
    case LinkRunner::Outcome::TimedOut:
        break;
    }
    // Set only on a time-out, for the caller to print; the other outcomes leave `stalled` as it
    // was.
    stalled = progress.stalledText();
    return kNoDevice;
}

std::string displayText(const std::string& gbk) { return gbk::toUtf8Display(gbk); }

}  // namespace qv7::cli
