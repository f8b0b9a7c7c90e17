/*
 * Checks the event log window through its public widgets: its state after construction, hiding and
 * showing, accessible names, keyboard handling and layout. The fixture builds a new form for each
 * test on top of a fake system that records calls such as the one for staying on top. Hiding must
 * never cost entries, so several tests show the form again and look at the list afterwards.
 */
#include "sync/log.h"

#include "components/NetGradient.h"
#include "tests/support/FakeSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before the form is built: the topmost call that
        // StartsHiddenAndEmpty looks for is recorded without the form being shown, and a later
        // reset would erase it.
        testsupport::fake().reset();
        owned = std::make_unique<TForm8>();
        form = owned.get();
    }
    std::unique_ptr<TForm8> owned;
    TForm8* form = nullptr;
};

TEST_F(EventLogTest, StartsHiddenAndEmpty) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Event Log");
    EXPECT_EQ(form->ListBox1->count(), 0);
    EXPECT_EQ(form->ListBox1->palette().color(QPalette::Base), QColor(251, 254, 184));
    // ASSERT stops the test here, since back() on an empty container is undefined.
    ASSERT_FALSE(testsupport::fake().topMostCalls.empty());
    EXPECT_EQ(testsupport::fake().topMostCalls.back(), std::make_pair<QWidget*>(form, true));
}

TEST_F(EventLogTest, OkAndCloseBoxHideAndEntriesSurvive) {
    form->ListBox1->insertItem(0, "first");
    form->show();
    form->ListBox1->insertItem(0, "second");
    EXPECT_EQ(form->ListBox1->item(0)->text(), "second");
    form->Button1->click();
    EXPECT_FALSE(form->isVisible());
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    form->show();
    ASSERT_EQ(form->ListBox1->count(), 2);
    EXPECT_EQ(form->ListBox1->item(1)->text(), "first");
}

TEST_F(EventLogTest, ScreenReadersHearTheListAndTheButtonByName) {
    form->show();
    for (const auto& [widget, name] :
         {std::pair<QWidget*, const char*>{form->ListBox1, "Event Log"}, {form->Button1, "OK"}})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
}

// Return and Enter on the focused OK hide the window; Esc, and Return in the list, do not.
TEST_F(EventLogTest, ReturnOnTheFocusedOkHidesTheWindow) {
    form->ListBox1->addItem("a line");
    struct Case {
        QWidget* focus;
        Qt::Key key;
        bool hides;
    };
    const Case cases[] = {{form->ListBox1, Qt::Key_Return, false},
                          {form->Button1, Qt::Key_Escape, false},
                          {form->ListBox1, Qt::Key_Escape, false},
                          {form->Button1, Qt::Key_Return, true},
                          {form->Button1, Qt::Key_Enter, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + " key " + std::to_string(c.key));
        // Shown anew for each row, because a row that hides the window would leave it hidden for
        // the next.
        form->show();
        // A widget gets keyboard focus only in an active window, so activation is awaited before
        // setFocus.
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus());
        QTest::keyClick(c.focus, c.key);
        EXPECT_EQ(form->isVisible(), !c.hides);
        EXPECT_EQ(form->ListBox1->count(), 1);
    }
}

TEST_F(EventLogTest, ListFillsTheAreaAboveTheBarAfterAResize) {
    form->show();
    for (QSize size : {QSize(476, 218), QSize(800, 500), QSize(300, 120)}) {
        form->resize(size);
        // Lets the event loop run once so that pending layout work is done before the geometry is
        // read.
        QTest::qWait(0);
        // The bar stays 41 pixels high at the bottom; at 300 by 120 it starts at y 79 and the list
        // gets the 79 pixels above.
        EXPECT_EQ(form->Panel1->geometry(), QRect(0, size.height() - 41, size.width(), 41));
        EXPECT_EQ(form->ListBox1->geometry(), QRect(0, 0, size.width(), size.height() - 41));
        EXPECT_EQ(form->NetGradient1->geometry(), QRect(1, 1, size.width() - 2, 39));
    }
}

} // namespace
