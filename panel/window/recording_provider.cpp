// Recording the window's conversations, one after another, into one file.
#include "panel/window/recording_provider.h"

namespace qv7::panel {

RecordingProvider::RecordingProvider(std::unique_ptr<DeviceProvider> inner, std::shared_ptr<ReportRecorder> recorder)
    : inner_(std::move(inner)), recorder_(std::move(recorder)) {
    // Hot-plug notices come from the source; the host listens on this object.
    inner_->onArrival = [this] {
        // Checked when each notice comes, not when it is wired, so the host may set onArrival and
        // onRemoval after construction; an unset callback drops the notice.
        if (onArrival) onArrival();
    };
    inner_->onRemoval = [this] {
        if (onRemoval) onRemoval();
    };
}

ReportTransport* RecordingProvider::open() {
    // Passed down at every open, so a socket set on this object after construction still reaches
    // the inner source.
    inner_->handoverSocket = handoverSocket;
    ReportTransport* device = inner_->open();
    if (device == nullptr) return nullptr;
    recorder_->note("event", "connected");
    // The previous wrapper is freed only here, at the next successful open; a failed open keeps
    // it.
    transport_ = std::make_unique<RecordingTransport>(*device, recorder_);
    return transport_.get();
}

std::string RecordingProvider::startRecording(const std::string& path, bool raw) {
    std::string error;
    if (!recorder_->open({path, std::string("qv7-panel ") + QV7_VERSION, raw, ReportRecorder::kDefaultLimitBytes},
                         error))
        return error;
    recorder_->note("device", inner_->describe());
    // A transport already made means a device was opened before this recording began.
    if (transport_) recorder_->note("event", "started in the middle of a conversation");
    return {};
}

std::string RecordingProvider::describeRecording() const {
    const std::string path = recorder_->path();
    // An empty path means no recording was ever opened.
    if (path.empty()) return "none";
    if (recorder_->isOpen()) return path + " (recording)";
    return path + (recorder_->limitReached() ? " (stopped at its size limit)" : " (finished)");
}

}  // namespace qv7::panel
