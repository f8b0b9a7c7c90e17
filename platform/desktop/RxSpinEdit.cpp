/*
 * The number is not stored: the field's text is the only copy, parsed again on each read. Buttons
 * and arrow keys both end in step(), which reads through value() and writes back through
 * setValue(). An event filter on the text field handles its keys and its loss of focus before the
 * field does.
 */
#include "platform/desktop/RxSpinEdit.h"

#include "platform/os/System.h"
#include "platform/text/Convert.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

TRxSpinEdit::TRxSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value,
                         QWidget* parent)
    : QWidget(parent), min_(minValue), max_(maxValue), edit_(new QLineEdit(this)),
      up_(new QToolButton(this)), down_(new QToolButton(this)) {
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    edit_->installEventFilter(this);
    for (QToolButton* b : {up_, down_}) {
        // A click on a button leaves the focus in the text field, so stepping causes no FocusOut.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    setValue(value);
}

TRxSpinEdit::TRxSpinEdit(QWidget* parent) : TRxSpinEdit(0, 0, 0, parent) {}

std::string TRxSpinEdit::text() const {
    return edit_->text().toStdString();
}

void TRxSpinEdit::setText(const std::string& text) {
    edit_->setText(QString::fromStdString(text));
}

std::int32_t TRxSpinEdit::value() const {
    const auto v = platform::tryStrToInt(text());
    // std::clamp requires min_ <= max_, so set both bounds before reading or setting the value.
    return v ? std::clamp(*v, min_, max_) : min_;
}

void TRxSpinEdit::setValue(std::int32_t v) {
    edit_->setText(QString::number(std::clamp(v, min_, max_)));
}

void TRxSpinEdit::setFieldName(const QString& name) {
    setAccessibleName(name);
    edit_->setAccessibleName(name);
    up_->setAccessibleName(name + QStringLiteral(" up"));
    down_->setAccessibleName(name + QStringLiteral(" down"));
}

void TRxSpinEdit::step(int delta) {
    // Widened to 64 bits because one step past the largest int32 would overflow before the clamp.
    // In a range 0..10, the text "50" reads as 10, so a step down gives 9.
    const std::int64_t next = std::int64_t(value()) + delta;
    setValue(std::int32_t(std::clamp<std::int64_t>(next, min_, max_)));
}

std::string TRxSpinEdit::textInRange() const {
    std::string t = text();
    if (const auto v = platform::tryStrToInt(t); v && (*v < min_ || *v > max_))
        return std::to_string(std::clamp(*v, min_, max_));
    return t;
}

void TRxSpinEdit::clampOnExit() {
    // Written only on a difference, since QLineEdit::setText moves the cursor and clears the undo
    // history.
    if (std::string inRange = textInRange(); inRange != text())
        setText(inRange);
}

bool TRxSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                step(key->key() == Qt::Key_Up ? +1 : -1);
                return true;
            }
            const QString t = key->text();
            const bool printable = t.size() == 1 && t.at(0).isPrint();
            // Backspace, Tab and Enter are not printable and pass; so do Ctrl shortcuts such as
            // copy.
            if (printable && !key->modifiers().testFlag(Qt::ControlModifier) &&
                !QStringLiteral("0123456789+-").contains(t.at(0))) {
                platform::sys().messageBeep();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // No return here: the field must still receive its own FocusOut.
            clampOnExit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRxSpinEdit::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    const int bw = std::min(15, w / 3);
    edit_->setGeometry(0, 0, w - bw, h);
    up_->setGeometry(w - bw, 0, bw, h / 2);
    // Takes the odd pixel: a height of 21 splits into 10 and 11.
    down_->setGeometry(w - bw, h / 2, bw, h - h / 2);
}
