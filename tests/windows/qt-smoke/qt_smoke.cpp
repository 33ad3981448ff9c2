// Prints what the Windows Qt found (platform, the label's size hint, locale data, a translation) and exits 1 when
// one of them is not what a working Qt gives.
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    const QString text = QCoreApplication::translate("QtSmoke", "音效设置");
    QLabel label(text);
    const QSize hint = label.sizeHint();
    std::printf("label: %s, size hint %dx%d\n", text.toUtf8().constData(), hint.width(), hint.height());
    // Which font laid it out, and whether that font has the glyphs: told, not checked: under wine the offscreen
    // platform finds no font at all, so the size is what Qt gives text it cannot draw.
    const QFontMetrics metrics(label.font());
    const QString family = QFontInfo(label.font()).family();
    bool glyphs = true;
    for (const QChar c : text) glyphs = glyphs && metrics.inFont(c);
    std::printf("font: %s, Chinese glyphs: %s\n", family.isEmpty() ? "(none)" : qPrintable(family),
                glyphs ? "yes" : "no");
    check(text.size() == 4, "the label's text is four characters");
    check(hint.width() > 0 && hint.height() > 0, "the label has a size");

    // Qt's own locale data (no ICU in this build).
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString month = chinese.standaloneMonthName(1);
    const QString number = chinese.toString(1234567.5, 'f', 1);
    std::printf("locale: %s, month 1 %s, %s\n", qPrintable(chinese.name()), month.toUtf8().constData(),
                number.toUtf8().constData());
    check(chinese.name() == QStringLiteral("zh_CN"), "the locale's name is zh_CN");
    check(month == QStringLiteral("一月"), "January in Chinese");
    check(number == QStringLiteral("1,234,567.5"), "the number in Chinese notation");

    // The English translation, compiled by the host's lrelease and embedded by the host's rcc.
    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral(":/i18n/qt_smoke_en.qm"));
    check(loaded, "the translation loads");
    if (loaded) QCoreApplication::installTranslator(&translator);
    const QString english = QCoreApplication::translate("QtSmoke", "音效设置");
    std::printf("translation: %s\n", english.toUtf8().constData());
    check(english == QStringLiteral("Sound settings"), "the English translation");

    std::printf("%s\n", failures == 0 ? "qt-smoke: ok" : "qt-smoke: failed");
    return failures == 0 ? 0 : 1;
}
