// Builds the options window and the Event Log window under a given widget style and palette (at
// whatever QT_SCALE_FACTOR the environment sets), shows them, and reports each text that does
// not fit in the room its control gives it, and each text on a fixed light background that is
// not drawn dark. One line per fault; exit code 0 when there is none, 1 otherwise.
//
// usage: tivanel_style_probe fusion|windows light|dark [screenshot-folder]
// With TIVANEL_PROBE_VERBOSE set, every measurement is printed.
#include "app/main.h"
#include "platform/desktop/RxSpinEdit.h"
#include "sync/log.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <cstdio>

namespace {

int faults = 0;
const bool verbose = !qEnvironmentVariableIsEmpty("TIVANEL_PROBE_VERBOSE");

void report(bool fault, const QString& what) {
    if (fault)
        ++faults;
    if (fault || verbose)
        std::printf("%s%s\n", fault ? "" : "ok: ", qPrintable(what));
}

QString nameOf(const QWidget* w) {
    QString name = w->objectName();
    for (const QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = p->objectName() + "/" + w->metaObject()->className();
    return name.isEmpty() ? QString(w->metaObject()->className()) : name;
}

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// `text` drawn in `font` needs `need`; the control offers `room`.
void fits(const QWidget* w, const QString& text, double needW, double needH, QRectF room) {
    const bool fault = needW > room.width() + 1e-6 || needH > room.height() + 1e-6;
    report(fault, QStringLiteral("%1 \"%2\": text needs %3 x %4, room %5 x %6")
                      .arg(nameOf(w), text)
                      .arg(needW, 0, 'f', 2)
                      .arg(needH, 0, 'f', 2)
                      .arg(room.width())
                      .arg(room.height()));
}

// A label draws its text into its contents rectangle, clipped to it.
void checkLabel(const QLabel* l) {
    const QFontMetricsF fm(l->font(), l);
    const QList<CaptionPiece> pieces = unitCaptionPieces(l);
    if (pieces.isEmpty()) {
        const QRect room =
            l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        fits(l, l->text(), fm.horizontalAdvance(l->text()), fm.height(), room);
        return;
    }
    for (const CaptionPiece& piece : pieces) {
        fits(l, piece.text, fm.horizontalAdvance(piece.text), fm.height(), piece.room);
        // The gap must not run under a number field.
        const QRect placed = piece.room.translated(l->pos());
        for (const QWidget* sibling : l->parentWidget()->findChildren<TRxSpinEdit*>())
            if (sibling->isVisible() && sibling->geometry().intersects(placed))
                report(true, QStringLiteral("%1 \"%2\": its room runs under %3")
                                 .arg(nameOf(l), piece.text, nameOf(sibling)));
    }
}

// A check box draws its caption into the style's contents rectangle.
void checkCheckBox(const QCheckBox* c) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = c->text();
    opt.iconSize = c->iconSize();
    opt.state |= c->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QRect room = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    const QFontMetricsF fm(c->font(), c);
    fits(c, c->text(), fm.horizontalAdvance(plain(c->text())), fm.height(), room);
}

void checkButton(const QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.features = QStyleOptionButton::None;
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const QFontMetricsF fm(b->font(), b);
    fits(b, b->text(), fm.horizontalAdvance(plain(b->text())), fm.height(), room);
}

// A line edit scrolls its text (losing its first pixels) unless the text, one pixel for the
// cursor and the face's widest overhangs fit between its 2-pixel side margins.
void checkLineEdit(const QLineEdit* e, const QString& text) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth =
        e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    opt.features = QStyleOptionFrame::None;
    const QRect contents = e->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                               .marginsRemoved(e->textMargins());
    const QRect room = contents.adjusted(2, 0, -2, 0);
    const QFontMetrics fmi(e->font(), e);
    const QFontMetricsF fm(e->font(), e);
    const double need = std::round(fm.horizontalAdvance(text)) + 1 +
                        std::max(0, -fmi.minLeftBearing()) + std::max(0, -fmi.minRightBearing());
    fits(e, text, need, fm.height(), room);
}

// The widest whole number a field can hold.
QString widestValue(const TRxSpinEdit* s, const QFontMetricsF& fm) {
    QString widest;
    for (int v = s->minValue(); v <= s->maxValue(); ++v)
        if (fm.horizontalAdvance(QString::number(v)) > fm.horizontalAdvance(widest))
            widest = QString::number(v);
    return widest;
}

double luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text drawn in `area` of `w` over a fixed light background: its darkest pixel must stand
// out from the lightest (the background) as body text should, by a contrast of 4.5 or more.
void checkDarkText(QWidget* w, QRect area, const QString& what) {
    const QImage image = w->grab(area).toImage();
    QColor darkest = Qt::white, lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (luminance(c) < luminance(darkest))
                darkest = c;
            if (luminance(c) > luminance(lightest))
                lightest = c;
        }
    const double ratio = contrast(darkest, lightest);
    report(ratio < 4.5, QStringLiteral("%1: darkest text pixel %2 on %3, contrast %4")
                            .arg(what, darkest.name(), lightest.name())
                            .arg(ratio, 0, 'f', 2));
}

// Each text over the light band: the row labels, and each unit in its gap.
void checkTextOnBand(TForm1* form) {
    for (QLabel* l :
         std::initializer_list<QLabel*>{form->Label2, form->Label4, form->Label5, form->Label6}) {
        const QList<CaptionPiece> pieces = unitCaptionPieces(l);
        if (pieces.isEmpty())
            checkDarkText(form, l->geometry(), l->objectName());
        for (const CaptionPiece& piece : pieces)
            checkDarkText(form, piece.room.translated(l->pos()),
                          l->objectName() + " \"" + piece.text + "\"");
    }
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(44, 44, 44));
    p.setColor(QPalette::Dark, QColor(30, 30, 30));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return p;
}

void checkWindow(QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            checkLabel(l);
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            checkCheckBox(c);
        else if (auto* b = qobject_cast<QPushButton*>(w))
            checkButton(b);
        else if (auto* s = qobject_cast<TRxSpinEdit*>(w))
            checkLineEdit(s->editor(), widestValue(s, QFontMetricsF(s->editor()->font())));
        else if (auto* e = qobject_cast<QLineEdit*>(w);
                 e && !qobject_cast<TRxSpinEdit*>(e->parentWidget()))
            checkLineEdit(e, e->text());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tivanel_style_probe fusion|windows light|dark [screenshot-folder]\n",
                   stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program's entry does.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    const QString styleName = QString::fromLocal8Bit(argv[1]);
    const bool dark = QString::fromLocal8Bit(argv[2]) == QLatin1String("dark");
    if (!QApplication::setStyle(styleName)) {
        std::fprintf(stderr, "no style %s (have: %s)\n", argv[1],
                     qPrintable(QStyleFactory::keys().join(", ")));
        return 2;
    }
    if (dark)
        QApplication::setPalette(darkPalette());

    testsupport::FakeSystem fake;
    fake.exePath = QDir::tempPath().toStdString() + "/no-such-folder/tivanel";
    platform::setSystem(&fake);
    platform::setDesktop(&fake);
    Form1 = new TForm1;
    Form8 = new TForm8;
    Form1->CheckBox1->setChecked(false); // the server field enabled, as when it is in use
    Form8->ListBox1->addItem(QStringLiteral("Current time at 127.0.0.1 is 16/12/26 11:07:47"));
    Form1->show();
    Form8->show();
    QApplication::processEvents();

    checkWindow(Form1);
    checkWindow(Form8);
    // Text on the fixed light band and gradient, and in the Event Log's pale list.
    checkTextOnBand(Form1);
    QListWidget* list = Form8->ListBox1;
    list->clearSelection();
    checkDarkText(list->viewport(), list->visualItemRect(list->item(0)), "Event Log line");

    if (argc > 3) {
        const QString name =
            QStringLiteral("%1/%2-%3-%4x")
                .arg(QString::fromLocal8Bit(argv[3]), styleName, dark ? "dark" : "light",
                     QString::number(Form1->devicePixelRatioF()));
        QDir().mkpath(QString::fromLocal8Bit(argv[3]));
        Form1->grab().save(name + "-options.png");
        Form8->grab().save(name + "-eventlog.png");
    }

    delete Form8;
    delete Form1;
    Form8 = nullptr;
    Form1 = nullptr;
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return faults == 0 ? 0 : 1;
}
