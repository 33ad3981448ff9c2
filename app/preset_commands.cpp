/*
 * Each preset command works on a PresetLibrary and returns its exit code, standard output and
 * standard error as a PresetCommandResult instead of printing. The commands that change the
 * library start standard error with the messages the callback collects, and call it again after
 * touching the file, so the library's own lines come before the command's. Names and numbers are
 * both resolved through findPreset. Parameter sets cross between programs as lowercase hex, two
 * digits a byte.
 */
#include "app/preset_commands.h"

#include <json/json.h>

#include "app/device_report.h"
#include "app/exit_codes.h"
#include "common/display_width.h"
#include "common/gbk_text.h"
#include "common/path_text.h"
#include "presets/preset_exchange.h"

namespace qv7 {

namespace {

using cli::kFailed;
using cli::kOk;
using cli::kUsage;

std::string shownName(const PresetEntry& e) { return gbk::toUtf8Display(e.nameBytes()); }

// Padded by columns, not bytes: a Chinese name takes two columns a character and three bytes.
std::string listLine(const PresetListing& p) {
    std::string index = std::to_string(p.index);
    // The index is right-aligned in three columns: 7 becomes "  7" and 123 stays "123". The guard
    // keeps a four-digit index from wrapping the unsigned subtraction.
    std::string line =
        std::string(index.size() < 3 ? 3 - index.size() : 0, ' ') + index + "  " + padToWidth(p.name, 12);
    return line + " " + (p.builtin ? "built-in" : "user") + "\n";
}

// Every index below FIRST_USER_INDEX is a built-in preset; the rest are the user's.
bool builtin(int index) { return index < static_cast<int>(FIRST_USER_INDEX); }

std::string notFound(const std::string& arg) {
    return "qv7ctl: no preset named or numbered '" + arg + "' (see qv7ctl preset list)\n";
}

}  // namespace

std::string parametersHex(const ParameterSet& set) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t b : set.bytes()) {
        // The high nibble comes first, so the byte 0xA3 becomes "a3".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0f];
    }
    return hex;
}

std::optional<ParameterSet> parametersFromHex(std::string_view hex) {
    ParameterSet::Bytes bytes{};
    // Any length other than exactly two digits a byte is refused before a single digit is read.
    if (hex.size() != bytes.size() * 2) return std::nullopt;
    // Only lowercase digits are taken, matching parametersHex, so "A3" is refused.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return ParameterSet::fromBytes(bytes);
}

std::string presetMessageLine(const std::string& text, const std::string& caption) {
    return "qv7ctl: " + text + " (" + caption + ")\n";
}

PresetCommandResult presetListCommand(const PresetLibrary& library, bool json) {
    PresetCommandResult r;
    const auto list = listPresets(library);
    // JSON output is a single line holding an array of {index, name, builtin} objects.
    if (json) {
        Json::Value v(Json::arrayValue);
        for (const auto& p : list) {
            Json::Value entry(Json::objectValue);
            entry["index"] = p.index;
            entry["name"] = p.name;
            entry["builtin"] = p.builtin;
            v.append(entry);
        }
        r.out = jsonLine(v) + "\n";
        return r;
    }
    for (const auto& p : list) r.out += listLine(p);
    return r;
}

PresetCommandResult presetShowCommand(const PresetLibrary& library, const std::string& nameOrIndex, bool json) {
    const auto i = findPreset(library, nameOrIndex);
    // An unknown name or number is a usage error, with only the not-found line on standard error.
    if (!i) return {kUsage, {}, notFound(nameOrIndex)};
    const auto& e = library.entry(*i);
    const auto b = e.set.bytes();
    PresetCommandResult r;
    if (json) {
        Json::Value v(Json::objectValue);
        v["index"] = *i;
        v["name"] = shownName(e);
        v["builtin"] = builtin(*i);
        Json::Value parameters(Json::objectValue);
        // Each parameter is keyed by its field name and read from that field's byte offset in the
        // set.
        for (const auto& f : parameterFields()) parameters[f.name] = b[f.byte];
        v["parameters"] = parameters;
        r.out = jsonLine(v) + "\n";
        return r;
    }
    // The text form is a header such as "# 3 Name (user)", followed by one name=value line per
    // field.
    r.out = "# " + std::to_string(*i) + " " + shownName(e) + " (" + (builtin(*i) ? "built-in" : "user") + ")\n";
    for (const auto& f : parameterFields()) r.out += std::string(f.name) + "=" + std::to_string(b[f.byte]) + "\n";
    return r;
}

PresetCommandResult presetDeleteCommand(PresetLibrary& library, const std::string& nameOrIndex,
                                        const PresetMessages& messages) {
    // Found in the file as it is now, not in the list as it was loaded.
    library.reloadIfChanged();
    PresetCommandResult r;
    // The messages from the reload go first, so standard error keeps the order in which things
    // happened.
    r.err = messages();
    const auto i = findPreset(library, nameOrIndex);
    if (!i) return {kUsage, {}, r.err + notFound(nameOrIndex)};
    const std::string name = shownName(library.entry(*i));
    if (builtin(*i)) {
        r.code = kUsage;
        r.err += "qv7ctl: preset " + std::to_string(*i) + " (" + name + ") is built in and cannot be deleted\n";
        return r;
    }
    const bool ok = library.removeUserPreset(*i);
    // Collected again so that anything the removal reported comes before the failure line.
    r.err += messages();
    if (!ok) {
        r.code = kFailed;
        r.err += "qv7ctl: preset " + std::to_string(*i) + " (" + name + ") is still in " + pathToUtf8(library.file()) +
                 ": " + library.lastFileError() + "\n";
        return r;
    }
    r.out = "deleted preset " + std::to_string(*i) + " (" + name + ")\n";
    return r;
}

PresetCommandResult presetImportCommand(PresetLibrary& library, const std::string& source, std::string_view text,
                                        bool replace, const PresetMessages& messages) {
    const PresetImport imported = importPresetDocument(library, text, replace);
    PresetCommandResult r;
    r.err = messages();
    if (!imported.ok) {
        // A failed write is kFailed; a bad document is a usage error. In both cases the library is
        // left as it was.
        r.code = imported.writeFailed ? kFailed : kUsage;
        r.err += "qv7ctl: " + (source == "-" ? std::string("standard input") : source) + ": " + imported.error.english +
                 "; nothing imported\n";
        return r;
    }
    // The total is added plus replaced: 3 added and 2 replaced print "imported 5 presets (3 added,
    // 2 replaced)".
    r.out = "imported " + std::to_string(imported.added + imported.replaced) + " presets (" +
            std::to_string(imported.added) + " added, " + std::to_string(imported.replaced) + " replaced) into " +
            pathToUtf8(library.file()) + "\n";
    return r;
}

PresetCommandResult presetSaveCommand(PresetLibrary& library, const std::string& name, const ParameterSet& set,
                                      const PresetMessages& messages) {
    const SaveOutcome saved = library.savePreset(name, set);
    PresetCommandResult r;
    r.err = messages();
    switch (saved) {
    case SaveOutcome::Saved:
        // The saved preset is reported as the last index, count() - 1.
        r.out = "saved as preset " + std::to_string(library.count() - 1) + " in " + pathToUtf8(library.file()) + "\n";
        return r;
    case SaveOutcome::BadName:
        // A bad name adds no line of its own beyond the messages already collected.
        r.code = kUsage;
        return r;
    case SaveOutcome::WriteFailed:
        r.code = kFailed;
        r.err += "qv7ctl: " + library.lastFileError() + "\n";
        return r;
    // Cancelled and Full fall through to kFailed, carrying only the library's messages.
    case SaveOutcome::Cancelled:
    case SaveOutcome::Full:
        break;
    }
    r.code = kFailed;
    return r;
}

}  // namespace qv7
