/*
 * Carries out qv7ctl's commands in the panel by driving the controller as the window's controls
 * would. A command goes through start(), which reads its words and refuses at once what it can
 * without the device, and then through poll(), which is called again until it returns a reply.
 * poll() waits until the device is open, has sent its parameters and is idle. It then lets begin()
 * either answer at once or queue steps, and runs one queued step per call only while the driver is
 * idle, so each step follows the device's acknowledgement of the one before. Every command ends in
 * finish(), which clears the queue and the busy flag.
 */
#include "panel/core/forwarded_commands.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "app/device_report.h"
#include "panel/core/control_table.h"

namespace qv7::panel {

namespace {

// Holds both single words and two-word pairs; start() tries a pair before the first word alone, so
// "key store 1 x" is taken as "key store" and not as "key".
const std::set<std::string>& commandNames() {
    static const std::set<std::string> names = {"info", "get",          "set",         "mix",      "charge",
                                                "key",  "preset apply", "preset save", "key store"};
    return names;
}

}  // namespace

ForwardedCommands::ForwardedCommands(PanelController& controller, FindPreset findPreset, ForwardedPresets* presets)
    : controller_(controller), findPreset_(std::move(findPreset)), presets_(presets) {}

bool ForwardedCommands::takes(const std::string& command) { return commandNames().count(command) != 0; }

// Standard output reaches qv7ctl only on success, and the exchange also leaves out_ empty for the
// next command.
handover::Reply ForwardedCommands::finish(int code, std::string err) {
    busy_ = false;
    steps_.clear();
    whats_.clear();
    return {code, code == handover::kOk ? std::exchange(out_, {}) : std::string(), std::move(err)};
}

// All three must hold before begin() runs: an open device, its parameters received, and no
// exchange in progress, so the first step starts from an idle driver.
bool ForwardedCommands::deviceReady() const {
    return controller_.deviceOpen() && controller_.driver().mfiParamsReceived() &&
           controller_.driver().step() == kStepIdle;
}

std::optional<handover::Reply> ForwardedCommands::start(const std::vector<std::string>& args, int64_t nowMs,
                                                        const std::optional<std::string>& attachment) {
    busy_ = true;
    started_ = false;
    next_ = 0;
    out_.clear();
    json_ = false;
    int timeoutSec = 5;
    std::vector<std::string> words;
    std::optional<std::string> library;  // the para.bin qv7ctl would use, for its preset commands
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json_ = true;
        } else if (args[i] == handover::kLibraryOption && i + 1 < args.size()) {
            library = args[++i];
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            // from_chars must use the whole word: "30" gives 30, while "30s" stops early and "0"
            // is out of range, so both are refused.
            const auto r = std::from_chars(v.data(), v.data() + v.size(), timeoutSec);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || timeoutSec < 1 || timeoutSec > 3600)
                return usage("--timeout needs seconds from 1 to 3600, got '" + v + "'");
        } else {
            words.push_back(args[i]);
        }
    }
    // One deadline covers both the wait for the device and each step's acknowledgement: with
    // --timeout 30 at nowMs 1000 it is 31000.
    deadlineMs_ = nowMs + int64_t{timeoutSec} * 1000;
    // qv7ctl names the preset file it would use. With a different file the two programs would work
    // on different lists, so the command is answered with kOtherLibrary before any other check.
    if (library && presets_ && !presets_->keeps(*library)) {
        busy_ = false;
        return handover::Reply{handover::kOtherLibrary, {}, "qv7-panel: its presets are not " + *library + "\n"};
    }
    // The preset library's commands that need no device are answered at once, device or not.
    if (presets_ && ForwardedPresets::takesAtOnce(words)) {
        busy_ = false;
        // words[0] and words[1] form the command and the rest are its operands; busy_ is cleared
        // first because no poll() follows this reply.
        return presets_->run(words[0] + " " + words[1], {words.begin() + 2, words.end()}, json_, attachment);
    }
    if (attachment) return usage("only preset import takes an attached document");
    command_.clear();
    if (words.size() >= 2 && takes(words[0] + " " + words[1])) command_ = words[0] + " " + words[1];
    else if (!words.empty() && takes(words[0])) command_ = words[0];
    if (command_.empty())
        return usage("the panel does not carry out `" + (words.empty() ? std::string() : words[0]) + "` for qv7ctl");
    // Operands start after the command's one or two words: "set micVol=5" leaves ["micVol=5"] and
    // "preset apply 3" leaves ["3"].
    operands_.assign(words.begin() + (command_.find(' ') == std::string::npos ? 1 : 2), words.end());

    // What can be refused without the device is refused at once, as qv7ctl alone would.
    if ((command_ == "info" || command_ == "get") && !operands_.empty()) return usage(command_ + " takes no arguments");
    if (command_ == "set") {
        if (operands_.empty()) return usage("set needs NAME=VALUE arguments, e.g. set micVol=5 eqGain[6]=30");
        for (const auto& a : operands_) {
            std::string error;
            // Every assignment is parsed here, so begin() can dereference each parse without
            // checking it again.
            if (!parseAssignment(a, error)) return usage(error);
        }
    }
    if (command_ == "key store") {
        if (operands_.size() != 2 || operands_[0].size() != 1 || operands_[0][0] < '0' || operands_[0][0] > '2')
            return usage("key store needs a key (0, 1 or 2) and a preset name or index");
        if (!findPreset_(operands_[1]))
            return usage("no preset named or numbered '" + operands_[1] + "' (see qv7ctl preset list)");
    }
    if (command_ == "key" &&
        (operands_.size() != 1 || operands_[0].size() != 1 || operands_[0][0] < '0' || operands_[0][0] > '2'))
        return usage("key needs the quick-key number 0, 1 or 2");
    if ((command_ == "mix" || command_ == "charge") &&
        (operands_.size() != 1 || (operands_[0] != "on" && operands_[0] != "off")))
        return usage(command_ + " needs on or off");
    if (command_ == "preset apply") {
        if (operands_.size() != 1) return usage("preset apply needs a preset name or index");
        if (!findPreset_(operands_[0]))
            return usage("no preset named or numbered '" + operands_[0] + "' (see qv7ctl preset list)");
    }
    // The command can finish in this same call when the device is already ready and no exchange is
    // needed, as with info.
    return poll(nowMs);
}

// Runs once, on the first poll() that finds the device ready. It either returns the reply or fills
// steps_ and whats_ in matching order for poll() and returns nothing.
std::optional<handover::Reply> ForwardedCommands::begin() {
    PanelController& c = controller_;
    if (command_ == "info") {
        out_ = info();
        return finish(handover::kOk);
    }
    if (command_ == "get") {
        out_ = get();
        return finish(handover::kOk);
    }
    if (command_ == "preset save") {
        if (!presets_) return usage("the panel does not carry out `preset save` for qv7ctl");
        // The settings the device has acknowledged, as qv7ctl alone saves what it reads from the device.
        auto saved = presets_->save(operands_, c.deviceSetting());
        out_ = std::move(saved.out);
        return finish(saved.code, std::move(saved.err));
    }
    if (command_ == "set") {
        std::vector<Assignment> changes;
        for (const auto& a : operands_) {
            std::string unused;
            changes.push_back(*parseAssignment(a, unused));
        }
        std::string error;
        // Works on the device's acknowledged settings and can still refuse the changes; a refusal
        // becomes a usage reply.
        const auto plan = applyAssignments(c.driver(), c.deviceSetting(), c.deviceAdvanced(), changes, error);
        if (!plan) return usage(error);
        // As the controls send them: the parameters, and once the device has taken them the advanced settings.
        if (plan->parametersChanged) {
            whats_.push_back("setpara");
            // The new parameters are captured now, while the advanced settings are read when the
            // step runs.
            steps_.push_back([&c, p = plan->parameters] { c.applyRecords(p, c.deviceAdvanced()); });
        }
        if (plan->advancedChanged) {
            whats_.push_back("SetAdvanced");
            // Reads deviceSetting() when it runs, which comes after the parameters step has been
            // acknowledged, so it sends the updated parameters together with the new advanced
            // settings.
            steps_.push_back([&c, a = plan->advanced] { c.applyRecords(c.deviceSetting(), a); });
        }
    } else if (command_ == "key") {
        // Maps the key digit to its button: '2' gives index 2, which is kQuickKey3ButtonId.
        // start() has already checked that the digit is 0 to 2.
        const int button = kQuickKeyButtons[static_cast<std::size_t>(operands_[0][0] - '0')];
        whats_.push_back("setmode");
        steps_.push_back([&c, button] { c.onClicked(button, true); });
    } else if (command_ == "mix" || command_ == "charge") {
        const int id = command_ == "mix" ? kStereoMixCheckId : kChargeCheckId;
        whats_.push_back(command_ == "mix" ? "setmix" : "setcharge");
        steps_.push_back([&c, id, on = operands_[0] == "on"] { c.onClicked(id, on); });
    } else if (command_ == "key store") {
        // Sent at once, as the window's "替换" sends it; the reply waits for the device's acknowledgement.
        const auto index = findPreset_(operands_[1]);
        if (!index) return usage("no preset named or numbered '" + operands_[1] + "' (see qv7ctl preset list)");
        // The key is stored here rather than in a step. what_ is set so that a timeout or a lost
        // device while waiting for the acknowledgement is reported as "SetRepPara".
        const auto caption = storeKey_ ? storeKey_(operands_[0][0] - '0', *index) : std::nullopt;
        if (!caption) return usage("preset " + std::to_string(*index) + " cannot be stored in a key");
        what_ = "SetRepPara";
        // Written now but returned only if the acknowledgement arrives and the command finishes
        // with kOk.
        out_ = "key " + operands_[0] + " now holds " + *caption + "\n";
    } else if (command_ == "preset apply") {
        const auto index = findPreset_(operands_[0]);
        if (!index) return usage("no preset named or numbered '" + operands_[0] + "' (see qv7ctl preset list)");
        whats_.push_back("the preset");
        steps_.push_back([&c, i = *index] {
            c.onPresetSelected(i);
            c.onClicked(kApplyPresetButtonId, true);
        });
    }
    // Returning nothing lets poll() continue in the same call, where the first queued step goes
    // out at once because the device was just found idle.
    return std::nullopt;
}

std::optional<handover::Reply> ForwardedCommands::poll(int64_t nowMs) {
    if (!busy_) return std::nullopt;
    const bool late = nowMs >= deadlineMs_;
    // Until begin() has run, only the deadline can end the wait for the device.
    if (!started_) {
        if (!deviceReady()) {
            if (!late) return std::nullopt;
            return finish(handover::kNoDevice,
                          "qv7ctl: the panel holds the Tolka but its conversation was not ready in time\n");
        }
        started_ = true;
        if (auto reply = begin()) return reply;
    }
    // A closed device ends the command at once, deadline or not, while a busy driver is waited for
    // until the deadline. This is also how key store waits for its acknowledgement without any
    // queued step.
    if (controller_.driver().step() != kStepIdle || !controller_.deviceOpen()) {
        if (!controller_.deviceOpen())
            return finish(handover::kNoDevice, "qv7ctl: the device went away during " + what_ + "\n");
        if (!late) return std::nullopt;
        return finish(handover::kNoDevice,
                      "qv7ctl: no answer from the Tolka (through the panel) during " + what_ + "\n");
    }
    // One step per call: for set, the parameters go out first, and the advanced settings go out
    // only on a later call, once the driver is idle again.
    if (next_ < steps_.size()) {
        what_ = whats_[next_];
        steps_[next_++]();
        return std::nullopt;
    }
    // Reached once the last step has been acknowledged, or in the same call when begin() queued no
    // steps.
    return finish(handover::kOk);
}

// Built only from what the controller already holds, so no exchange with the device is needed.
std::string ForwardedCommands::info() const {
    return infoReport(controller_.driver(), controller_.deviceDescription(), controller_.quickKeyNames(), json_);
}

std::string ForwardedCommands::get() const {
    // What the window shows, which is what the device has acknowledged.
    return settingsReport(controller_.deviceSetting().bytes(), controller_.deviceAdvanced().bytes(), json_);
}

}  // namespace qv7::panel
