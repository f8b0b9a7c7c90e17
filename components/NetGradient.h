#pragma once
#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

enum TFillDirection { fdLeftToRight = 0, fdRightToLeft = 1 };

// One vertical band of a gradient: columns [left, right) in one solid colour (0x00BBGGRR).
struct GradientBand {
    int left;
    int right;
    std::uint32_t colour;
    friend bool operator==(const GradientBand&, const GradientBand&) = default;
};

// The bands of a gradient `width` pixels wide from `startRGB` to `endRGB` (both 0x00BBGGRR)
// in `count` steps (1..255). Edges and colours are rounded multiply-divides, so band 0 has
// the start colour and band count-1 the end colour exactly; bands may have no width when the
// gradient is narrower than `count`.
std::vector<GradientBand> gradientBands(int width, int count, std::uint32_t startRGB,
                                        std::uint32_t endRGB);

// Black or white, whichever stands out more from `background` (by relative luminance).
QColor contrastingColour(const QColor& background);

// A window-less panel filled with a horizontal gradient of solid vertical bands, with an
// optional one-line caption drawn over it.
class TNetGradient : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t clBtnFace = 0xFF00000F; // the button-face system colour

    explicit TNetGradient(QWidget* parent = nullptr);

    // Stored only; the drawing does not consult it.
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool v);
    std::uint32_t BeginColor() const { return beginColor_; }
    void setBeginColor(std::uint32_t c);
    std::uint32_t EndColor() const { return endColor_; }
    void setEndColor(std::uint32_t c);
    TFillDirection FillDirection() const { return fillDirection_; }
    void setFillDirection(TFillDirection d);
    int NumberOfColors() const { return numberOfColors_; }
    void setNumberOfColors(int n); // kept within 1..255
    // The caption font is the panel's own object. Changing it in place neither draws nor
    // repaints; setFont copies another font's attributes into it and draws.
    QFont& Font() { return font_; }
    const QFont& Font() const { return font_; }
    void setFont(const QFont& f);
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& text);
    int TextTop() const { return textTop_; }
    void setTextTop(int v);
    int TextLeft() const { return textLeft_; }
    void setTextLeft(int v);

    // The current RGB of a colour value: 0x00BBGGRR as is, a system colour (high byte 0xFF,
    // low byte its index) from this panel's palette as it is now.
    QColor resolve(std::uint32_t colour) const;
    // The colour the gradient has at column `x`, as the panel draws it now.
    QColor colourAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintGradient(QPainter& canvas);
    void drawNow();
    void paintFocusFrame(QPainter& canvas);
    bool isButtonOnPanel(const QWidget* w) const;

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
