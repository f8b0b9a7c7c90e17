#pragma once
#include <QWidget>

#include <cstdint>
#include <string>

class QLineEdit;
class QToolButton;

// Integer spin edit: a text field with up and down buttons. It keeps the text as typed
// (only digits and signs can be typed; other printable keys beep), steps within its range,
// clamps values set from code and, on losing the focus, a number typed out of range. An
// empty text stays empty; a text that is not a whole number reads as the minimum.
class TRxSpinEdit : public QWidget {
    Q_OBJECT
public:
    TRxSpinEdit(std::int32_t minValue, std::int32_t maxValue, std::int32_t value,
                QWidget* parent = nullptr);
    // Range 0..0 and value 0, for a form file that then sets the range and the value.
    explicit TRxSpinEdit(QWidget* parent = nullptr);

    std::string text() const;
    void setText(const std::string& text);
    // The text as leaving the field makes it: a whole number outside the range reads as the
    // nearest bound; any other text (empty, a lone sign) as it stands. Code that reads the
    // field while it is still being edited sees what a click elsewhere would have left.
    std::string textInRange() const;
    std::int32_t value() const;
    void setValue(std::int32_t v);
    std::int32_t minValue() const { return min_; }
    std::int32_t maxValue() const { return max_; }
    // The bounds alone: the text is left as it is until the next setValue.
    void setMinValue(std::int32_t v) { min_ = v; }
    void setMaxValue(std::int32_t v) { max_ = v; }

    // The name a screen reader gives the field (and, with "up" and "down", its two buttons).
    // The text field carries it too: it is the part that takes the focus.
    void setFieldName(const QString& name);

    QLineEdit* editor() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);
    void clampOnExit();

    std::int32_t min_, max_;
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};
