// Wide strings from hidapi to UTF-8: every length of encoding, and nothing invalid let through.
#include "common/wide_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv7 {
namespace {

TEST(WideText, EncodesEveryRangeAndReplacesWhatIsNoCharacter) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"0416:1290 ABC", "0416:1290 ABC"},
        {L"\u00e9", "\xc3\xa9"},
        {L"\u5531\u6b4c", "唱歌"},
        {L"\U0001F3A4", "\xf0\x9f\x8e\xa4"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xef\xbf\xbdx"},  // a lone surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideToUtf8(c.wide.c_str()), c.utf8);
    }
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000)).c_str()), "\xef\xbf\xbd");  // beyond
    }
    EXPECT_EQ(wideToUtf8(nullptr), "");
}

// Surrogates by number: a pair is one character where wchar_t is UTF-16 (a device string from HidD_* on Windows)
// and two non-characters where it is UTF-32; out of order or alone they are never a character.
TEST(WideText, JoinsOnlyARealSurrogatePair) {
    const bool utf16 = sizeof(wchar_t) == 2;
    const std::string bad = "\xef\xbf\xbd";
    struct Case {
        std::vector<uint32_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        {{0xD83C, 0xDFA4}, utf16 ? "\xf0\x9f\x8e\xa4" : bad + bad},                                // U+1F3A4
        {{0xDBFF, 0xDFFF, 'a'}, utf16 ? std::string("\xf4\x8f\xbf\xbf") + 'a' : bad + bad + "a"},  // U+10FFFF
        {{0xD800, 0xDC00}, utf16 ? "\xf0\x90\x80\x80" : bad + bad},                                // U+10000, the first
        {{0xDFA4, 0xD83C}, bad + bad},                                                             // low before high
        {{0xD83C, 'a', 0xDFA4}, bad + "a" + bad},                                                  // something between
        {{'a', 0xD83C}, "a" + bad},                                                                // a high at the end
        {{0xD83C, 0xD83C, 0xDFA4}, utf16 ? bad + "\xf0\x9f\x8e\xa4" : bad + bad + bad},
    };
    for (const Case& c : cases) {
        std::wstring wide;
        for (const uint32_t u : c.units) wide += static_cast<wchar_t>(u);
        EXPECT_EQ(wideToUtf8(wide.c_str()), c.utf8) << "first unit " << std::hex << c.units.front();
    }
}

}  // namespace
}  // namespace qv7
