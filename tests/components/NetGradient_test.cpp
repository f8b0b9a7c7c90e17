/*
 * Tests a colour gradient on two levels: the band arithmetic as plain data, then a real panel
 * widget whose drawing is read back as pixels. The band tests compare what gradientBands returns,
 * either directly or as the colour that each pixel column ends up with. The panel tests get a new
 * form and panel each time and look at them in two ways: grab() renders the panel anew, while
 * onScreen() reads what is already painted and so shows whether a setter drew by itself.
 * onScreen() needs showForm() first, because it goes through the native window. The same
 * ten-column red values appear on both levels, which ties the widget to the arithmetic.
 */
#include "components/NetGradient.h"

#include "tests/support/FakeSystem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Packs red into the lowest byte and blue into the third, so a literal reads blue, green, red:
// 0x00FF4242 is red 66, green 66, blue 255.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}
int redOf(std::uint32_t c) {
    return int(c & 0xFF);
}

// The colour each column shows: the last band that covers it (bands never overlap).
std::vector<std::uint32_t> columns(const std::vector<GradientBand>& bands, int width) {
    // The filler has its top byte set, which rgb() never produces, so a column that no band covers
    // differs from a real colour. The loop below indexes without a check: bands must lie within 0
    // and width.
    std::vector<std::uint32_t> cols(std::size_t(width), 0xFFFFFFFF);
    for (const GradientBand& b : bands)
        for (int x = b.left; x < b.right; ++x)
            cols[std::size_t(x)] = b.colour;
    return cols;
}

std::vector<int> reds(const std::vector<std::uint32_t>& colours) {
    std::vector<int> r;
    for (std::uint32_t c : colours)
        r.push_back(redOf(c));
    return r;
}

// ---- band maths -------------------------------------------------------------------------

TEST(GradientBands, NarrowerThanTheBandCountShowsTheBandsThatKeepAWidth) {
    // Band edges lie at i * 10 / 255, rounded, so a band has a width only where the rounding steps
    // up. The first edge to reach 0.5 is number 13 (0.51), so column 0 belongs to band 12, whose
    // red is 255 * 12 / 254, rounded to 12. Column 5 belongs to band 140, whose red 140.55 becomes
    // 141.
    const auto bands = gradientBands(10, 255, rgb(0, 0, 0), rgb(255, 0, 0));
    ASSERT_EQ(bands.size(), 255u);
    EXPECT_EQ(reds(columns(bands, 10)),
              (std::vector<int>{12, 38, 63, 89, 114, 141, 166, 192, 217, 243}));
    // The colour still steps on through the bands that have no width.
    EXPECT_EQ(bands.front().colour, rgb(0, 0, 0));
    EXPECT_EQ(bands.back().colour, rgb(255, 0, 0));
    EXPECT_EQ(bands[1].left, bands[1].right);
}

// Edges are i * width / count with halves rounded up: ten columns in four bands give 0, 2.5, 5,
// 7.5 and 10, so 0, 3, 5, 8 and 10. Colours divide by count - 1 instead, so that the last band
// reaches the end colour exactly: red goes 0, 85, 170, 255.
TEST(GradientBands, WorkedExamples) {
    struct Row {
        const char* name;
        int width, count;
        std::uint32_t start, end;
        std::vector<GradientBand> expected;
    };
    // Colour rounding applies to the difference from the start, channel by channel. Red falling
    // from 255 to 0 has a middle step of -127.5, which becomes -128 and gives 127. The low byte
    // rising from 0x30 to 0xD1 has a step of 80.5, which becomes 81 and gives 0x81.
    const Row rows[] = {
        {"four bands over ten columns",
         10,
         4,
         rgb(0, 7, 9),
         rgb(255, 7, 9),
         {{0, 3, rgb(0, 7, 9)},
          {3, 5, rgb(85, 7, 9)},
          {5, 8, rgb(170, 7, 9)},
          {8, 10, rgb(255, 7, 9)}}},
        {"falling red rounds the middle away from zero",
         3,
         3,
         rgb(255, 0, 0),
         rgb(0, 0, 0),
         {{0, 1, rgb(255, 0, 0)}, {1, 2, rgb(127, 0, 0)}, {2, 3, rgb(0, 0, 0)}}},
        {"one band is the start colour",
         10,
         1,
         rgb(1, 2, 3),
         rgb(200, 100, 50),
         {{0, 10, rgb(1, 2, 3)}}},
        {"equal colours",
         6,
         3,
         rgb(9, 8, 7),
         rgb(9, 8, 7),
         {{0, 2, rgb(9, 8, 7)}, {2, 4, rgb(9, 8, 7)}, {4, 6, rgb(9, 8, 7)}}},
        {"channels kept apart",
         3,
         3,
         0x00102030,
         0x00F0E0D1,
         {{0, 1, 0x00102030}, {1, 2, 0x00808081}, {2, 3, 0x00F0E0D1}}},
        {"no width at all",
         0,
         2,
         rgb(0, 0, 0),
         rgb(255, 255, 255),
         {{0, 0, rgb(0, 0, 0)}, {0, 0, rgb(255, 255, 255)}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(gradientBands(r.width, r.count, r.start, r.end), r.expected) << r.name;
}

TEST(GradientBands, AWidePanelStartsAndEndsExactlyWithEveryBandVisible) {
    // 409 columns for 255 bands are about 1.6 each, so rounding cannot leave a band without a
    // column.
    const auto bands = gradientBands(409, 255, 0x00FF4242, 0x00F0F0F0);
    ASSERT_EQ(bands.size(), 255u);
    EXPECT_EQ(bands.front().left, 0);
    EXPECT_EQ(bands.back().right, 409);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_GE(bands[i].right - bands[i].left, 1) << i;
        // Each band starts where the one before it ends, so there are neither gaps nor overlaps,
        // even with uneven widths.
        if (i > 0) {
            EXPECT_EQ(bands[i].left, bands[i - 1].right) << i;
        }
    }
    const auto cols = columns(bands, 409);
    EXPECT_EQ(cols.front(), 0x00FF4242u);
    EXPECT_EQ(cols.back(), 0x00F0F0F0u);
}

// ---- the panel --------------------------------------------------------------------------

class NetGradientTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fake().reset();
        form = std::make_unique<QWidget>();
        form->setGeometry(100, 100, 300, 120);
        // The form is the parent and deletes the panel, so the plain pointer is valid only as long
        // as the form lives.
        panel = new TNetGradient(form.get());
    }
    void showForm() {
        form->show();
        // A failed ASSERT leaves only showForm(), not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
    }
    // What the screen shows of the panel now, without asking anything to paint.
    QImage onScreen() {
        QScreen* screen = form->windowHandle()->screen();
        const QPoint at = panel->mapTo(form.get(), QPoint(0, 0));
        return screen->grabWindow(form->winId(), at.x(), at.y(), panel->width(), panel->height())
            .toImage();
    }
    static int red(const QImage& img, int x, int y = 0) { return qRed(img.pixel(x, y)); }
    // Compares with the top left pixel. An image without pixels also counts as uniform, so a test
    // needs another check that something was really captured, as the caption test has with its
    // ink.
    static bool uniform(const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0))
                    return false;
        return true;
    }

    std::unique_ptr<QWidget> form;
    TNetGradient* panel = nullptr;
};

TEST_F(NetGradientTest, ValuesOnCreation) {
    EXPECT_EQ(panel->size(), QSize(400, 25));
    EXPECT_FALSE(panel->AutoSize());
    EXPECT_EQ(panel->BeginColor(), 0x808080u);
    EXPECT_EQ(panel->EndColor(), 0xFF00000Fu);
    EXPECT_EQ(panel->FillDirection(), fdLeftToRight);
    EXPECT_EQ(panel->NumberOfColors(), 255);
    EXPECT_TRUE(panel->Font().bold());
    EXPECT_EQ(panel->Caption(), "");
    EXPECT_EQ(panel->TextTop(), 5);
    EXPECT_EQ(panel->TextLeft(), 12);
    // The number of colours is clamped to 1 to 255 rather than refused.
    panel->setNumberOfColors(0);
    EXPECT_EQ(panel->NumberOfColors(), 1);
    panel->setNumberOfColors(300);
    EXPECT_EQ(panel->NumberOfColors(), 255);
}

TEST_F(NetGradientTest, PixelsOfARealPanelFollowTheBandsAndTheDirection) {
    panel->setGeometry(0, 0, 10, 6);
    panel->setBeginColor(rgb(0, 40, 80));
    panel->setEndColor(rgb(255, 40, 80));
    panel->setNumberOfColors(4);
    struct Row {
        TFillDirection direction;
        int count;
        std::vector<int> reds; // column by column
    };
    // Right to left swaps the two end colours but keeps the band edges: the widths stay 3, 2, 3, 2
    // from the left, where a mirrored picture would have 2, 3, 2, 3. This is also why a single
    // band shows 255 in that direction: it takes the start colour, which is then the end colour
    // that was set.
    const Row rows[] = {
        {fdLeftToRight, 4, {0, 0, 0, 85, 85, 170, 170, 170, 255, 255}},
        {fdRightToLeft, 4, {255, 255, 255, 170, 170, 85, 85, 85, 0, 0}},
        {fdLeftToRight, 255, {12, 38, 63, 89, 114, 141, 166, 192, 217, 243}},
        {fdRightToLeft, 255, {243, 217, 192, 166, 141, 114, 89, 63, 38, 12}},
        {fdLeftToRight, 1, std::vector<int>(10, 0)},
        {fdRightToLeft, 1, std::vector<int>(10, 255)},
    };
    for (const Row& r : rows) {
        panel->setFillDirection(r.direction);
        panel->setNumberOfColors(r.count);
        const QImage img = panel->grab().toImage();
        ASSERT_EQ(img.size(), QSize(10, 6));
        for (int x = 0; x < 10; ++x)
            for (int y : {0, 5}) {
                EXPECT_EQ(red(img, x, y), r.reds[std::size_t(x)])
                    << "direction " << r.direction << " count " << r.count << " x " << x;
                // Green and blue are equal at both ends, so they must stay exact in each band.
                EXPECT_EQ(qGreen(img.pixel(x, y)), 40);
                EXPECT_EQ(qBlue(img.pixel(x, y)), 80);
            }
        // What the panel says a column shows is what it draws there.
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(panel->colourAt(x), img.pixelColor(x, 0)) << "x " << x;
    }
}

// The focus frame of a button over a panel is black or white, whichever stands out more.
TEST(ContrastingColour, WhiteOnDarkAndSaturatedBlueBlackOnLight) {
    // A plain average of the channels could not decide these cases: the bars' blue averages 129
    // and needs white, while mid grey averages 128 and needs black.
    const std::pair<QColor, QColor> cases[] = {
        {QColor(66, 66, 255), Qt::white},   // the bars' blue end
        {QColor(53, 53, 53), Qt::white},    // a dark button face
        {QColor(0, 0, 0), Qt::white},       //
        {QColor(0, 0, 255), Qt::white},     //
        {QColor(240, 240, 240), Qt::black}, // a light button face
        {QColor(209, 209, 209), Qt::black}, //
        {QColor(128, 128, 128), Qt::black}, // mid grey: black stands out a little more
        {QColor(255, 255, 0), Qt::black},   //
        {QColor(255, 255, 255), Qt::black},
    };
    for (const auto& [background, want] : cases)
        EXPECT_EQ(contrastingColour(background), want) << background.name().toStdString();
}

TEST_F(NetGradientTest, ButtonFaceFollowsThePaletteAtEachDrawing) {
    panel->setGeometry(0, 0, 20, 4);
    panel->setNumberOfColors(2);
    panel->setBeginColor(rgb(0, 0, 0));
    // Stored as a system colour and looked up in the palette when the panel paints, so the loop
    // below changes only the palette and sets no colour again. With two bands over 20 columns,
    // column 0 shows the start colour and column 19 the end colour.
    panel->setEndColor(TNetGradient::clBtnFace);
    for (const QColor face : {QColor(10, 20, 30), QColor(200, 100, 50)}) {
        QPalette pal = form->palette();
        pal.setColor(QPalette::Button, face);
        form->setPalette(pal); // reaches the panel as its parent's palette
        const QImage img = panel->grab().toImage();
        EXPECT_EQ(img.pixelColor(19, 2), face);
        EXPECT_EQ(img.pixelColor(0, 2), QColor(0, 0, 0));
    }
    // The same system colour as the start colour.
    panel->setFillDirection(fdRightToLeft);
    EXPECT_EQ(panel->grab().toImage().pixelColor(0, 0), QColor(200, 100, 50));
}

TEST_F(NetGradientTest, CaptionIsDrawnAsStoredAtItsPlaceAndLeavesNoRemnant) {
    panel->setGeometry(0, 0, 120, 40);
    // With both ends white the gradient is plain white, so a darker pixel can only come from the
    // caption.
    panel->setBeginColor(rgb(255, 255, 255));
    panel->setEndColor(rgb(255, 255, 255));
    QPalette pal = form->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    form->setPalette(pal);
    panel->setTextLeft(30);
    panel->setTextTop(9);
    showForm();
    ASSERT_TRUE(uniform(onScreen()));

    // A lone ampersand is an ordinary character, not a mnemonic marker.
    panel->setCaption("&");
    QImage shown = onScreen(); // drawn at once: no event has been processed
    // Grows into the bounding box of the dark pixels. The limits below leave a few pixels of play,
    // because a glyph rarely begins exactly at the corner of its text box.
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qRed(shown.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isNull()) << "the caption drew nothing";
    EXPECT_GE(ink.left(), 30);
    EXPECT_LE(ink.left(), 34);
    EXPECT_GE(ink.top(), 9);
    EXPECT_LE(ink.top(), 9 + 6);
    EXPECT_LT(ink.bottom(), 9 + QFontMetrics(panel->Font()).height());

    // A new caption repaints the gradient under it at once: nothing of the old text stays.
    panel->setCaption("");
    EXPECT_TRUE(uniform(onScreen()));
    panel->setCaption("WWWWWWWW");
    // Moving the caption from 30 to 60 must clear the columns where it stood before. The check
    // asks for exactly 255, so even a faint smoothed edge left behind fails.
    panel->setTextLeft(60);
    shown = onScreen();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(qRed(shown.pixel(x, y)), 255) << "remnant at " << x << "," << y;
}

// Which setters draw at once (a synchronous paint) and which only ask for a later one.
TEST_F(NetGradientTest, SettersDrawAtOnceOrRequestARepaintAsTheirTableSays) {
    showForm();
    int paints = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*count;
            // Returning false lets the event go on to the panel, so it still paints while it is
            // being counted.
            return false;
        }
    } counter(&paints);
    panel->installEventFilter(&counter);

    QFont other("Sans");
    other.setPixelSize(17);
    struct Row {
        const char* name;
        std::function<void()> set;
        int atOnce, later;
    };
    // The rows run in order on one panel and build on each other: "FillDirection equal" has no
    // effect only because the row before it set the same direction, and the rows on the panel's
    // own font follow the one that stores the new font.
    const Row rows[] = {
        {"AutoSize", [&] { panel->setAutoSize(true); }, 0, 1},
        {"BeginColor", [&] { panel->setBeginColor(rgb(1, 2, 3)); }, 1, 1},
        {"EndColor", [&] { panel->setEndColor(rgb(4, 5, 6)); }, 1, 1},
        {"FillDirection changed", [&] { panel->setFillDirection(fdRightToLeft); }, 1, 1},
        {"FillDirection equal", [&] { panel->setFillDirection(fdRightToLeft); }, 0, 0},
        {"NumberOfColors", [&] { panel->setNumberOfColors(7); }, 0, 1},
        {"Font", [&] { panel->setFont(other); }, 1, 0},
        {"Font, the panel's own object", [&] { panel->setFont(panel->Font()); }, 0, 0},
        {"Font changed in place", [&] { panel->Font().setItalic(true); }, 0, 0},
        {"Caption", [&] { panel->setCaption("x"); }, 1, 0},
        {"TextTop", [&] { panel->setTextTop(7); }, 1, 0},
        {"TextLeft", [&] { panel->setTextLeft(3); }, 1, 0},
    };
    for (const Row& r : rows) {
        // Clears paints still pending from the row before, so that they are not counted for this
        // one. The first count is then taken before events run, which leaves only paints made
        // inside the setter.
        QCoreApplication::processEvents();
        paints = 0;
        r.set();
        EXPECT_EQ(paints, r.atOnce) << r.name << " drawing at once";
        paints = 0;
        QCoreApplication::processEvents();
        // A second round also catches a paint that the first round merely posted.
        QCoreApplication::processEvents();
        EXPECT_EQ(paints, r.later) << r.name << " repaint requested";
    }
    // The counter is a local object and ends before the panel, which the fixture keeps until the
    // test is over.
    panel->removeEventFilter(&counter);

    // The font is copied, not shared.
    EXPECT_EQ(panel->Font().pixelSize(), 17);
    other.setPixelSize(30);
    EXPECT_EQ(panel->Font().pixelSize(), 17);
    // Still italic from the row that changed Font() in place: the call hands out the stored font
    // itself, and changing it this way repaints nothing.
    EXPECT_TRUE(panel->Font().italic());
}

} // namespace
