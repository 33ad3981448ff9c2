// qv7ctl preset list|show|apply|save|delete and key store: the panel's preset library from the shell.
#include <cstdio>
#include <span>
#include <vector>

#include "app/preset_commands.h"
#include "cli/commands.h"
#include "cli/panel_handover.h"
#include "common/app_dir.h"
#include "common/gbk_text.h"
#include "common/output_file.h"
#include "common/path_text.h"
#include "presets/preset_exchange.h"
#include "presets/preset_library.h"
#include "presets/quick_keys.h"

namespace qv7::cli {

namespace {

// Notices about para.bin are told at once, in English, as they happen.
struct CliPresetUi : HeadlessPresetUi {
    // Each para.bin notice is printed as it arrives, not collected with the other messages.
    void fileNotice(const PresetFileNotice& notice) override {
        std::fprintf(stderr, "qv7ctl: %s\n", notice.english.c_str());
    }
};

// The library as the panel sees it, with its messages going to standard error.
struct Library {
    // Declared before lib, which is built with a reference to it; members are initialised in
    // declaration order.
    CliPresetUi ui;
    // The library file is para.bin in the application directory; the callback given does nothing.
    PresetLibrary lib{ui, pathFromUtf8(GetAppDirFile("para.bin")), [](std::string_view) {}};
    // The library is loaded on construction, so every command works on the stored presets.
    Library() { lib.InitPresetLibrary(); }
    void reportMessages() { std::fputs(messages()().c_str(), stderr); }
    // Returns a callable that drains ui.messages each time it runs, so no message is printed
    // twice; reportMessages runs it at once.
    PresetMessages messages() {
        return [this] {
            std::string lines;
            for (const auto& m : ui.messages) lines += presetMessageLine(m.text, m.caption);
            ui.messages.clear();
            return lines;
        };
    }
    // Copies the command's output and error text to the matching streams and returns its code as
    // the exit code.
    static int print(const PresetCommandResult& r) {
        std::fwrite(r.out.data(), 1, r.out.size(), stdout);
        std::fwrite(r.err.data(), 1, r.err.size(), stderr);
        return r.code;
    }
    // An unknown name or number prints the hint and gives an empty result.
    std::optional<int> find(const std::string& arg) {
        auto i = findPreset(lib, arg);
        if (!i)
            std::fprintf(stderr, "qv7ctl: no preset named or numbered '%s' (see qv7ctl preset list)\n", arg.c_str());
        return i;
    }
};

std::string shownName(const PresetEntry& e) { return gbk::toUtf8Display(e.nameBytes()); }

bool oneArgument(const Args& args, const char* command, const char* what) {
    if (args.size() == 1) return true;
    std::fprintf(stderr, "qv7ctl: %s needs %s\n", command, what);
    return false;
}

// Waits for the driver to return to idle under the options' timeout, given in seconds and passed
// in milliseconds.
int waitAcknowledged(DeviceConnection& c, const Options& o, const char* what) {
    return c.runUntil([&] { return c.driver().step() == kStepIdle; }, static_cast<int64_t>(o.timeoutSec) * 1000, what);
}

}  // namespace

int cmdPresetList(const Options& o, const Args& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "qv7ctl: preset list takes no arguments\n");
        return kUsage;
    }
    // When a running panel answers, its exit code is returned and para.bin is not opened here;
    // otherwise the library is read locally.
    if (const auto code = askRunningPanel(o, {"preset", "list"})) return *code;
    Library l;
    return l.print(presetListCommand(l.lib, o.json));
}

int cmdPresetShow(const Options& o, const Args& args) {
    if (!oneArgument(args, "preset show", "a preset name or index")) return kUsage;
    if (const auto code = askRunningPanel(o, {"preset", "show", args[0]})) return *code;
    Library l;
    return l.print(presetShowCommand(l.lib, args[0], o.json));
}

int cmdPresetApply(const Options& o, const Args& args) {
    if (!oneArgument(args, "preset apply", "a preset name or index")) return kUsage;
    // Apply reads the preset locally and is not handed to a panel.
    Library l;
    const auto i = l.find(args[0]);
    if (!i) return kUsage;
    DeviceConnection c(o);
    if (const int rc = c.open(); rc != kOk) return rc;
    mfi& d = c.driver();
    // The preset is fitted to this device against its current parameters; no result means it does
    // not suit this firmware.
    const auto set = presetForDevice(l.lib.entry(*i).set, d.deviceParameters(), d);
    if (!set) {
        // Checks the stored set again to get the failing code, then names the validated field with
        // that code, or "?" when no field matches.
        ParameterSet probe = l.lib.entry(*i).set;
        const int code = d.mfiCheckPara(probe, d.parameterCount());
        const char* field = "?";
        for (const auto& f : parameterFields())
            if (f.validated && f.code == code) field = f.name;
        std::fprintf(stderr, "qv7ctl: preset %s does not suit firmware %s: %s is out of range; nothing sent\n",
                     shownName(l.lib.entry(*i)).c_str(), d.identity().FirmwareVersion.c_str(), field);
        return kUsage;
    }
    d.mfiSetPara(*set);
    return waitAcknowledged(c, o, "setpara");
}

int cmdPresetSave(const Options& o, const Args& args) {
    if (!oneArgument(args, "preset save", "a name (at most 10 GBK bytes: 5 Chinese characters or 10 letters)"))
        return kUsage;
    Library l;
    // A full library is caught before connecting; savePreset is still called with an empty set so
    // the library supplies its own message.
    if (l.lib.isFull()) {
        l.lib.savePreset(args[0], ParameterSet{});  // says so in the library's own words
        l.reportMessages();
        return kFailed;
    }
    DeviceConnection c(o);
    if (const int rc = c.open(); rc != kOk) return rc;
    // A panel that runs without this Tolka still keeps the list: it saves what was read here into it.
    const ParameterSet& set = c.driver().deviceParameters();
    // The panel is asked only after the device has been read, and the parameters travel along as
    // hex.
    if (const auto code = askRunningPanel(o, {"preset", "save", args[0], kParametersOption, parametersHex(set)}))
        return *code;
    return l.print(presetSaveCommand(l.lib, args[0], set, l.messages()));
}

int cmdPresetDelete(const Options& o, const Args& args) {
    if (!oneArgument(args, "preset delete", "a user preset's name or index")) return kUsage;
    if (const auto code = askRunningPanel(o, {"preset", "delete", args[0]})) return *code;
    Library l;
    return l.print(presetDeleteCommand(l.lib, args[0], l.messages()));
}

int cmdPresetExport(const Options&, const Args& args) {
    if (args.empty()) {
        std::fprintf(stderr, "qv7ctl: preset export needs a file ('-' for standard output), after any preset names\n");
        return kUsage;
    }
    Library l;
    std::vector<PresetEntry> chosen;
    // With only the file given, every user preset from FIRST_USER_INDEX on is exported.
    if (args.size() == 1) {
        const auto all = l.lib.entries();
        chosen.assign(all.begin() + static_cast<std::ptrdiff_t>(FIRST_USER_INDEX), all.end());
    }
    // Every argument but the last names a preset; one unknown name aborts before anything is
    // written.
    for (std::size_t k = 0; k + 1 < args.size(); ++k) {
        const auto i = l.find(args[k]);
        if (!i) return kUsage;
        chosen.push_back(l.lib.entry(*i));
    }
    const std::string text = presetDocument(chosen);
    const std::string& file = args.back();
    if (file == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "qv7ctl: cannot write to standard output\n");
            return kFailed;
        }
        return kOk;
    }
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto r = writeOutputFile(pathFromUtf8(file), bytes);
    if (!r) {
        std::fprintf(stderr, "qv7ctl: %s\n", r.error.c_str());
        return kFailed;
    }
    // Standard output named by its path holds the document alone, as '-' does.
    if (r.descriptor == 1) return kOk;
    std::printf("exported %zu presets to %s\n", chosen.size(), file.c_str());
    return kOk;
}

int cmdPresetImport(const Options& o, const Args& args) {
    // --replace is recognised only as the first argument.
    const bool replace = !args.empty() && args[0] == "--replace";
    if (args.size() != (replace ? 2u : 1u)) {
        std::fprintf(stderr,
                     "qv7ctl: preset import needs one file ('-' for standard input), after --replace if given\n");
        return kUsage;
    }
    const std::string& file = args.back();
    PresetExchangeError error;
    std::string text;
    if (file == "-") {
        // One byte past the bound tells a file that is too large from one that just fits.
        text.resize(kMaxPresetDocumentBytes + 1);
        std::size_t n = 0;
        // Reads until the buffer is full or fread returns 0, whether at end of input or on an
        // error, and ferror tells which.
        while (n < text.size()) {
            const std::size_t got = std::fread(text.data() + n, 1, text.size() - n, stdin);
            if (got == 0) break;
            n += got;
        }
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "qv7ctl: cannot read standard input\n");
            return kFailed;
        }
        text.resize(n);
        // Input longer than the bound becomes the same error a file that is too large would give.
        if (n > kMaxPresetDocumentBytes) error = oversizedDocument(n);
    } else {
        text = readPresetDocument(pathFromUtf8(file), error);
    }
    // Any read error shows up as non-empty English text.
    if (!error.english.empty()) {
        std::fprintf(stderr, "qv7ctl: %s\n", error.english.c_str());
        return kUsage;
    }
    // The running panel's library takes it, so the window lists it and its next save keeps it.
    Args words = {"preset", "import"};
    // The words sent include --replace and the file name, and the text already read goes with
    // them, so the panel does not read standard input itself.
    words.insert(words.end(), args.begin(), args.end());
    if (const auto code = askRunningPanel(o, words, text)) return *code;
    Library l;
    return l.print(presetImportCommand(l.lib, file, text, replace, l.messages()));
}

int cmdKeyStore(const Options& o, const Args& args) {
    // Arguments are the key first, then the preset.
    if (args.size() != 2 || args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '2') {
        std::fprintf(stderr, "qv7ctl: key store needs a key (0, 1 or 2) and a preset name or index\n");
        return kUsage;
    }
    Library l;
    const auto i = l.find(args[1]);
    if (!i) return kUsage;
    DeviceConnection c(o);
    if (const int rc = c.open(); rc != kOk) return rc;
    // Gives the caption for the key or nothing. On success the acknowledgement is awaited under
    // the name SetRepPara before the new contents are reported.
    const auto caption = ReplaceQuickKey(c.driver(), l.lib.entry(*i), args[0][0] - '0');
    if (!caption) {
        std::fprintf(stderr, "qv7ctl: preset %d cannot be stored in a key\n", *i);
        return kUsage;
    }
    if (const int rc = waitAcknowledged(c, o, "SetRepPara"); rc != kOk) return rc;
    std::printf("key %c now holds %s\n", args[0][0], caption->c_str());
    return kOk;
}

}  // namespace qv7::cli
