// Regional settings from the system locale, read once and again whenever the application
// is told that the locale changed.
#include "platform/desktop/LinuxLocale.h"
#include "platform/desktop/LinuxSystem.h"

#include "platform/text/AsciiText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>

#include <optional>

namespace platform {

namespace {

// The pattern with its quoted literal text blanked out, so that letters inside quotes are not
// taken for fields.
std::string withoutQuoted(const std::string& pattern) {
    std::string out;
    bool inQuote = false;
    for (char c : pattern) {
        if (c == '\'') {
            inQuote = !inQuote;
            out += ' ';
        } else {
            out += inQuote ? ' ' : c;
        }
    }
    return out;
}

// The separator that follows the first field of a pattern: the first ASCII punctuation
// character between that field and the next one. Blanks and non-ASCII text (an hour sign
// written in a script, a direction mark) are passed over; `fallback` when there is none.
char separatorAfterFirstField(const std::string& pattern, const std::string& fieldLetters,
                              char fallback) {
    const std::string p = withoutQuoted(pattern);
    std::size_t i = p.find_first_of(fieldLetters);
    if (i == std::string::npos)
        return fallback;
    const char first = p[i];
    while (i < p.size() && p[i] == first)
        ++i;
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (ascii::isAlnum(c))
            break;
        if (c > ' ' && c < 0x7f)
            return c;
    }
    return fallback;
}

// The C locale (C, C.UTF-8, POSIX) has no regional date of its own. Qt describes it with
// "d MMM yyyy", a month in words that no rebuilt date can follow; the C library writes its
// short date as POSIX's "%m/%d/%y" (what `date +%x` prints there), so that is the one to use.
constexpr const char* posixShortDate = "MM/dd/yy";

} // namespace

LocaleSettings localeSettingsOf(const QLocale& l) {
    LocaleSettings s;
    s.shortDatePattern = l.language() == QLocale::C
                             ? std::string(posixShortDate)
                             : l.dateFormat(QLocale::ShortFormat).toStdString();
    // A short date with no separator after its first field ("d MMM yyyy", "y年M月d日") has
    // none of its own: never take "/" for it, or the same field written three times
    // ("05/05/05") would read as a real date.
    s.dateSeparator = separatorAfterFirstField(s.shortDatePattern, "dMy", ' ');

    // The long time format may carry the time zone ("t"); only hours, minutes, seconds and the
    // day-half marker matter here.
    const std::string time = withoutQuoted(l.timeFormat(QLocale::LongFormat).toStdString());
    s.timeSeparator = separatorAfterFirstField(time, "hHms", ':');
    const std::size_t hourAt = time.find_first_of("hH");
    const std::size_t markerAt = time.find_first_of("aA");
    s.twentyFourHour =
        hourAt == std::string::npos || time[hourAt] == 'H' || markerAt == std::string::npos;
    s.hourLeadingZero =
        hourAt != std::string::npos && hourAt + 1 < time.size() && time[hourAt + 1] == time[hourAt];
    s.markerBeforeTime =
        markerAt != std::string::npos && hourAt != std::string::npos && markerAt < hourAt;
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
