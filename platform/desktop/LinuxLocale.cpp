// Regional settings from the system locale, read once and again whenever the application
// is told that the locale changed.
#include "platform/desktop/LinuxLocale.h"
#include "platform/desktop/LinuxSystem.h"

#include "platform/text/LocalePatterns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>

#include <optional>

namespace platform {

namespace {

// The C locale (C, C.UTF-8, POSIX) has no regional date of its own. Qt describes it with
// "d MMM yyyy", a month in words that no rebuilt date can follow; the C library writes its
// short date as POSIX's "%m/%d/%y" (what `date +%x` prints there), so that is the one to use.
constexpr const char* posixShortDate = "MM/dd/yy";

} // namespace

LocaleSettings localeSettingsOf(const QLocale& l) {
    const std::string shortDate = l.language() == QLocale::C
                                      ? std::string(posixShortDate)
                                      : l.dateFormat(QLocale::ShortFormat).toStdString();
    // Qt writes the day-half marker as "AP", "ap", "A" or "a".
    LocaleSettings s =
        settingsFromPatterns(shortDate, l.timeFormat(QLocale::LongFormat).toStdString(), "aA");
    s.amDesignator = l.amText().toStdString();
    s.pmDesignator = l.pmText().toStdString();
    return s;
}

namespace {

// Drops the remembered settings when the application hears of a locale change.
class LocaleWatch : public QObject {
public:
    std::optional<LocaleSettings> cached;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LocaleChange)
            cached.reset();
        return QObject::eventFilter(watched, event);
    }
};

// Made once the application exists; it goes with the application.
LocaleWatch* watch() {
    static QPointer<LocaleWatch> w;
    if (!w) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            w = new LocaleWatch;
            w->setParent(app);
            app->installEventFilter(w);
        }
    }
    return w;
}

} // namespace

LocaleSettings LinuxSystem::locale() {
    LocaleWatch* w = watch();
    if (!w)
        return localeSettingsOf(QLocale::system());
    if (!w->cached)
        w->cached = localeSettingsOf(QLocale::system());
    return *w->cached;
}

} // namespace platform
