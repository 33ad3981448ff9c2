// The window in English: which language the desktop's list chooses, and every text the window, its menus, its
// dialogs and its message boxes show, walked with the English translation installed. Names that are data (the
// presets, the device's quick keys and identity) stay as they are and are left out of the walk.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/firmware_update.h"
#include "common/ini_file.h"
#include "panel/app/qt_translations.h"
#include "panel/core/control_table.h"
#include "panel/dialogs/about_dialog.h"
#include "panel/dialogs/name_input.h"
#include "panel/dialogs/para_replace.h"
#include "panel/tray/tray.h"
#include "panel/widgets/group_frame.h"
#include "panel/widgets/window_texts.h"
#include "panel/window/device_host.h"
#include "panel/window/main_window.h"
#include "params/builtin_presets.h"
#include "params/preset_file.h"
#include "presets/preset_exchange.h"
#include "sim/sim_transport.h"
#include "update/panel_check.h"

namespace qv7::panel {
namespace {

constexpr int kWaitMs = 10000;  // generous: only a failing test waits this long

TEST(WindowLanguage, ChineseForChineseListsEnglishForEveryOther) {
    struct Case {
        QStringList uiLanguages;
        const char* language;
    };
    const std::vector<Case> cases = {
        {{"zh-CN", "zh-Hans-CN", "zh"}, "zh"},
        {{"zh_CN.UTF-8"}, "zh"},
        {{"zh-TW", "zh-Hant-TW", "zh"}, "zh"},
        {{"zh"}, "zh"},
        {{"en-US", "en"}, "en"},
        {{"de-DE", "de"}, "en"},
        {{"C"}, "en"},
        {{"POSIX"}, "en"},
        {{}, "en"},
        {{""}, "en"},
        // LANGUAGE lists what to fall back to: the first language the panel has wins.
        {{"fr-FR", "zh-CN"}, "zh"},
        {{"de-DE", "en-GB", "zh-CN"}, "en"},
        {{"en-US", "zh-CN"}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiLanguages.join(QLatin1Char(':')).toStdString());
        EXPECT_EQ(windowLanguage(c.uiLanguages), QLatin1String(c.language));
    }
}

// Han characters and the full-width punctuation that comes with them.
bool chinese(const QString& text) {
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}"
                                                       "\\x{FF00}-\\x{FFEF}]"));
    return cjk.match(text).hasMatch();
}

// Every text still in Chinese, as "where: text".
struct Walk {
    void check(const QString& where, const QString& text) {
        if (chinese(text)) left.push_back(where.toStdString() + ": " + text.toStdString());
    }
    void widgets(const QString& where, const QWidget& top, const std::vector<const QWidget*>& data = {}) {
        check(where + " title", top.windowTitle());
        std::vector<const QWidget*> all{&top};
        for (const QWidget* w : top.findChildren<QWidget*>()) all.push_back(w);
        for (const QWidget* w : all) {
            if (std::find(data.begin(), data.end(), w) != data.end()) continue;
            const QString name =
                where + " " + QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
            check(name + " tool tip", w->toolTip());
            if (auto* label = qobject_cast<const QLabel*>(w)) check(name, label->text());
            if (auto* button = qobject_cast<const QAbstractButton*>(w)) check(name, button->text());
            if (auto* frame = qobject_cast<const GroupFrame*>(w)) check(name, frame->title());
            if (auto* edit = qobject_cast<const QLineEdit*>(w)) check(name + " placeholder", edit->placeholderText());
            if (auto* box = qobject_cast<const QMessageBox*>(w)) check(name + " more", box->informativeText());
        }
    }
    void menu(const QString& where, const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            check(where, action->text());
            check(where + " tool tip", action->toolTip());
        }
    }
    std::vector<std::string> left;
};

std::string report(const std::vector<std::string>& left) {
    std::string out;
    for (const auto& line : left) out += "\n  " + line;
    return out;
}

// Answers the window's modal dialogs in place: looks at each, then does what the test says with it.
struct Dialogs : DialogRunner {
    std::vector<std::function<int(QDialog&)>> script;
    int run(QDialog& dialog) override {
        dialog.show();
        if (script.empty()) {
            dialog.reject();
            return QDialog::Rejected;
        }
        auto next = std::move(script.front());
        script.erase(script.begin());
        return next(dialog);
    }
};

void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A para.bin of `records` that all fail to load, headers and checksums in turn: the notice lists them.
std::vector<uint8_t> damagedRecords(int records) {
    std::vector<uint8_t> bytes;
    const PresetEntry entry = PresetEntry::make(BuiltinPresets()[5].set, "ab");
    for (int i = 0; i < records; ++i) {
        UserPresetRecord r = makeUserPresetRecord(entry);
        if (i % 2 == 0) r[0] ^= 0xFF;
        else r[kRecordOffsetChecksum] ^= 0xFF;
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// The window on the simulator, in its own settings directory stamped for today so no panel check runs.
struct Window {
    explicit Window(const std::vector<uint8_t>& para = {}) {
        qputenv("QV7_CONFIG_DIR", dir.path().toUtf8());
        WriteIniString(dir.filePath("TolkaPanel.ini").toStdString(), "Setting", "last_date", FormatToday());
        if (!para.empty()) writeFile(dir.filePath("para.bin").toStdString(), para);
        window = std::make_unique<CBrontalDlg>(
            std::make_unique<SimProvider>(std::make_shared<sim::SimTransport>(sim::defaultConfig())),
            [](std::string_view) {});
        window->presets().setDialogRunner(&dialogs);
    }
    ~Window() {
        for (auto* b : window->findChildren<QMessageBox*>()) delete b;
        window->presets().setDialogRunner(nullptr);
        window.reset();
        qunsetenv("QV7_CONFIG_DIR");
    }
    bool ready() {
        return QTest::qWaitFor([&] { return window->control(kMonitorVolSliderId)->isEnabled(); }, kWaitMs);
    }
    // The open message boxes, waiting for at least `count` of them.
    QList<QMessageBox*> boxes(int count = 1) {
        QList<QMessageBox*> open;
        (void)QTest::qWaitFor(
            [&] {
                open.clear();
                for (auto* b : window->findChildren<QMessageBox*>())
                    if (b->isVisible()) open.push_back(b);
                return open.size() >= count;
            },
            kWaitMs);
        return open;
    }
    // A message box's note on the messages that came after its first: it shows with the box's next refresh.
    void waitForNote() {
        (void)QTest::qWaitFor([&] { return !boxes().empty() && !boxes()[0]->informativeText().isEmpty(); }, kWaitMs);
    }
    void closeBoxes() {
        for (auto* b : window->findChildren<QMessageBox*>()) delete b;
    }
    // Walks the main window, its menu and the tray's menu. The combo box holds preset names and the quick keys
    // the device's names: data.
    void walkWindow(Walk& walk, const QString& when) {
        std::vector<const QWidget*> data{window->control(kPresetComboId)};
        for (int id : kQuickKeyButtons) data.push_back(window->control(id));
        if (auto* combo = window->control(kPresetComboId)) {
            const auto children = combo->findChildren<QWidget*>();
            data.insert(data.end(), children.begin(), children.end());
        }
        walk.widgets("window " + when, *window, data);
        walk.menu("context menu", window->contextMenu());
        walk.menu("tray menu", window->tray()->menu());
    }
    void walkBoxes(Walk& walk, const QString& what, int count = 1) {
        const auto open = boxes(count);
        if (open.size() < count) walk.left.push_back(what.toStdString() + ": no box appeared");
        for (auto* b : open) walk.widgets("box " + what, *b);
        closeBoxes();
    }

    QTemporaryDir dir;
    Dialogs dialogs;
    std::unique_ptr<CBrontalDlg> window;
};

class EnglishTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installTranslations(*qApp, QStringLiteral("en"))); }
};

// A text filled in below the window keeps its values exactly, whatever they hold: a path with the list's
// separator or a placeholder in it, a Chinese preset name. Names alone are never translated.
TEST_F(EnglishTexts, FilledTextsKeepTheirValues) {
    struct Case {
        const char* context;
        std::string text;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {kMessagesContext, "是否需要删除常用参数： 我的一 ？", "Delete the preset 我的一?"},
        {kMessagesContext,
         "效果文件 /tmp/第1条（校验和错误）、%2/para.bin 无法载入：不是普通文件，其中的效果都没有列出。"
         "保存或删除效果前，会先把原文件另存一份。",
         "The preset file /tmp/第1条（校验和错误）、%2/para.bin could not be loaded: it is not a regular file. None "
         "of its presets are listed. Before a preset is saved or deleted, the file will be kept as a copy."},
        {kMessagesContext,
         "效果文件 p 中有记录无法载入，已跳过：第7条（记录头错误）、第9条（校验和错误）等共 11 条。"
         "保存或删除效果前，会先把原文件另存一份。",
         "Records in the preset file p could not be loaded and were skipped: record 7 (bad header), record 9 (bad "
         "checksum) and others, 11 in all. Before a preset is saved or deleted, the file will be kept as a copy."},
        {kMessagesContext,
         "效果文件 p 无法载入：无法读取（Permission denied），其中的效果都没有列出。"
         "保存或删除效果前，会先把原文件另存一份。",
         "The preset file p could not be loaded: it cannot be read (Permission denied). None of its presets are "
         "listed. Before a preset is saved or deleted, the file will be kept as a copy."},
        {kWindowContext, StalledLabel(3), "Stalled: no progress for 3 s. Check the connection"},
        // What an export and an import did; the paths and the name as they are, placeholders and separators too.
        {kMessagesContext, "已导出 1 个效果（我的一）到 /home/u/文档/%2、x.json",
         "Exported 1 preset (我的一) to /home/u/文档/%2、x.json"},
        {kMessagesContext, "已从 /tmp/a：b.json 导入 3 个效果：新增 2 个，替换 1 个",
         "Imported 3 presets from /tmp/a：b.json: 2 added, 1 replaced"},
        // Data: preset and quick-key names, a list separator with nothing around it, the battery.
        {kWindowContext, "原声默认", "原声默认"},
        {kWindowContext, "原声", "原声"},
        {kMessagesContext, "第1条（校验和错误）", "第1条（校验和错误）"},
        {kMessagesContext, "甲、乙", "甲、乙"},
        {kWindowContext, "3.70 V", "3.70 V"},
        {kMessagesContext, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shownText(c.context, c.text), QString::fromUtf8(c.shown));
    }
}

// Why a preset file was refused, as the window says it in either language: no parser's English in the Chinese, no
// Chinese in the English, and each control named by its caption with the file's field name after it.
TEST_F(EnglishTexts, RefusedPresetFilesNameTheControlsByTheirCaptions) {
    const PresetEntry one[] = {PresetEntry::make(BuiltinPresets()[0].set, "ok")};
    const std::string good = presetDocument(one);
    auto edited = [&](const std::function<void(Json::Value&)>& edit) {
        Json::Value doc;
        EXPECT_TRUE(Json::Reader().parse(good, doc));
        edit(doc);
        return doc.toStyledString();
    };
    auto parameters = [](Json::Value& d) -> Json::Value& { return d["presets"][0]["parameters"]; };
    struct Case {
        const char* what;
        std::string document;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {"not JSON", "{\n  \"format\": qv7\n}", "不是 JSON 文件：第 2 行第 13 列有语法错误",
         "Not a JSON file: syntax error at line 2, column 13"},
        {"nested too deeply", std::string(100, '[') + std::string(100, ']'), "不是 JSON 文件：嵌套层数过多",
         "Not a JSON file: nested too deeply"},
        {"a value out of range", edited([&](Json::Value& d) { parameters(d)["micVol"] = 17; }),
         "第1个效果（ok）：话筒（micVol）为 17，允许范围 0..16", "Preset 1 (ok): Mic (micVol) is 17, allowed 0..16"},
        {"an eq band", edited([&](Json::Value& d) { parameters(d)["eqGain"][4] = 49; }),
         "第1个效果（ok）：均衡器 1K（eqGain[4]）为 49，允许范围 0..48",
         "Preset 1 (ok): Equalizer 1K (eqGain[4]) is 49, allowed 0..48"},
        {"text for a number", edited([&](Json::Value& d) { parameters(d)["hpfCutoff"] = "5"; }),
         "第1个效果（ok）：高切（hpfCutoff）为 不是整数，允许范围 1..20",
         "Preset 1 (ok): High cut (hpfCutoff) is not a whole number, allowed 1..20"},
        {"a field no control edits", edited([&](Json::Value& d) { parameters(d)["effectState"] = 300; }),
         "第1个效果（ok）：effectState 为 300，允许范围 0..255", "Preset 1 (ok): effectState is 300, allowed 0..255"},
        {"a missing field", edited([&](Json::Value& d) { parameters(d).removeMember("auto_poweroff_time"); }),
         "第1个效果（ok）：缺少字段 自动关机时间（auto_poweroff_time）",
         "Preset 1 (ok): missing field Auto-off time (auto_poweroff_time)"},
        {"six eq bands", edited([&](Json::Value& d) { parameters(d)["eqGain"].resize(6); }),
         "第1个效果（ok）：均衡器（eqGain）必须是 7 个数的列表",
         "Preset 1 (ok): Equalizer (eqGain) must be a list of 7 numbers"},
        {"an unknown field", edited([&](Json::Value& d) { parameters(d)["bass"] = 1; }),
         "第1个效果（ok）：未知字段 bass", "Preset 1 (ok): unknown field bass"},
        {"a long name", edited([&](Json::Value& d) { d["presets"][0]["name"] = "abcdefghijk"; }),
         "第1个效果（abcdefghijk）：参数名称必须大于0个字符小于10个字符",
         "Preset 1 (abcdefghijk): A preset name must have more than 0 and fewer than 10 characters"},
        {"no version", edited([&](Json::Value& d) { d.removeMember("version"); }), "没有版本号（本程序读取版本 1）",
         "No version (this program reads version 1)"},
        {"another document", "[]", "不是效果文件：\"format\" 必须是 \"qv7-presets\"",
         "Not a preset file: \"format\" must be \"qv7-presets\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedPresets parsed = parsePresetDocument(c.document);
        ASSERT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error.chinese, c.chinese);
        EXPECT_EQ(messageText(parsed.error.chinese), QString::fromUtf8(c.english));
    }
    // A file that cannot be read names its path and the reason.
    PresetExchangeError missing;
    (void)readPresetDocument("/nonexistent/p.json", missing);
    EXPECT_EQ(messageText(missing.chinese), QStringLiteral("/nonexistent/p.json: no such file"));
}

class EnglishWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installTranslations(*qApp, QStringLiteral("en"))); }
};

TEST_F(EnglishWindow, WindowMenusAndDialogsSpeakNoChinese) {
    Walk walk;
    {
        Window w;
        // Before the device answers (the status line says there is none), and with it in place.
        w.walkWindow(walk, QStringLiteral("at start"));
        w.window->show();
        ASSERT_TRUE(w.ready());
        w.walkWindow(walk, QStringLiteral("with the device"));

        const DeviceIdentity id = w.window->controller().driver().identity();
        CAboutDlg about(id.HardwareVersion, id.FirmwareVersion, id.SerialNumber, id.Name, id.ModelIdentifier);
        std::vector<const QWidget*> identity;
        for (int i = 1052; i <= 1056; ++i) identity.push_back(about.value(i));
        walk.widgets("About box", about, identity);

        // The name dialog, once with a character no preset name can hold (its notice), then left empty: the
        // library refuses the empty name with a message.
        w.dialogs.script.push_back([&](QDialog& d) {
            auto& input = dynamic_cast<NameInput&>(d);
            QTest::sendKeyEvent(QTest::Click, input.edit(), Qt::Key_unknown, QStringLiteral("\U0001F600"),
                                Qt::NoModifier);
            walk.widgets("name dialog", d);
            return static_cast<int>(QDialog::Accepted);
        });
        w.window->presetCommand(kSavePresetButtonId);
        w.walkBoxes(walk, "empty name");

        // A preset saved, chosen and about to be deleted: the question, answered Cancel.
        w.dialogs.script.push_back([](QDialog& d) {
            auto& input = dynamic_cast<NameInput&>(d);
            input.edit()->setText(QStringLiteral("mine"));
            return static_cast<int>(QDialog::Accepted);
        });
        w.window->presetCommand(kSavePresetButtonId);
        auto* combo = qobject_cast<QComboBox*>(w.window->control(kPresetComboId));
        ASSERT_NE(combo, nullptr);
        const int mine = combo->findText(QStringLiteral("mine"));
        ASSERT_GE(mine, static_cast<int>(FIRST_USER_INDEX));
        combo->setCurrentIndex(mine);
        bool asked = false;
        w.dialogs.script.push_back([&](QDialog& d) {
            asked = true;
            walk.widgets("delete question", d);
            return static_cast<int>(QDialog::Rejected);
        });
        w.window->presetCommand(kDeletePresetButtonId);
        EXPECT_TRUE(asked);

        // A quick key's replacement dialog: its list is the preset names.
        w.dialogs.script.push_back([&](QDialog& d) {
            const auto* para = dynamic_cast<CParaReplace*>(&d);
            walk.widgets("quick-key dialog", d, {para ? para->list() : nullptr});
            return static_cast<int>(QDialog::Rejected);
        });
        w.window->replaceQuickKey(0);

        // The device's messages as the driver formats them, one box for several: its note counts the others.
        char text[128];
        std::snprintf(text, sizeof text, "解锁失败,0x%02x！", 0x5a);
        w.window->showMessage(text, "Error");
        std::snprintf(text, sizeof text, "选择升级区域失败,0x%02x！", 1);
        w.window->showMessage(text, "Error");
        w.waitForNote();
        w.walkBoxes(walk, "device messages");
        for (const char* fmt : {"开始升级失败,0x%02x！", "擦除失败,0x%02x！"}) {
            std::snprintf(text, sizeof text, fmt, 0x11);
            w.window->showMessage(text, "Error");
            w.window->showMessage(text, "Error");
            w.waitForNote();
            w.walkBoxes(walk, QString::fromUtf8(fmt));
        }
        std::snprintf(text, sizeof text, "收到的参数错误（%d）(%d)", 3, 4);
        w.window->showMessage(text, "Error");
        w.walkBoxes(walk, "parameter reply");
        std::snprintf(text, sizeof text, "写入固件失败：设备确认了%d字节，本块只有%d字节！", 32, 16);
        w.window->showMessage(text, "Error");
        w.walkBoxes(walk, "firmware write");

        // The firmware offer's question and the stalled write's label text.
        FirmwareUpdateGroup group;
        group.store({.image = std::vector<uint8_t>(64, 1),
                     .description = "fixes",
                     .softwareVersion = "1.2.0",
                     .hardwareVersion = "1.0"});
        w.window->askQuestion(group.UpdatePrompt("1.1.0"), kUpdatePromptCaption, [](bool) {});
        w.walkBoxes(walk, "firmware offer");
        walk.check("label 1076 stalled", windowText(StalledLabel(12)));

        // The preset list's menu, its file dialogs' words, its replace question; the access advice and the status
        // lines of a denied or held Tolka; the autostart failure.
        walk.menu("preset menu", w.window->presetMenu());
        walk.check("preset file filter", windowText(kPresetFileFilter));
        walk.check("status no access", windowText(kStatusNoAccess));
        walk.check("status held elsewhere", windowText(kStatusHeldElsewhere));
        w.window->askQuestion(std::string(kReplaceQuestion) + "mine" + std::string(kReplaceQuestionEnd), "Notice",
                              [](bool) {});
        w.walkBoxes(walk, "replace question");
        w.window->adviseAccess("/dev/hidraw3");
        w.walkBoxes(walk, "access advice");

        // The panel's own offer, as the update check words it.
        PanelCheckContext context;
        context.iniPath = w.dir.filePath("offer.ini").toStdString();
        context.siteHost = "www.example.invalid";
        const auto offer = OnPanelVersionReply(
            R"({"status":"112304","softwareVersion":"2.0.1","filesize":4096,"urlPath":"x"})", context);
        ASSERT_TRUE(offer);
        w.window->askQuestion(offer->prompt, offer->caption, [](bool) {});
        w.walkBoxes(walk, "panel offer");
    }
    {
        // No device there: the status line says so.
        QTemporaryDir dir;
        qputenv("QV7_CONFIG_DIR", dir.path().toUtf8());
        WriteIniString(dir.filePath("TolkaPanel.ini").toStdString(), "Setting", "last_date", FormatToday());
        CBrontalDlg alone(std::make_unique<SocketProvider>("/nonexistent/qv7.sock"), [](std::string_view) {});
        walk.widgets("window without a device", alone);
        qunsetenv("QV7_CONFIG_DIR");
    }
    // para.bin that cannot be loaded at all, and one whose records are all skipped (listed, then counted).
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
        {"para.bin not whole records", std::vector<uint8_t>(150, 0)},
        {"para.bin bad records", damagedRecords(3)},
        {"para.bin many bad records", damagedRecords(12)},
    };
    for (const auto& [what, bytes] : files) {
        Window w(bytes);
        w.window->show();
        w.walkBoxes(walk, QString::fromUtf8(what));
    }
    {
        // A full library refuses a save before the name dialog.
        std::vector<PresetEntry> full(kMaxUserPresetRecords, PresetEntry::make(BuiltinPresets()[5].set, "ab"));
        Window w(encodeUserPresets(full));
        w.window->show();
        ASSERT_TRUE(w.ready());
        w.window->presetCommand(kSavePresetButtonId);
        w.walkBoxes(walk, "library full");
    }
    EXPECT_TRUE(walk.left.empty()) << "texts still in Chinese:" << report(walk.left);
}

}  // namespace
}  // namespace qv7::panel
