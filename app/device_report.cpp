/*
 * Builds what `info` and `get` print, either as aligned plain lines or as one JSON document per
 * call. Both infoReport overloads end in the one that takes quick-key names; the shorter one gets
 * them from quickKeyCaptions. Identity values come from identityFields. Settings are read from raw
 * byte records at each field's byte offset. The plain forms escape control characters. The JSON
 * forms go through jsonLine and add one trailing newline.
 */
#include "app/device_report.h"

#include <cstdio>

#include "app/identity_fields.h"
#include "common/display_text.h"
#include "common/gbk_text.h"
#include "presets/preset_exchange.h"
#include "presets/quick_keys.h"

namespace qv7 {

std::string jsonLine(const Json::Value& value) {
    // Built once, on the first call, and shared by every later call; C++ initialises a static
    // local exactly once, even across threads.
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["commentStyle"] = "None";
        b["emitUTF8"] = true;  // names in Chinese stay readable
        b["precision"] = 17;   // no value is fractional today; one that is must survive the round trip
        b["precisionType"] = "significant";
        return b;
    }();
    return Json::writeString(builder, value);
}

std::string infoReport(const mfi& driver, std::string device, bool json) {
    return infoReport(driver, std::move(device), quickKeyCaptions(driver), json);
}

std::string infoReport(const mfi& driver, std::string device, std::span<const std::string, 3> quickKeys, bool json) {
    const std::vector<IdentityField> fields = identityFields(driver, std::move(device));
    if (json) {
        Json::Value v(Json::objectValue);
        for (const auto& [name, value] : fields) v[name] = value;
        Json::Value keys(Json::arrayValue);
        for (const auto& name : quickKeys) keys.append(name);
        v["quickKeys"] = keys;
        return jsonLine(v) + "\n";
    }
    // The device writes these texts: a line end or an escape sequence in them stays visible as such.
    auto line = [](const std::string& name, const std::string& value) {
        std::string caption = name + ":";
        // The caption with its colon is padded to 18 characters, so values start in column 20:
        // "pid:" gets 14 spaces and then the separating space. A longer caption is not cut, and
        // its value simply follows one space later.
        if (caption.size() < 18) caption.resize(18, ' ');
        return caption + " " + value + "\n";
    };
    std::string text, keys;
    for (const auto& [name, value] : fields) text += line(name, escapeControls(value));
    // The separator goes only between names, so captions A, B, C give "A | B | C".
    for (std::size_t k = 0; k < quickKeys.size(); ++k) keys += (k ? " | " : "") + escapeControls(quickKeys[k]);
    return text + line("quickKeys", keys);
}

std::string settingsReport(std::span<const uint8_t> parameters, std::span<const uint8_t> advanced, bool json) {
    if (json) {
        Json::Value v(Json::objectValue);
        v["parameters"] = recordJson(parameterFields(), parameters);
        v["advanced"] = recordJson(advancedFields(), advanced);
        return jsonLine(v) + "\n";
    }
    std::string text;
    // f.byte indexes the record directly, so each span must reach the highest byte any listed
    // field names.
    for (const auto& f : parameterFields())
        text += std::string(f.name) + "=" + std::to_string(parameters[f.byte]) + "\n";
    for (const auto& f : advancedFields()) text += std::string(f.name) + "=" + std::to_string(advanced[f.byte]) + "\n";
    return text;
}

}  // namespace qv7
