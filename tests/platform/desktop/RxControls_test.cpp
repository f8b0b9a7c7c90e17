#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fake().reset();
        window.resize(200, 60);
        spin = new TRxSpinEdit(-24, 24, 0, &window);
        spin->setGeometry(0, 0, 49, 21);
        other = new QLineEdit(&window);
        other->setGeometry(60, 0, 50, 21);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        spin->setFocus();
    }
    QWidget window;
    TRxSpinEdit* spin = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(SpinEditTest, OnlyDigitsAndSignsCanBeTypedOthersBeep) {
    spin->setText("");
    QTest::keyClicks(spin->editor(), "-1a2 +x");
    EXPECT_EQ(spin->text(), "-12+");
    EXPECT_EQ(testsupport::fake().beeps, 3); // a, blank, x
}

TEST_F(SpinEditTest, SetClampsAndReadGivesMinimumForUnreadableText) {
    spin->setValue(99);
    EXPECT_EQ(spin->text(), "24");
    spin->setValue(-30);
    EXPECT_EQ(spin->text(), "-24");
    const std::pair<const char*, int> reads[] = {
        {"007", 7}, {"", -24}, {"-", -24}, {"1-2", -24}, {"50", 24}};
    for (auto [text, value] : reads) {
        spin->setText(text);
        EXPECT_EQ(spin->value(), value) << text;
        EXPECT_EQ(spin->text(), text); // reading leaves the text alone
    }
}

TEST_F(SpinEditTest, ArrowsAndButtonsStepWithinTheRange) {
    spin->setValue(23);
    QTest::keyClick(spin->editor(), Qt::Key_Up);
    QTest::keyClick(spin->editor(), Qt::Key_Up);
    EXPECT_EQ(spin->text(), "24");
    spin->downButton()->click();
    EXPECT_EQ(spin->text(), "23");
    spin->setValue(-24);
    QTest::keyClick(spin->editor(), Qt::Key_Down);
    EXPECT_EQ(spin->text(), "-24");
}

TEST_F(SpinEditTest, LeavingTheFieldClampsButKeepsEmptyText) {
    spin->setText("99");
    other->setFocus();
    EXPECT_TRUE(testsupport::eventually([&] { return spin->text() == "24"; })) << spin->text();
    spin->setFocus();
    spin->setText("");
    other->setFocus();
    QTest::qWait(0);
    EXPECT_EQ(spin->text(), "");
}

TEST(TrayIcon, AnimatesThroughIconsAndShowsIconAgainAfter) {
    auto picture = [](Qt::GlobalColor c) {
        QPixmap pm(16, 16);
        pm.fill(c);
        return QIcon(pm);
    };
    TRxTrayIcon tray;
    tray.setIcon(picture(Qt::red));
    tray.setIcons({picture(Qt::red), picture(Qt::green)});
    tray.setInterval(5);
    tray.setAnimated(true);
    QList<int> frames;
    EXPECT_TRUE(
        testsupport::eventually([&] { return frames << tray.frame(), frames.contains(1); }));
    // It wraps round to the first picture.
    EXPECT_TRUE(testsupport::eventually(
        [&] { return frames << tray.frame(), frames.endsWith(0) && frames.contains(1); }));
    tray.setAnimated(false);
    EXPECT_EQ(tray.trayIcon()->icon().pixmap(16).toImage(), tray.Icon().pixmap(16).toImage());
}

// A StatusNotifierItem host gets a copy of the picture for every size the tray's icon names
// (Qt adds one up to 64 pixels where none is named), for every frame: the tray's icon names
// only the size the hosts draw, and answers every size with that one picture. Painting (an
// XEmbed tray's window) still gets the picture as given.
TEST(TrayIcon, TheTrayGetsOnePictureInTheSizeHostsDraw) {
    QIcon sized;
    for (int s : {16, 24, 32}) {
        QPixmap pm(s, s);
        pm.fill(Qt::blue);
        sized.addPixmap(pm);
    }
    TRxTrayIcon tray;
    tray.setIcon(sized);
    const QIcon sent = tray.trayIcon()->icon();
    EXPECT_EQ(sent.availableSizes(), QList<QSize>{QSize(22, 22)});
    EXPECT_EQ(sent.pixmap(64).size(), QSize(22, 22));
    QImage window(32, 32, QImage::Format_ARGB32);
    window.fill(Qt::transparent);
    QPainter p(&window);
    sent.paint(&p, window.rect());
    p.end();
    EXPECT_EQ(window.pixelColor(0, 0), QColor(Qt::blue)); // the 32-pixel picture fills it
}

} // namespace
