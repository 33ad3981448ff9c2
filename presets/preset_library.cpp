// The preset library's operations, driven alike by the Qt window and by qv7ctl.
#include "presets/preset_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "common/atomic_file.h"
#include "common/path_text.h"
#include "common/process.h"
#include "common/system_error.h"
#include "params/builtin_presets.h"
#include "params/preset_file.h"

namespace qv7 {

namespace {

// The window's words for what the load left out.
std::string chineseLoadProblem(const PresetFileLoad& load) {
    // Each whole-file fault returns a single phrase from inside the switch, and only None falls
    // through to the list of skipped records below, so a refused file never also lists records.
    const std::string size = std::to_string(load.size);
    switch (load.fault) {
    case PresetFileFault::Unreadable:
        return std::string("无法读取（") + platformErrorText(static_cast<PlatformErrorCode>(load.error)) + "）";
    case PresetFileFault::NotRegularFile:
        return "不是普通文件";
    case PresetFileFault::OverLimit:
        return "文件大小 " + size + " 字节，超过 " + std::to_string(kMaxUserPresetRecords) + " 条的上限";
    case PresetFileFault::NotWholeRecords:
        return "文件大小 " + size + " 字节，不是 " + std::to_string(kUserPresetRecordSize) + " 的整数倍";
    case PresetFileFault::ChangedWhileRead:
        return "读取时文件长度有变化";
    case PresetFileFault::None:
        break;
    }
    std::string out;
    // At most ten record numbers are named. For example, 13 skipped records name the first ten and
    // then add the total of 13, so a badly damaged file still gives a notice of bounded length.
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < load.skipped.size() && i < kListed; ++i) {
        const auto& r = load.skipped[i];
        // The first record gets no leading separator and each later one gets the list comma before
        // it, so the pieces join into one sentence.
        out += (i ? "、第" : "第") + std::to_string(r.number) +
               (r.fault == RecordFault::Checksum ? "条（校验和错误）" : "条（记录头错误）");
    }
    if (load.skipped.size() > kListed) out += "等共 " + std::to_string(load.skipped.size()) + " 条";
    return out;
}

// Builds one of two wordings: one for a file refused as a whole, whose presets are all missing,
// and one for a file whose listed records were skipped. Both end with the promise that
// keepUnloadedFile carries out before the next write.
PresetFileNotice loadNotice(const std::filesystem::path& file, const PresetFileLoad& load) {
    const std::string path = pathToUtf8(file);
    PresetFileNotice n;
    n.caption = preset_text::kCaptionNotice;
    if (load.fault != PresetFileFault::None) {
        n.text = "效果文件 " + path + " 无法载入：" + chineseLoadProblem(load) + "，其中的效果都没有列出。";
        n.english = path + ": no user presets loaded: " + describeLoadProblem(load);
    } else {
        n.text = "效果文件 " + path + " 中有记录无法载入，已跳过：" + chineseLoadProblem(load) + "。";
        n.english = path + ": " + describeLoadProblem(load);
    }
    n.text += "保存或删除效果前，会先把原文件另存一份。";
    n.english += "; the file will be kept as a copy before it is next written";
    return n;
}

// ".damaged-YYYYMMDD-HHMMSS" in local time, as the user would look for it.
std::string damagedSuffix(std::time_t now) {
    const std::tm local = localTime(now);
    char stamp[32];
    // The stamp is 15 characters, for example 20240102-030405, which fits the 32-byte buffer with
    // room to spare.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(".damaged-") + stamp;
}

}  // namespace

void HeadlessPresetUi::insertItem(int index, const std::string& text) {
    // An index equal to the item count is accepted and appends at the end, which is how AddPreset
    // adds items at position count_.
    if (index < 0 || index > static_cast<int>(items.size())) return;
    items.insert(items.begin() + index, text);
}

void HeadlessPresetUi::removeItem(int index) {
    // Out-of-range indices are ignored, as are inserts past the end, so this headless list never
    // throws on a stale index.
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    items.erase(items.begin() + index);
    // As a combo box does: removing the selected item leaves no selection.
    if (selected == index) selected = -1;
    else if (selected > index) --selected;
}

std::string HeadlessPresetUi::itemText(int index) const {
    // An out-of-range index reads as an empty string rather than failing.
    if (index < 0 || index >= static_cast<int>(items.size())) return {};
    return items[static_cast<std::size_t>(index)];
}

PresetLibrary::PresetLibrary(PresetUi& ui, std::filesystem::path file, LineWriter trace)
    : ui_(ui), file_(std::move(file)), trace_(orStdout(std::move(trace))) {}

void PresetLibrary::traceLine(const char* fmt, int value) {
    // Both formats used here fit: the longest line, "total(-2147483648)" plus a newline, is 19
    // characters, and snprintf would cut anything longer at 31.
    char line[32];
    std::snprintf(line, sizeof line, fmt, value);
    trace_(line);
}

void PresetLibrary::message(std::string_view text, std::string_view caption) {
    ui_.showMessage(std::string(text), std::string(caption));
}

// Rebuilds the list from scratch in the order the rest of the class relies on: the built-ins
// first, then the presets of the user file, then selects item 0. Indices from FIRST_USER_INDEX up
// are treated as user presets everywhere else.
void PresetLibrary::InitPresetLibrary() {
    // Items are removed from last to first so that each removal leaves the indices still to be
    // removed unchanged.
    for (int i = count_ - 1; i >= 0; --i) ui_.removeItem(i);
    slots_.fill(PresetEntry{});
    count_ = 0;
    selection_ = -1;
    for (const auto& e : BuiltinPresets()) AddPreset(e);
    LoadUserPresets();
    select(0);
}

// Keeps slots_ and the list in step by putting the entry at the same position count_ in both. When
// the library is full it returns false and changes neither.
bool PresetLibrary::AddPreset(const PresetEntry& entry) {
    if (isFull()) return false;
    slots_[static_cast<std::size_t>(count_)] = entry;
    ui_.insertItem(count_, entry.displayName());
    ++count_;
    return true;
}

void PresetLibrary::LoadUserPresets() {
    // A save killed half-way leaves its temporary file; this is the start after it.
    removeStaleTemporaryFiles(file_);
    // Stamped before it is read: a change between the two shows as a change at the next look, never as none.
    stamp_ = stampFile(file_, kMaxPresetFileSize);
    const PresetFileLoad load = loadUserPresetFile(file_);
    // The first entry that does not fit ends the loop, since no later one would fit either; the
    // rest of the file stays unlisted.
    for (const auto& e : load.entries)
        if (!AddPreset(e)) break;
    // While this flag is set, the next write first keeps a copy of the file through
    // keepUnloadedFile, so records that were not loaded are not lost by an overwrite.
    mustKeepFile_ = load.mustBeKept();
    if (mustKeepFile_) ui_.fileNotice(loadNotice(file_, load));
}

// Returns true at once when nothing needs keeping. Otherwise it copies the file beside itself
// under a damaged suffix and returns false on failure, which makes SaveUserPresets and
// removeUserPreset write nothing.
bool PresetLibrary::keepUnloadedFile() {
    if (!mustKeepFile_) return true;
    // clock_, when it is set, supplies the time for the suffix instead of the system clock.
    const auto kept = keepCopyBeside(file_, damagedSuffix(clock_ ? clock_() : std::time(nullptr)));
    const std::string path = pathToUtf8(file_);
    if (!kept.result) {
        lastFileError_ = kept.result.error;
        ui_.fileNotice({"效果文件 " + path + " 未能完整载入，也无法另存一份（" + kept.result.error +
                            "），为免丢失其中的效果，没有写入。",
                        std::string(preset_text::kCaptionError),
                        "not writing " + path + ": it could not be loaded whole and no copy of it could be kept"});
        return false;
    }
    // The flag is cleared only after a copy succeeded, so one copy is made per load. After a
    // failure it stays set and each later write tries again.
    mustKeepFile_ = false;
    // An empty path: the file went away meanwhile, so there is nothing left to lose.
    if (!kept.path.empty())
        ui_.fileNotice({"效果文件 " + path + " 未能完整载入，原文件已另存为 " + pathToUtf8(kept.path) + "。",
                        std::string(preset_text::kCaptionNotice),
                        "kept " + path + ", which could not be loaded whole, as " + pathToUtf8(kept.path)});
    return true;
}

// Encodes the user presets, refuses when the file changed since stamp_, keeps a copy if one is
// needed, and writes atomically. The order matters: the change check comes before the copy so that
// an unseen change is neither copied nor overwritten.
bool PresetLibrary::SaveUserPresets() {
    traceLine("total(%d)\n", count_);
    // With no user presets nothing is written and the result is success. When the last user preset
    // goes, removeUserPreset deletes the file itself.
    if (count_ <= static_cast<int>(FIRST_USER_INDEX)) return true;
    std::vector<uint8_t> bytes;
    // Encoding allocates the whole file image, and running out of memory is reported as a failed
    // save instead of escaping to the window.
    try {
        bytes = encodeUserPresets(entries().subspan(FIRST_USER_INDEX));
    } catch (const std::bad_alloc&) {
        lastFileError_ = "out of memory for " + pathToUtf8(file_);
        message(preset_text::kSaveFailed, preset_text::kCaptionNotice);
        return false;
    }
    // Each change reloads a changed file first; one that changed again since is not written over unseen.
    if (fileChanged()) {
        lastFileError_ = file_.string() + " was changed by another program while this change was made; nothing written";
        message(preset_text::kSaveFailed, preset_text::kCaptionNotice);
        return false;
    }
    if (!keepUnloadedFile()) return false;
    if (const auto r = writeFileAtomically(file_, bytes); !r) {
        lastFileError_ = r.error;
        message(preset_text::kWriteFailed, preset_text::kCaptionError);
        return false;
    }
    // The new stamp comes from the bytes just written, so the next fileChanged compares against
    // this write without reading the file back.
    stamp_ = stampOfContents(std::move(bytes));
    lastFileError_.clear();
    return true;
}

bool PresetLibrary::fileChanged() const { return stampFile(file_, kMaxPresetFileSize) != stamp_; }

// Reloads only the user part: built-ins stay and user items are dropped from the end. The previous
// selection is then found again by value, and the method returns whether a reload happened.
bool PresetLibrary::reloadIfChanged() {
    if (!fileChanged()) return false;
    const int selected = selection_;
    std::optional<PresetEntry> selectedEntry;
    // Only a user selection is remembered as an entry. A built-in selection or none keeps its
    // index, since built-ins do not move.
    if (selected >= static_cast<int>(FIRST_USER_INDEX) && selected < count_)
        selectedEntry = slots_[static_cast<std::size_t>(selected)];
    for (int i = count_ - 1; i >= static_cast<int>(FIRST_USER_INDEX); --i) {
        ui_.removeItem(i);
        slots_[static_cast<std::size_t>(i)] = PresetEntry{};
    }
    // min only ever lowers count_ to the first user index, never raises it.
    count_ = std::min(count_, static_cast<int>(FIRST_USER_INDEX));
    LoadUserPresets();
    int next = selected;
    if (selectedEntry) {
        next = findUserEntry(*selectedEntry, selected);
        // Falls back to the nearest valid index. For example, selection 12 with 10 items left
        // after the reload becomes 9.
        if (next < 0) next = std::min(selected, count_ - 1);
    }
    select(next);
    ui_.enableDelete(deleteAllowed());
    return true;
}

// Prefers the hint position, so among equal duplicates the one at the old place wins, then scans
// the user range. Returns -1 when no user preset is equal; built-ins are never matched.
int PresetLibrary::findUserEntry(const PresetEntry& e, int hint) const {
    if (hint >= static_cast<int>(FIRST_USER_INDEX) && hint < count_ && slots_[static_cast<std::size_t>(hint)] == e)
        return hint;
    for (int i = static_cast<int>(FIRST_USER_INDEX); i < count_; ++i)
        if (slots_[static_cast<std::size_t>(i)] == e) return i;
    return -1;
}

// The selection comes from the list itself, so unlike select this does not push it back to the UI.
void PresetLibrary::OnPresetSelected(int index) {
    selection_ = index;
    traceLine("%d\n", index);
    ui_.enableDelete(deleteAllowed());
}

void PresetLibrary::select(int index) {
    selection_ = index;
    ui_.selectItem(index);
}

SaveOutcome PresetLibrary::savePreset(std::string_view utf8Name, const ParameterSet& set) {
    // The reload comes first so that the fullness check and the appended entry both see the file
    // as it is now.
    reloadIfChanged();
    // Checked first: the original appended past the 200 slots and lost the preset.
    if (isFull()) {
        message(preset_text::kLibraryFull, preset_text::kCaptionRefused);
        return SaveOutcome::Full;
    }
    NameFault fault = NameFault::None;
    const auto name = userPresetName(utf8Name, fault);
    if (!name) {
        message(nameFaultText(fault), preset_text::kCaptionRefused);
        return SaveOutcome::BadName;
    }
    // When the write then fails, the new entry stays in the list; addPresets, by contrast, rolls
    // back.
    AddPreset(PresetEntry::make(set, *name));
    return SaveUserPresets() ? SaveOutcome::Saved : SaveOutcome::WriteFailed;
}

// Works in passes: deciding add or replace for each entry, refusing on a clash before anything
// changes, checking room, applying, and restoring everything when the save fails.
AddPresetsResult PresetLibrary::addPresets(std::span<const PresetEntry> entries, bool replace) {
    reloadIfChanged();
    AddPresetsResult r;
    std::vector<int> targets;  // per entry: the user preset it replaces, or -1
    targets.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        int target = -1;
        for (int i = static_cast<int>(FIRST_USER_INDEX); i < count_ && target < 0; ++i)
            if (slots_[static_cast<std::size_t>(i)].nameBytes() == entries[k].nameBytes()) target = i;
        if (target >= 0 && !replace) {
            r.outcome = AddPresetsResult::Outcome::Clash;
            r.clash = k;
            return r;
        }
        targets.push_back(target);
        if (target < 0) ++r.added;
        else ++r.replaced;
    }
    // Only additions need room, since replacements reuse their slot. For example, with room for 2
    // and 3 new names the result is Full with room 2 and nothing changed.
    if (r.added > static_cast<int>(MAX_PRESETS) - count_) {
        r.outcome = AddPresetsResult::Outcome::Full;
        r.room = static_cast<int>(MAX_PRESETS) - count_;
        return r;
    }
    // A snapshot of slots, count and selection is taken so that a failed save can restore the list
    // exactly.
    const auto before = slots_;
    const int countBefore = count_;
    const int selectionBefore = selection_;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (targets[k] < 0) {
            AddPreset(entries[k]);
            continue;
        }
        slots_[static_cast<std::size_t>(targets[k])] = entries[k];
        ui_.removeItem(targets[k]);
        ui_.insertItem(targets[k], entries[k].displayName());
    }
    if (r.replaced > 0) select(selectionBefore);  // a list item that was taken out and put back lost it
    if (SaveUserPresets()) return r;
    // All or nothing: the list goes back to what the unchanged file holds.
    for (int i = count_ - 1; i >= static_cast<int>(FIRST_USER_INDEX); --i) ui_.removeItem(i);
    slots_ = before;
    count_ = countBefore;
    for (int i = static_cast<int>(FIRST_USER_INDEX); i < count_; ++i)
        ui_.insertItem(i, slots_[static_cast<std::size_t>(i)].displayName());
    select(selectionBefore);
    r.outcome = AddPresetsResult::Outcome::WriteFailed;
    return r;
}

void PresetLibrary::SavePresetAs(const ParameterSet& controlSetting) {
    // Refused before the dialog, so nobody types a name that cannot be kept.
    if (isFull()) {
        message(preset_text::kLibraryFull, preset_text::kCaptionRefused);
        return;
    }
    const auto name = ui_.askName();
    // No name means the dialog was cancelled, and nothing is saved.
    if (!name) return;
    savePreset(*name, controlSetting);
}

void PresetLibrary::DeletePreset() {
    const int i = selection_;
    traceLine("%d\n", i);
    // Built-ins and the no-selection case -1 cannot be deleted.
    if (i < static_cast<int>(FIRST_USER_INDEX) || i >= count_) return;
    std::string question(preset_text::kDeleteQuestion);
    question += ui_.itemText(i);
    question += preset_text::kDeleteQuestionEnd;
    // The entry is copied before the question, because the list may shift while the question is
    // open.
    const PresetEntry meant = slots_[static_cast<std::size_t>(i)];
    if (!ui_.ask(question, std::string(preset_text::kCaptionNotice))) return;
    // While the question was open a qv7ctl command through the panel may have changed the list.
    if (const int now = findUserEntry(meant, i); now >= 0) removeUserPreset(now);
}

// Returns true only when the rewrite and any removal of the file both succeeded, which is what
// qv7ctl reports.
bool PresetLibrary::removeUserPreset(int i) {
    if (i < static_cast<int>(FIRST_USER_INDEX) || i >= count_) return false;
    // The index is the list's before another program changed the file: the preset meant is found again.
    if (const PresetEntry meant = slots_[static_cast<std::size_t>(i)]; reloadIfChanged()) {
        i = findUserEntry(meant, i);
        if (i < 0) {
            lastFileError_.clear();
            return true;  // another program deleted it already
        }
    }
    const int n = count_;
    ui_.removeItem(i);
    bool fileDone = true;
    // Removing the last item moves the selection to the previous one and disables delete.
    // Otherwise the later items shift down one place and the same index stays selected.
    if (i == n - 1) {
        select(i - 1);
        ui_.enableDelete(false);
        // Only when no user preset is left: otherwise the atomic rewrite below replaces the file, and
        // deleting it first would lose every remaining preset if that rewrite failed.
        if (n - 1 == static_cast<int>(FIRST_USER_INDEX)) {
            fileDone = keepUnloadedFile();
            std::error_code ec;
            // remove returns false without an error when the file is already gone, and that counts
            // as done.
            if (fileDone && !std::filesystem::remove(file_, ec) && ec) {
                // The window says nothing about it, as designed; qv7ctl must not claim the preset is gone.
                lastFileError_ = "cannot remove " + pathToUtf8(file_) + ": " + ec.message();
                fileDone = false;
            }
            // With the file deleted, stamp_ is reset to the default stamp instead of being read
            // from a file.
            if (fileDone) stamp_ = FileStamp{};
        }
    } else {
        for (int k = i; k < n - 1; ++k) slots_[static_cast<std::size_t>(k)] = slots_[static_cast<std::size_t>(k) + 1];
        select(i);
    }
    // The freed last slot is cleared so that no stale entry stays past count_.
    slots_[static_cast<std::size_t>(n - 1)] = PresetEntry{};
    count_ = n - 1;
    // With no user presets left, SaveUserPresets succeeds at once, so the result rests on fileDone
    // alone.
    return SaveUserPresets() && fileDone;
}

void PresetLibrary::ApplyPreset(mfi& driver, ParameterSet& deviceSetting, ParameterSet& controlSetting) {
    const int i = selection_;
    // Nothing to apply without a selection; the original read past the list.
    if (i < 0 || i >= count_) return;
    const PresetEntry& e = slots_[static_cast<std::size_t>(i)];
    // When the list text and the entry disagree, nothing is sent to the device.
    if (ui_.itemText(i) != e.displayName()) {
        message(preset_text::kParameterError, preset_text::kCaptionNotice);
        return;
    }
    const auto set = presetForDevice(e.set, deviceSetting, driver);
    if (!set) return;
    // The device and control copies both take the adjusted set before the UI refresh and the send.
    deviceSetting = *set;
    controlSetting = *set;
    ui_.refreshControls(deviceSetting);
    trace_("mfiSetPara\n");
    driver.mfiSetPara(deviceSetting);
}

// Converts the name to GBK and checks the length in GBK bytes, not UTF-8. For example, a Chinese
// character counts as 2 bytes, not 3.
std::optional<std::string> userPresetName(std::string_view utf8Name, NameFault& fault) {
    auto name = gbk::fromUtf8(utf8Name);
    if (!name) {
        fault = NameFault::NotGbk;
        return std::nullopt;
    }
    if (name->empty() || name->size() > kMaxPresetNameBytes) {
        fault = NameFault::Length;
        return std::nullopt;
    }
    fault = NameFault::None;
    return name;
}

std::string_view nameFaultText(NameFault fault) {
    return fault == NameFault::NotGbk ? preset_text::kNameNotGbk : preset_text::kNameLength;
}

std::vector<PresetListing> listPresets(const PresetLibrary& library) {
    std::vector<PresetListing> out;
    out.reserve(static_cast<std::size_t>(library.count()));
    for (int i = 0; i < library.count(); ++i)
        out.push_back({i, library.entry(i).displayName(), i < static_cast<int>(FIRST_USER_INDEX)});
    return out;
}

std::optional<int> findPreset(const PresetLibrary& library, std::string_view nameOrIndex) {
    if (nameOrIndex.empty()) return std::nullopt;
    // A digit-only text of up to four digits is read as an index; "0042" gives 42. Anything else,
    // including longer digit strings or an index out of range, is looked up as a display name.
    if (nameOrIndex.find_first_not_of("0123456789") == std::string_view::npos) {
        int index = 0;
        // Only the first four digits are summed, so the value cannot overflow; the size check then
        // rejects longer texts as indices.
        for (char c : nameOrIndex.substr(0, 4)) index = index * 10 + (c - '0');
        if (nameOrIndex.size() <= 4 && index < library.count()) return index;
        // Out of range: a user preset may be named with digits only.
    }
    for (int i = 0; i < library.count(); ++i)
        if (library.entry(i).displayName() == nameOrIndex) return i;
    return std::nullopt;
}

std::optional<ParameterSet> presetForDevice(const ParameterSet& preset, const ParameterSet& deviceSetting,
                                            const mfi& driver) {
    // Older firmware is checked over the shorter early parameter set.
    const int count = driver.isOriginalFirmware() ? static_cast<int>(ParameterSet::kEarlySize)
                                                  : static_cast<int>(ParameterSet::kSize);
    if (driver.mfiCheckPara(preset, count) != 0) return std::nullopt;
    ParameterSet out = preset;
    // Applying a preset never changes the analog interface standard or the automatic power-off.
    out.accompany = deviceSetting.accompany;
    out.auto_poweroff = deviceSetting.auto_poweroff;
    out.auto_poweroff_time = deviceSetting.auto_poweroff_time;
    return out;
}

}  // namespace qv7
