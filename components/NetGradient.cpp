#include "components/NetGradient.h"

#include "platform/text/MulDiv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

using platform::MulDiv;

namespace {

int red(std::uint32_t rgb) {
    return int(rgb & 0xFF);
}
int green(std::uint32_t rgb) {
    return int((rgb >> 8) & 0xFF);
}
int blue(std::uint32_t rgb) {
    return int((rgb >> 16) & 0xFF);
}
std::uint32_t rgbValue(int r, int g, int b) {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

// System colour indices and the palette roles that stand in for them.
struct SystemColour {
    std::uint8_t index;
    QPalette::ColorRole role;
};
constexpr SystemColour systemColours[] = {
    {4, QPalette::Window},           // menu
    {5, QPalette::Base},             // window background
    {7, QPalette::WindowText},       // menu text
    {8, QPalette::WindowText},       // window text
    {13, QPalette::Highlight},       // highlight
    {14, QPalette::HighlightedText}, // highlighted text
    {15, QPalette::Button},          // button face
    {16, QPalette::Dark},            // button shadow
    {18, QPalette::ButtonText},      // button text
    {20, QPalette::Light},           // button highlight
    {21, QPalette::Shadow},          // dark 3D shadow
    {22, QPalette::Midlight},        // 3D light
    {23, QPalette::ToolTipText},     // info text
    {24, QPalette::ToolTipBase},     // info background
};

double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

QColor contrastingColour(const QColor& background) {
    // Where black and white stand out equally: (L + 0.05) / 0.05 == 1.05 / (L + 0.05).
    const double even = std::sqrt(1.05 * 0.05) - 0.05;
    return luminance(background) < even ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

std::vector<GradientBand> gradientBands(int width, int count, std::uint32_t startRGB,
                                        std::uint32_t endRGB) {
    std::vector<GradientBand> bands;
    if (count < 1)
        return bands;
    bands.reserve(std::size_t(count));
    const int dr = red(endRGB) - red(startRGB);
    const int dg = green(endRGB) - green(startRGB);
    const int db = blue(endRGB) - blue(startRGB);
    for (int i = 0; i < count; ++i) {
        std::uint32_t colour = startRGB & 0xFFFFFF;
        if (count > 1)
            colour = rgbValue(red(startRGB) + MulDiv(i, dr, count - 1),
                              green(startRGB) + MulDiv(i, dg, count - 1),
                              blue(startRGB) + MulDiv(i, db, count - 1));
        bands.push_back({MulDiv(i, width, count), MulDiv(i + 1, width, count), colour});
    }
    return bands;
}

TNetGradient::TNetGradient(QWidget* parent) : QWidget(parent) {
    font_.setBold(true);
    // Every pixel is covered by the bitmap copy, so nothing underneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(400, 25);
    // A button over the panel shows its keyboard focus on the panel as well (paintFocusFrame).
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (isButtonOnPanel(old) || isButtonOnPanel(now))
                update();
        });
}

bool TNetGradient::isButtonOnPanel(const QWidget* w) const {
    return w && qobject_cast<const QAbstractButton*>(w) && w->parentWidget() == parentWidget() &&
           parentWidget() && w->geometry().intersects(geometry());
}

QColor TNetGradient::colourAt(int x) const {
    const bool ltr = fillDirection_ == fdLeftToRight;
    const QColor start = resolve(ltr ? beginColor_ : endColor_);
    const QColor end = resolve(ltr ? endColor_ : beginColor_);
    for (const GradientBand& band :
         gradientBands(width(), numberOfColors_, rgbValue(start.red(), start.green(), start.blue()),
                       rgbValue(end.red(), end.green(), end.blue())))
        if (x >= band.left && x < band.right)
            return QColor(red(band.colour), green(band.colour), blue(band.colour));
    return x < 0 ? start : end;
}

QColor TNetGradient::resolve(std::uint32_t colour) const {
    if ((colour & 0xFF000000u) != 0xFF000000u)
        return QColor(red(colour), green(colour), blue(colour));
    const auto index = std::uint8_t(colour & 0xFF);
    // The active and inactive groups, not the disabled one: a disabled panel draws the same.
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    for (const SystemColour& s : systemColours)
        if (s.index == index)
            return palette().color(group, s.role);
    return QColor(0, 0, 0); // an unknown system colour reads as black
}

void TNetGradient::setAutoSize(bool v) {
    autoSize_ = v;
    update();
}

void TNetGradient::setBeginColor(std::uint32_t c) {
    beginColor_ = c;
    drawNow();
    update();
}

void TNetGradient::setEndColor(std::uint32_t c) {
    endColor_ = c;
    drawNow();
    update();
}

void TNetGradient::setFillDirection(TFillDirection d) {
    if (d == fillDirection_)
        return;
    fillDirection_ = d;
    drawNow();
    update();
}

void TNetGradient::setNumberOfColors(int n) {
    numberOfColors_ = n < 1 ? 1 : (n > 255 ? 255 : n);
    update();
}

void TNetGradient::setFont(const QFont& f) {
    if (&f == &font_)
        return;
    font_ = f;
    drawNow();
}

void TNetGradient::setCaption(const std::string& text) {
    caption_ = text;
    drawNow();
}

void TNetGradient::setTextTop(int v) {
    textTop_ = v;
    drawNow();
}

void TNetGradient::setTextLeft(int v) {
    textLeft_ = v;
    drawNow();
}

// Painting happens only inside a paint event in Qt, so drawing at once is a synchronous
// repaint. A panel that is not on screen has nothing to draw on and skips it.
void TNetGradient::drawNow() {
    repaint();
}

void TNetGradient::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    PaintGradient(canvas);
    paintFocusFrame(canvas);
}

// The styles draw a button's focus in the highlight colour, which vanishes on a blue part of
// the gradient. A focused button lying over the panel gets a 2-pixel frame one pixel outside
// its edge, in black or white, whichever stands out from the gradient under the button.
void TNetGradient::paintFocusFrame(QPainter& canvas) {
    QWidget* focused = QApplication::focusWidget();
    if (!isButtonOnPanel(focused) || !focused->isVisible())
        return;
    const QRect button = focused->geometry().translated(-pos());
    canvas.setPen(QPen(contrastingColour(colourAt(button.center().x())), 2));
    canvas.setBrush(Qt::NoBrush);
    // A 2-pixel pen centred on this outline covers the two columns and rows before the gap.
    canvas.drawRect(QRectF(button).adjusted(-2, -2, 2, 2));
}

void TNetGradient::PaintGradient(QPainter& canvas) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const bool ltr = fillDirection_ == fdLeftToRight;
    const QColor start = resolve(ltr ? beginColor_ : endColor_);
    const QColor end = resolve(ltr ? endColor_ : beginColor_);

    // Compose off screen and copy once, so that up to 255 fills never flicker.
    QImage bitmap(w, h, QImage::Format_RGB32);
    {
        QPainter p(&bitmap);
        for (const GradientBand& band :
             gradientBands(w, numberOfColors_, rgbValue(start.red(), start.green(), start.blue()),
                           rgbValue(end.red(), end.green(), end.blue())))
            if (band.right > band.left)
                p.fillRect(band.left, 0, band.right - band.left, h,
                           QColor(red(band.colour), green(band.colour), blue(band.colour)));
    }
    canvas.drawImage(0, 0, bitmap);

    if (caption_.empty())
        return;
    // No background under the text; drawn as stored, so '&' is an ordinary character.
    canvas.setBackgroundMode(Qt::TransparentMode);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(palette().color(isActiveWindow() ? QPalette::Active : QPalette::Inactive,
                                  QPalette::WindowText));
    canvas.setFont(font_);
    const QFontMetrics metrics(font_, this);
    canvas.drawText(QPoint(textLeft_, textTop_ + metrics.ascent()),
                    QString::fromStdString(caption_));
}
