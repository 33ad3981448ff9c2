// Wide strings from HID backends to UTF-8 and back: every length of encoding, surrogate pairs as one character,
// and nothing invalid let through.
#include "common/wide_text.h"

#include <gtest/gtest.h>

namespace qv7 {
namespace {

TEST(WideText, EncodesEveryRangeAndReplacesWhatIsNoCharacter) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    std::vector<Case> cases = {
        {L"", ""},
        {L"0416:1290 ABC", "0416:1290 ABC"},
        {L"\u00e9", "\xc3\xa9"},
        {L"\u5531\u6b4c", "唱歌"},
        {L"\U0001F3A4", "\xf0\x9f\x8e\xa4"},  // a surrogate pair where wchar_t is UTF-16 (Windows)
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xef\xbf\xbdx"},  // a lone surrogate
    };
    // Only a 32-bit wchar_t can hold a value beyond Unicode.
    if constexpr (sizeof(wchar_t) == 4)
        cases.push_back({std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"});
    for (const Case& c : cases) {
        EXPECT_EQ(wideToUtf8(c.wide.c_str()), c.utf8);
    }
    EXPECT_EQ(wideToUtf8(nullptr), "");
}

TEST(WideText, SurrogatePairsAreOneCharacterAndStrayHalvesAreNone) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"\U0001F3A4", "\xf0\x9f\x8e\xa4"},
        {u"Tolka \U00020BB7\U0001F3A4", "Tolka \xf0\xa0\xae\xb7\xf0\x9f\x8e\xa4"},
        {std::u16string{0xD83C}, "\xef\xbf\xbd"},                                  // a high half at the end
        {std::u16string{0xD83C, u'x'}, "\xef\xbf\xbdx"},                           // a high half before a character
        {std::u16string{0xDFA4, 0xD83C}, "\xef\xbf\xbd\xef\xbf\xbd"},              // the halves the wrong way round
        {std::u16string{0xD83C, 0xD83C, 0xDFA4}, "\xef\xbf\xbd\xf0\x9f\x8e\xa4"},  // a stray half before a pair
    };
    for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
}

TEST(WideText, DeviceStringsRoundTripThroughTheSystemsWideText) {
    // What a device may report as its product name or serial number: Chinese, and a character beyond the
    // basic plane, which the Windows HID calls hand out as two UTF-16 units.
    for (const std::string text : {"Tolka QV7", "唱歌 0416:1290", "\xf0\x9f\x8e\xa4 mic", "\xf0\xa0\xae\xb7"}) {
        EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(utf8ToUtf16("\xf0\x9f\x8e\xa4"), (std::u16string{0xD83C, 0xDFA4}));
    EXPECT_EQ(utf8ToWide("\xf0\x9f\x8e\xa4").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

TEST(WideText, InvalidUtf8BecomesReplacementCharacters) {
    const std::string cases[] = {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe5\x94", "\xff"};
    for (const std::string& bad : cases) {
        const std::u16string wide = utf8ToUtf16(bad);
        ASSERT_FALSE(wide.empty()) << bad;
        for (const char16_t c : wide) EXPECT_EQ(c, 0xFFFD) << bad;
    }
}

}  // namespace
}  // namespace qv7
