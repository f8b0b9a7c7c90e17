#pragma once
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <string>

enum TFillDirection { fdLeftToRight = 0, fdRightToLeft = 1 };

// A panel filled with a horizontal gradient of solid vertical bands, with an optional
// one-line caption drawn over it.
class TNetGradient : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t clBtnFace = 0xFF00000F; // the button-face system colour

    explicit TNetGradient(QWidget* parent = nullptr);

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool v);
    std::uint32_t BeginColor() const { return beginColor_; }
    void setBeginColor(std::uint32_t c);
    std::uint32_t EndColor() const { return endColor_; }
    void setEndColor(std::uint32_t c);
    TFillDirection FillDirection() const { return fillDirection_; }
    void setFillDirection(TFillDirection d);
    int NumberOfColors() const { return numberOfColors_; }
    void setNumberOfColors(int n); // 1..255
    const QFont& Font() const { return font_; }
    void setFont(const QFont& f);
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& text);
    int TextTop() const { return textTop_; }
    void setTextTop(int v);
    int TextLeft() const { return textLeft_; }
    void setTextLeft(int v);

    // Resolves a colour value (0x00BBGGRR or a system colour) to its current RGB.
    QColor resolve(std::uint32_t colour) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintGradient(QPainter& canvas);
    void drawNow();

    bool autoSize_ = false;
    std::uint32_t beginColor_ = 0x808080;
    std::uint32_t endColor_ = clBtnFace;
    TFillDirection fillDirection_ = fdLeftToRight;
    int numberOfColors_ = 255;
    QFont font_;
    std::string caption_;
    int textTop_ = 5;
    int textLeft_ = 12;
};
