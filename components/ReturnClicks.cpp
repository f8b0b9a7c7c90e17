/*
 * Puts an event filter on the button; the filter is the button's child, so it is destroyed with it
 * and sees key presses before the button does.
 */
#include "components/ReturnClicks.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class ReturnClicks : public QObject {
public:
    explicit ReturnClicks(QAbstractButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The numeric pad's Enter carries KeypadModifier, so that flag is masked out; Ctrl+Return
        // keeps a modifier and passes through.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!enter || !plain || !button_->isEnabled())
            return false;
        // One click per press: holding the key down does not repeat it.
        if (!key->isAutoRepeat())
            button_->click();
        // Repeats are consumed too, or the button would still receive them.
        return true;
    }

private:
    QAbstractButton* button_;
};

} // namespace

void clickOnReturn(QAbstractButton* button) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
    button->installEventFilter(new ReturnClicks(button));
}
