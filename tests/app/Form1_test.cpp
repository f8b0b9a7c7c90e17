#include "tests/app/AppFixture.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedValue.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

using Form1Test = AppFixture;

TEST_F(Form1Test, StartsWithTheDefaultOptions) {
    EXPECT_EQ(Form1->windowTitle(), "Tivanel v1.00");
    EXPECT_EQ(Form1->size(), QSize(411, 203));
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(Form1->CheckBox1->isChecked());
    EXPECT_EQ(Form1->Edit1->text(), "127.0.0.1");
    EXPECT_FALSE(Form1->Edit1->isEnabled());
    EXPECT_TRUE(Form1->CheckBox2->isChecked());
    EXPECT_FALSE(Form1->CheckBox3->isChecked());
    EXPECT_EQ(Form1->Label3->text(), "23:59:58");
    EXPECT_FALSE(Form1->RxTrayIcon1->Active());
    EXPECT_TRUE(Form1->Timer1->isActive());
    EXPECT_EQ(Form1->Timer1->interval(), 1000);

    struct Spin {
        TRxSpinEdit* edit;
        int value, min, max;
    };
    const Spin spins[] = {{Form1->RxSpinEdit2, 12, 0, 24},  {Form1->RxSpinEdit3, 0, 0, 59},
                          {Form1->RxSpinEdit4, 0, 0, 59},   {Form1->RxSpinEdit5, 0, -24, 24},
                          {Form1->RxSpinEdit6, 0, -59, 59}, {Form1->RxSpinEdit7, 0, -59, 59}};
    for (const Spin& s : spins) {
        EXPECT_EQ(s.edit->text(), std::to_string(s.value));
        EXPECT_EQ(s.edit->minValue(), s.min);
        EXPECT_EQ(s.edit->maxValue(), s.max);
    }
}

// The form file places every control: a control moved, renamed or put in another parent by an
// edit of the design shows here by name.
TEST_F(Form1Test, EveryControlSitsWhereTheDesignPutsIt) {
    struct Row {
        const char* name;
        const char* parent;
        QRect place;
    };
    const Row rows[] = {
        {"Shape1", "", {0, 48, 425, 81}},
        {"NetGradient4", "", {272, 50, 151, 79}},
        {"Label1", "", {24, 16, 81, 13}},
        {"Label2", "", {24, 56, 81, 13}},
        {"Label4", "", {165, 56, 193, 13}},
        {"Label5", "", {24, 96, 81, 13}},
        {"Label6", "", {165, 96, 193, 13}},
        {"Label3", "", {360, 104, 42, 13}},
        {"Label8", "", {384, 120, 14, 13}},
        {"Panel1", "", {0, 162, 411, 41}},
        {"NetGradient1", "Panel1", {1, 1, 409, 39}},
        {"Button2", "Panel1", {8, 8, 75, 25}},
        {"Button1", "Panel1", {88, 8, 75, 25}},
        {"Button3", "Panel1", {328, 8, 75, 25}},
        {"Edit1", "", {112, 16, 129, 21}},
        {"RxSpinEdit2", "", {112, 56, 49, 21}},
        {"RxSpinEdit3", "", {192, 56, 49, 21}},
        {"RxSpinEdit4", "", {272, 56, 49, 21}},
        {"RxSpinEdit5", "", {112, 96, 49, 21}},
        {"RxSpinEdit6", "", {192, 96, 49, 21}},
        {"RxSpinEdit7", "", {272, 96, 49, 21}},
        {"Memo1", "", {0, 0, 361, 17}},
        {"CheckBox1", "", {256, 16, 128, 17}},
        {"ListBox1", "", {0, 32, 97, 17}},
        {"CheckBox2", "", {136, 136, 89, 17}},
        {"CheckBox3", "", {16, 136, 113, 17}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QList<QWidget*> found = Form1->findChildren<QWidget*>(QLatin1String(r.name));
        ASSERT_EQ(found.size(), 1);
        const QWidget* parent = *r.parent ? Form1->findChild<QWidget*>(QLatin1String(r.parent))
                                          : static_cast<QWidget*>(Form1);
        EXPECT_EQ(found[0]->parentWidget(), parent);
        EXPECT_EQ(found[0]->geometry(), r.place);
    }
    // The labels' captions and places on the line.
    struct Caption {
        QLabel* label;
        const char* text;
        Qt::Alignment alignment;
    };
    const Caption captions[] = {{Form1->Label1, "Local Server:", Qt::AlignRight | Qt::AlignTop},
                                {Form1->Label2, "Sync every:", Qt::AlignRight | Qt::AlignTop},
                                {Form1->Label5, "Offset:", Qt::AlignRight | Qt::AlignTop},
                                {Form1->Label4, "hr  :              min :             sec",
                                 Qt::AlignLeft | Qt::AlignVCenter},
                                {Form1->Label6, "hr  :              min :             sec",
                                 Qt::AlignLeft | Qt::AlignVCenter}};
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->alignment(), c.alignment);
        EXPECT_TRUE(c.label->font().bold());
    }
}

TEST_F(Form1Test, HiddenControlsStayHiddenWhenShown) {
    Form1->show();
    for (QWidget* w : {static_cast<QWidget*>(Form1->Label3), static_cast<QWidget*>(Form1->Label8),
                       static_cast<QWidget*>(Form1->Memo1), static_cast<QWidget*>(Form1->ListBox1)})
        EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Form1->Button3->isVisible());
    EXPECT_FALSE(Form1->Button1->isDefault() || Form1->Button1->autoDefault());
}

TEST_F(Form1Test, TabVisitsButtonsServerNumbersThenBoxes) {
    Form1->CheckBox1->setChecked(false); // the server field takes focus only when enabled
    Form1->show();
    QApplication::setActiveWindow(Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Button2->setFocus();
    const QWidget* expected[] = {Form1->Button1,     Form1->Button3,     Form1->Edit1,
                                 Form1->RxSpinEdit2, Form1->RxSpinEdit3, Form1->RxSpinEdit4,
                                 Form1->RxSpinEdit5, Form1->RxSpinEdit6, Form1->RxSpinEdit7,
                                 Form1->CheckBox1,   Form1->CheckBox2,   Form1->CheckBox3,
                                 Form1->Button2};
    for (const QWidget* want : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* got = QApplication::focusWidget();
        // A spin edit takes the focus through its text field.
        if (got && got->parentWidget() && qobject_cast<TRxSpinEdit*>(got->parentWidget()))
            got = got->parentWidget();
        EXPECT_EQ(got, want) << (got ? got->metaObject()->className() : "none");
    }
}

TEST_F(Form1Test, ServerFieldFollowsOnlyTheFirstBox) {
    Form1->show();
    Form1->CheckBox1->click();
    EXPECT_TRUE(Form1->Edit1->isEnabled());
    Form1->CheckBox2->click();
    Form1->CheckBox3->click();
    EXPECT_TRUE(Form1->Edit1->isEnabled());
    // Code that changes a box raises the rule too.
    Form1->CheckBox1->setChecked(true);
    EXPECT_FALSE(Form1->Edit1->isEnabled());
    // A key press on any box applies the rule; Space toggles the first box.
    Form1->CheckBox1->setFocus();
    QTest::keyClick(Form1->CheckBox1, Qt::Key_Space);
    EXPECT_FALSE(Form1->CheckBox1->isChecked());
    EXPECT_TRUE(Form1->Edit1->isEnabled());
}

TEST_F(Form1Test, ApplicationFolderEndsAtTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tivanel/tivanel", "/opt/tivanel/"},
        {"/opt/tools/Tivanel2.exe", "/opt/tools/"}, // a renamed program keeps its folder
        {"/tivanel", "/"},
    };
    for (const auto& [exe, folder] : cases) {
        sys().exePath = exe;
        Form1->FormCreate();
        EXPECT_EQ(Form1->Label8->text().toStdString(), folder);
    }
}

TEST_F(Form1Test, OkAndCancelHideTheWindowAndKeepEditsWithoutAFile) {
    Form1->show();
    Form1->RxSpinEdit3->setValue(7);
    Form1->Button2->click();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(Form1->RxSpinEdit3->value(), 7);
    Form1->show();
    Form1->Button1->click();
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(Form1Test, FirstPaintMovesTheWindowToTheTray) {
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->repaint();
    EXPECT_TRUE(Form1->RxTrayIcon1->Active());
    // The posted message hides it.
    EXPECT_TRUE(testsupport::eventually([] { return !Form1->isVisible(); }));
    // Options shows it again, and later paints leave it on screen.
    Form1->Options1->trigger();
    EXPECT_TRUE(Form1->isVisible());
    Form1->repaint();
    QTest::qWait(20);
    EXPECT_TRUE(Form1->isVisible());
}

// Without a notification area the window is the only way to the program: nothing may hide it
// until a tray host turns up, a bar above the controls says so whole and gives the Event Log and
// Exit, and then the usual behaviour comes back.
TEST_F(Form1Test, WithoutANotificationAreaTheWindowStaysWithItsBarUntilOneAppears) {
    const QSize designSize = Form1->size();
    // Where OK sits in the window (it is in the button bar).
    const auto okPlace = [] { return Form1->Button1->mapTo(Form1, QPoint(0, 0)); };
    const QPoint designPlace = okPlace();
    sys().notificationArea = false;
    QSignalSpy ending(Form1, &TForm1::processEnding);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->repaint();
    QTest::qWait(50); // the posted message has been taken
    ASSERT_TRUE(Form1->isVisible()) << "the first paint hid the window without a tray";
    EXPECT_FALSE(Form1->isMinimized());
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Tivanel v1.00"));

    // The bar stands above the design's controls, which keep their places below it.
    auto* bar = Form1->findChild<QFrame*>(QStringLiteral("NoTrayBar"));
    ASSERT_TRUE(bar && bar->isVisible());
    const QString warning = QStringLiteral(
        "This desktop has no notification area, so Tivanel shows no icon: this window stays "
        "open, and closing it ends Tivanel.");
    QStringList texts;
    for (const QLabel* l : bar->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_EQ(texts, QStringList{warning});
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(okPlace(), designPlace + QPoint(0, bar->height()));
    EXPECT_EQ(Form1->size(), designSize + QSize(0, bar->height()));

    // OK and Cancel do their work but leave the window where it is.
    Form1->RxSpinEdit3->setValue(7);
    Form1->Button1->click();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_NE(testsupport::readFile(folder.file("Tivanel.ini")).find("SyncMin=7\r\n"),
              std::string::npos);
    Form1->Button2->click();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(bar->isVisible()) << "a second hiding added or took a bar";
    EXPECT_EQ(okPlace(), designPlace + QPoint(0, bar->height()));

    // The bar's buttons reach what the tray icon's menu would.
    QPushButton* eventLog = nullptr;
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Event &Log"))
            eventLog = b;
    ASSERT_TRUE(eventLog);
    eventLog->click();
    EXPECT_TRUE(Form8->isVisible());
    Form8->hide();

    // A tray host appears: the bar goes, the controls are back in place, OK hides into the tray.
    sys().notificationArea = true;
    EXPECT_TRUE(testsupport::eventually([&] { return !bar->isVisible(); }));
    EXPECT_EQ(Form1->size(), designSize);
    EXPECT_EQ(okPlace(), designPlace);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Tivanel v1.00"));
    Form1->Button1->click();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(ending.count(), 0);
}

// The bar's Exit ends the program as the menu's does.
TEST_F(Form1Test, TheBarsExitEndsTheProcess) {
    sys().notificationArea = false;
    QSignalSpy ending(Form1, &TForm1::processEnding);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->repaint();
    QFrame* bar = nullptr;
    ASSERT_TRUE(testsupport::eventually([&] {
        bar = Form1->findChild<QFrame*>(QStringLiteral("NoTrayBar"));
        return bar && bar->isVisible();
    }));
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("E&xit"))
            b->click();
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending.at(0).at(0).toInt(), 0);
}

TEST_F(Form1Test, TrayMenuHasItsItemsInOrder) {
    QStringList texts;
    for (QAction* a : Form1->PopupMenu1->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"Sync &Now", "&Options", "-", "Event &Log", "Visit Orvalen!", "-",
                                  "E&xit"}));
    for (QAction* a : Form1->PopupMenu1->actions()) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->isChecked());
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }
    EXPECT_EQ(Form1->RxTrayIcon1->PopupMenu(), Form1->PopupMenu1);
    EXPECT_EQ(Form1->RxTrayIcon1->Icons().size(), 2);
}

TEST_F(Form1Test, OptionsAndEventLogChangeNothingWhenAlreadyOpen) {
    Form1->show();
    Form1->RxSpinEdit4->setText("33");
    Form1->Options1->trigger(); // already visible: no reload, nothing changes
    EXPECT_EQ(Form1->RxSpinEdit4->text(), "33");
    Form1->EventLog1->trigger();
    Form1->EventLog1->trigger();
    EXPECT_TRUE(Form8->isVisible());
}

TEST_F(Form1Test, HomePageLinkWithoutBrowserWarnsWithHostAndPort) {
    const testsupport::ScopedValue<std::string> base(BaseAddress);
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:8123", "127.0.0.1:8123"}, // the host alone would not be the page
        {"https://time.example.org", "time.example.org"},
        {"http://[::1]:8080", "[::1]:8080"},
        {"http://user:secret@example.org:81", "example.org:81"},
    };
    sys().browser = "";
    for (const auto& [base, where] : cases) {
        sys().boxes.clear();
        BaseAddress = base;
        Form1->VisitOrvalen1->trigger();
        ASSERT_EQ(sys().boxes.size(), 1u);
        EXPECT_EQ(sys().boxes[0].title, "Warning");
        EXPECT_EQ(sys().boxes[0].icon, platform::MessageIcon::Warning);
        EXPECT_EQ(sys().boxes[0].text, "Unable to start web browser!\n\rPlease visit: " + where);
    }
    EXPECT_TRUE(sys().launches.empty());
}

// A box belongs to the window the user is looking at; with nothing shown it belongs to none.
// (How the real box is kept above its window: the platform and openbox tests.)
TEST_F(Form1Test, BoxesBelongToTheWindowThatIsShowing) {
    Form1->RxTrayIcon1->setActive(true); // as after start-up: a paint no longer hides it
    sys().browser = "";
    struct Step {
        const char* what;
        std::function<void()> arrange;
        QWidget* owner;
    };
    const Step steps[] = {
        {"nothing shown", [] {}, nullptr},
        {"Event Log", [] { Form1->EventLog1->trigger(); }, Form8},
        {"options and Event Log, options active",
         [] {
             Form1->Options1->trigger();
             Form1->activateWindow();
         },
         Form1},
        {"options only", [] { Form8->Button1->click(); }, Form1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.arrange();
        QTest::qWait(20);
        sys().boxes.clear();
        Form1->VisitOrvalen1->trigger();
        ASSERT_EQ(sys().boxes.size(), 1u);
        EXPECT_EQ(sys().boxes[0].owner, step.owner);
    }
}

// A window manager may minimise the options or the Event Log window; the menu brings it back.
TEST_F(Form1Test, OptionsAndEventLogRestoreAMinimisedWindow) {
    Form1->RxTrayIcon1->setActive(true);
    struct Window {
        QWidget* window;
        QAction* item;
    };
    for (const Window& w : {Window{Form1, Form1->Options1}, Window{Form8, Form1->EventLog1}}) {
        SCOPED_TRACE(w.item->text().toStdString());
        w.item->trigger();
        ASSERT_TRUE(w.window->isVisible());
        Form1->RxSpinEdit4->setText("33"); // an unsaved edit: a reload would lose it
        w.window->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(w.window->isMinimized());
        w.item->trigger();
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_FALSE(w.window->isMinimized());
        EXPECT_EQ(Form1->RxSpinEdit4->text(), "33");
    }
}

TEST_F(Form1Test, EveryWindowCarriesTheApplicationIcon) {
    const QIcon app = QApplication::windowIcon();
    ASSERT_FALSE(app.isNull());
    EXPECT_FALSE(app.availableSizes().isEmpty());
    EXPECT_EQ(Form1->windowIcon().cacheKey(), app.cacheKey());
    EXPECT_EQ(Form8->windowIcon().cacheKey(), app.cacheKey());
}

TEST_F(Form1Test, HomePageLinkHandsThePathBetweenTheFirstQuotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"/usr/bin/xdg-open\" \"%1\"", "/usr/bin/xdg-open"},
        {"/usr/bin/firefox %1", ""}, // no quote: an empty path, still handed over
        {"\"/usr/bin/firefox", ""},  // one quote: empty too
    };
    for (const auto& [command, path] : cases) {
        sys().launches.clear();
        sys().browser = command;
        Form1->VisitOrvalen1->trigger();
        ASSERT_EQ(sys().launches.size(), 1u);
        EXPECT_EQ(sys().launches[0].file, path);
        EXPECT_EQ(sys().launches[0].parameters, BaseAddress);
    }
    EXPECT_TRUE(sys().boxes.empty());
}

TEST_F(Form1Test, ExitAndCloseBoxEndTheProcessWithCodeZero) {
    QSignalSpy ending(Form1, &TForm1::processEnding);
    Form1->show();
    Form1->close();
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(platform::isEnding());
    EXPECT_FALSE(Form1->RxTrayIcon1->Active());
    Form1->Exit1->trigger(); // a second way out changes nothing
    EXPECT_EQ(ending.count(), 1);
}

} // namespace
