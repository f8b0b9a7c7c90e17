// How the options window reads and answers beyond the mouse: names for screen readers, Return
// on a focused button, the focus on the button bar, and no text clipped or faint under other
// styles, palettes and scales.
#include "tests/app/AppFixture.h"

#include "components/NetGradient.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using Form1Appearance = AppFixture;

std::string name(const QColor& c) {
    return c.name().toStdString();
}

QString spoken(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

TEST_F(Form1Appearance, ScreenReadersHearTheCaptionOfEveryControl) {
    Form1->show();
    const std::pair<QWidget*, const char*> cases[] = {
        {Form1->Button2, "Cancel"},
        {Form1->Button1, "OK"},
        {Form1->Button3, "Sync Now"},
        {Form1->Edit1, "Local Server"},
        {Form1->RxSpinEdit2, "Sync every hr"},
        {Form1->RxSpinEdit3, "Sync every min"},
        {Form1->RxSpinEdit4, "Sync every sec"},
        {Form1->RxSpinEdit5, "Offset hr"},
        {Form1->RxSpinEdit6, "Offset min"},
        {Form1->RxSpinEdit7, "Offset sec"},
        {Form1->CheckBox1, "Atomic Sync GMT+0"},
        {Form1->CheckBox2, "Beep on Fail"},
        {Form1->CheckBox3, "Beep on Success"},
        {Form1->Label1, "Local Server"},
        {Form1->Label2, "Sync every"},
        {Form1->Label4, "hr min sec"},
        {Form1->Label5, "Offset"},
        {Form1->Label6, "hr min sec"},
    };
    for (const auto& [widget, name] : cases) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(spoken(widget), name);
        // A number field takes the focus through its text field, which a reader announces.
        if (auto* spin = qobject_cast<TRxSpinEdit*>(widget)) {
            EXPECT_EQ(spoken(spin->editor()), name);
            EXPECT_EQ(spoken(spin->upButton()), QString(name) + " up");
            EXPECT_EQ(spoken(spin->downButton()), QString(name) + " down");
        }
    }
    // Every control that takes the focus has a name.
    for (QWidget* w : Form1->findChildren<QWidget*>())
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(spoken(w).isEmpty()) << w->metaObject()->className();
        }
}

TEST_F(Form1Appearance, LabelsLeadToTheirFields) {
    const std::pair<QLabel*, QWidget*> cases[] = {{Form1->Label1, Form1->Edit1},
                                                  {Form1->Label2, Form1->RxSpinEdit2},
                                                  {Form1->Label5, Form1->RxSpinEdit5}};
    for (const auto& [label, field] : cases) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->buddy(), field);
        // The field's interface says which label names it.
        const auto labelledBy =
            QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
        ASSERT_EQ(labelledBy.size(), 1);
        EXPECT_EQ(labelledBy.at(0).first->object(), label);
    }
}

// Return and Enter on a focused button click it; with the focus elsewhere they do nothing,
// and neither does Esc: no button is a default or cancel button.
TEST_F(Form1Appearance, ReturnClicksOnlyTheFocusedButton) {
    Form1->RxTrayIcon1->setActive(true);   // as after start-up: a paint no longer hides it
    Form1->RxTrayIcon1->setAnimated(true); // busy: Sync Now starts no run
    Form1->CheckBox1->setChecked(false);   // the server field takes the focus
    struct Case {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPushButton* clicked; // none: nothing happens
    };
    const Case cases[] = {
        {Form1->Button1, Qt::Key_Return, Qt::NoModifier, Form1->Button1},
        {Form1->Button2, Qt::Key_Enter, Qt::KeypadModifier, Form1->Button2},
        {Form1->Button3, Qt::Key_Return, Qt::NoModifier, Form1->Button3},
        {Form1->Button1, Qt::Key_Escape, Qt::NoModifier, nullptr},
        {Form1->Button1, Qt::Key_Return, Qt::ControlModifier, nullptr},
        {Form1->Edit1, Qt::Key_Return, Qt::NoModifier, nullptr},
        {Form1->RxSpinEdit3, Qt::Key_Enter, Qt::KeypadModifier, nullptr},
        {Form1->CheckBox2, Qt::Key_Return, Qt::NoModifier, nullptr},
        {Form1->Edit1, Qt::Key_Escape, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + " key " + std::to_string(c.key));
        Form1->show();
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        c.focus->setFocus();
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target == c.focus || target->parentWidget() == c.focus);
        QSignalSpy spies[] = {{Form1->Button1, &QPushButton::clicked},
                              {Form1->Button2, &QPushButton::clicked},
                              {Form1->Button3, &QPushButton::clicked}};
        const bool box2 = Form1->CheckBox2->isChecked();
        QTest::keyClick(target, c.key, c.modifiers);
        const QPushButton* buttons[] = {Form1->Button1, Form1->Button2, Form1->Button3};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(spies[i].count(), buttons[i] == c.clicked ? 1 : 0)
                << buttons[i]->objectName().toStdString();
        // OK and Cancel hide the window; anything else leaves it and the options as they were.
        EXPECT_EQ(Form1->isVisible(), c.clicked != Form1->Button1 && c.clicked != Form1->Button2);
        EXPECT_EQ(Form1->CheckBox2->isChecked(), box2);
    }
    EXPECT_FALSE(Form1->Button1->isDefault() || Form1->Button1->autoDefault());
}

// The focused button on the blue bar is framed in a colour that stands out from the bar there,
// under the usual palette and a dark one.
TEST_F(Form1Appearance, FocusOnTheButtonBarIsFramedVisibly) {
    Form1->RxTrayIcon1->setActive(true);
    QPalette dark = Form1->palette();
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    struct Case {
        const char* palette;
        QPushButton* button;
        QColor frame;
    };
    const QColor white(255, 255, 255), black(0, 0, 0);
    const Case cases[] = {
        {"usual", Form1->Button2, white}, // on the blue end
        {"usual", Form1->Button3, black}, // on the light button face
        {"dark", Form1->Button1, white},
        {"dark", Form1->Button3, white}, // the dark button face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.palette) + " " + c.button->objectName().toStdString());
        Form1->setPalette(std::string(c.palette) == "dark" ? dark : QPalette());
        Form1->show();
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        Form1->Edit1->setEnabled(true);
        Form1->Edit1->setFocus(); // away from the bar first
        c.button->setFocus();
        ASSERT_TRUE(c.button->hasFocus());
        const QImage bar = Form1->NetGradient1->grab().toImage();
        // Two pixels outside each edge of the button, one pixel away from it, at its middle.
        const QRect b = c.button->geometry().translated(-Form1->NetGradient1->pos());
        const QPoint frame[] = {{b.left() - 2, b.center().y()},  {b.left() - 3, b.center().y()},
                                {b.right() + 2, b.center().y()}, {b.right() + 3, b.center().y()},
                                {b.center().x(), b.top() - 2},   {b.center().x(), b.bottom() + 3}};
        for (const QPoint& p : frame)
            EXPECT_EQ(name(bar.pixelColor(p)), name(c.frame)) << p.x() << "," << p.y();
        // The gap and the bar beyond the frame keep the gradient.
        for (const QPoint& p :
             {QPoint(b.left() - 1, b.center().y()), QPoint(b.left() - 4, b.center().y())})
            EXPECT_EQ(name(bar.pixelColor(p)), name(Form1->NetGradient1->colourAt(p.x())))
                << p.x() << "," << p.y();
        // Focus elsewhere: the frame goes.
        Form1->Edit1->setFocus();
        const QImage after = Form1->NetGradient1->grab().toImage();
        EXPECT_EQ(name(after.pixelColor(frame[0])),
                  name(Form1->NetGradient1->colourAt(frame[0].x())));
    }
}

// The band behind the interval and offset rows has its own light grey, not the button face
// the window's other children show, whatever the palette.
TEST_F(Form1Appearance, TheBandKeepsItsGreyUnderAnyPalette) {
    Form1->RxTrayIcon1->setActive(true);
    QPalette dark = Form1->palette();
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    for (const QPalette& palette : {QPalette(), dark}) {
        Form1->setPalette(palette);
        Form1->show();
        const QImage form = Form1->grab().toImage();
        // Left of the row labels, in both rows and between them.
        for (const QPoint p : {QPoint(8, 50), QPoint(8, 90), QPoint(150, 126)})
            EXPECT_EQ(name(form.pixelColor(p)), "#e6e6e6") << p.x() << "," << p.y();
    }
}

// The options and Event Log windows under each built-in style, with the usual and a dark
// palette, at 1x and 2x: every text fits the room its control gives it (measured against the
// style's contents rectangle), and text over the fixed light backgrounds is dark. The probe
// leaves a screenshot of each in the build's screenshots folder.
TEST(Appearance, NoTextClippedOrFaintUnderEachStylePaletteAndScale) {
    const QString shots = QStringLiteral(TIVANEL_SCREENSHOTS);
    for (const char* style : {"fusion", "windows"})
        for (const char* palette : {"light", "dark"})
            for (const char* scale : {"1", "2"}) {
                SCOPED_TRACE(std::string(style) + " " + palette + " " + scale + "x");
                QProcess probe;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("QT_QPA_PLATFORM", "offscreen");
                env.insert("QT_SCALE_FACTOR", scale);
                probe.setProcessEnvironment(env);
                probe.start(TIVANEL_STYLE_PROBE, {style, palette, shots});
                ASSERT_TRUE(probe.waitForFinished(60000)) << "the style probe did not end";
                EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "");
                EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
            }
}

} // namespace
