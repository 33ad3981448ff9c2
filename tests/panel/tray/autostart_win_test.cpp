// "开机启动" on Windows: the value under the current user's Run key that the tray item writes, reads and removes.
// The cases work on a scratch key of their own, so the machine's own start-up list is never touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <QAction>

#include <string>

#include "panel/core/autostart.h"
#include "panel/tray/tray.h"

namespace qv7::panel {
namespace {

struct ScratchKey {
    std::wstring key = L"Software\\qv7-panel-test-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::path place = L"HKEY_CURRENT_USER\\" + key + L"\\Run\\qv7-panel";
    ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }

    std::wstring value() const {
        wchar_t text[1024] = {};
        DWORD size = sizeof text;
        const std::wstring run = key + L"\\Run";
        if (RegGetValueW(HKEY_CURRENT_USER, run.c_str(), L"qv7-panel", RRF_RT_REG_SZ, nullptr, text, &size) !=
            ERROR_SUCCESS)
            return L"(none)";
        return text;
    }
    void write(const std::wstring& text) const {
        const std::wstring run = key + L"\\Run";
        RegSetKeyValueW(HKEY_CURRENT_USER, run.c_str(), L"qv7-panel", REG_SZ, text.c_str(),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST(AutostartWindows, ThePlaceIsTheUsersRunKey) {
    EXPECT_EQ(autostartPlace().native(),
              L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\qv7-panel");
    EXPECT_EQ(runningProgram().extension(), L".exe");
}

TEST(AutostartWindows, WritesTheQuotedProgramAndRemovesIt) {
    ScratchKey k;
    EXPECT_FALSE(autostartEnabled(k.place));
    // A folder with spaces and Chinese in it: quoted, so Explorer starts this program and not "C:\Program".
    const std::filesystem::path program = L"C:\\Program Files\\Tolka \u9762\u677f\\qv7-panel.exe";
    ASSERT_TRUE(setAutostart(k.place, true, program));
    EXPECT_EQ(k.value(), L"\"C:\\Program Files\\Tolka \u9762\u677f\\qv7-panel.exe\" --minimized");
    EXPECT_TRUE(autostartEnabled(k.place));
    ASSERT_TRUE(setAutostart(k.place, false, program));
    EXPECT_EQ(k.value(), L"(none)");
    EXPECT_FALSE(autostartEnabled(k.place));
    // Switching off what is already off is no failure.
    EXPECT_TRUE(setAutostart(k.place, false, program));
}

TEST(AutostartWindows, RefusesWhatCannotBeAnEntry) {
    ScratchKey k;
    k.write(L"");
    EXPECT_FALSE(autostartEnabled(k.place)) << "an empty command starts nothing";
    const struct {
        std::filesystem::path place;
        std::filesystem::path program;
        const char* error;
    } cases[] = {
        {L"HKEY_LOCAL_MACHINE\\Software\\Run\\qv7-panel", L"C:\\qv7-panel.exe", "is not a value under"},
        {L"HKEY_CURRENT_USER\\qv7-panel", L"C:\\qv7-panel.exe", "is not a value under"},
        {k.place, L"C:\\a\"b\\qv7-panel.exe", "cannot be written in an autostart entry"},
        {k.place, L"", "cannot be written in an autostart entry"},
    };
    for (const auto& c : cases) {
        const FileResult r = setAutostart(c.place, true, c.program);
        EXPECT_FALSE(r) << c.place.string();
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    EXPECT_EQ(k.value(), L"") << "a refused change leaves the value as it was";
}

TEST(AutostartWindows, TheTrayItemFollowsTheValue) {
    ScratchKey k;
    Tray tray(
        QStringLiteral("qv7-panel"), [] {}, [] {}, [] {});
    std::string failure;
    tray.offerAutostart(k.place, [&failure](const std::string& why) { failure = why; });
    QAction* item = tray.autostartAction();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_NE(k.value().find(L"--minimized"), std::wstring::npos);
    // Another program (or the user in regedit) removes it: the menu shows it the next time it opens.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (k.key + L"\\Run").c_str(), L"qv7-panel");
    tray.refreshAutostart();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace qv7::panel
