#include "components/NetGradient.h"

#include "platform/MulDiv.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

TNetGradient::TNetGradient(QWidget* parent) : QWidget(parent) {
    font_.setBold(true);
    resize(400, 25);
}

QColor TNetGradient::resolve(std::uint32_t colour) const {
    if ((colour & 0xFF000000u) == 0xFF000000u) {
        // Only the button face is used among the system colours; the others map to it too.
        return palette().color(QPalette::Button);
    }
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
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

// Painting is only possible inside a paint event, so "at once" means a synchronous repaint.
void TNetGradient::drawNow() {
    if (isVisible())
        repaint();
}

void TNetGradient::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    PaintGradient(canvas);
}

void TNetGradient::PaintGradient(QPainter& canvas) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    QPixmap bitmap(w, h);
    const bool ltr = fillDirection_ == fdLeftToRight;
    const QColor start = resolve(ltr ? beginColor_ : endColor_);
    const QColor end = resolve(ltr ? endColor_ : beginColor_);
    const int dr = end.red() - start.red(), dg = end.green() - start.green(),
              db = end.blue() - start.blue();
    const int n = numberOfColors_;
    {
        QPainter p(&bitmap);
        for (int i = 0; i < n; ++i) {
            const int left = platform::MulDiv(i, w, n), right = platform::MulDiv(i + 1, w, n);
            QColor c = start;
            if (n > 1)
                c = QColor(start.red() + platform::MulDiv(i, dr, n - 1),
                           start.green() + platform::MulDiv(i, dg, n - 1),
                           start.blue() + platform::MulDiv(i, db, n - 1));
            if (right > left)
                p.fillRect(left, 0, right - left, h, c);
        }
    }
    canvas.drawPixmap(0, 0, bitmap);
    if (!caption_.empty()) {
        canvas.setFont(font_);
        canvas.setBackgroundMode(Qt::TransparentMode);
        const QFontMetrics fm(font_);
        canvas.drawText(textLeft_, textTop_ + fm.ascent(), QString::fromStdString(caption_));
    }
}
