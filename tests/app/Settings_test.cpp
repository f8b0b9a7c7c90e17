/*
 * Tests the options window against its settings file: what loading puts into the controls, what OK
 * writes, what Cancel brings back, and what happens when the file is missing, cannot be written or
 * has a wrong header. Most tests follow one path: put bytes on disk, load them into a main window,
 * then compare a snapshot of the controls or the file's exact text. The window is the global
 * Form1, which the fixture may delete and rebuild within a test, so a pointer into it must not be
 * kept across that. Message boxes, clock sets and the like are recorded by the fake system behind
 * sys() and pile up until a test clears them. The last test runs a separate probe process, as exit
 * codes and the real event loop need one.
 */
#include "tests/app/AppFixture.h"
#include "tests/support/Files.h"
#include "tests/support/PageServer.h"

#include "platform/desktop/RxSpinEdit.h"
#include "settings/SettingsFile.h"
#include "sync/WebPath.h"
#include "tests/support/ScopedValue.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <array>
#include <unistd.h>

namespace {

// What the options window shows.
struct Shown {
    // The defaults are those of a window that has loaded nothing, so a test case names only what
    // its file changes. The server field starts disabled because the box above it starts checked.
    bool atomic = true;
    std::string server = "127.0.0.1";
    // Texts rather than numbers, so that an empty field differs from "0". The order is sync hours,
    // minutes and seconds, then offset hours, minutes and seconds.
    std::array<std::string, 6> spins{"12", "0", "0", "0", "0", "0"};
    bool beepFail = true;
    bool beepSuccess = false;
    bool serverEnabled = false;
    // Compares every member, so a member added here must also be filled in shown(), or the
    // comparison would use its default instead of the window's state.
    friend bool operator==(const Shown&, const Shown&) = default;
    // Used by the test library to print both sides when a comparison fails; the quotes make an
    // empty text visible.
    friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
        os << "atomic " << s.atomic << " server '" << s.server << "' spins";
        for (const auto& t : s.spins)
            os << " '" << t << "'";
        return os << " fail " << s.beepFail << " success " << s.beepSuccess << " serverEnabled "
                  << s.serverEnabled;
    }
};

class SettingsForm : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Ticks would otherwise start runs and move the countdown while a test looks at the
        // controls. The base set-up has to come first, since Form1 is used here.
        Form1->Timer1->stop();
    }

    // The order must match Shown::spins. The array is built from Form1 at each call, so it stays
    // right after freshForm() has replaced the window.
    std::array<TRxSpinEdit*, 6> spins() const {
        return {Form1->RxSpinEdit2, Form1->RxSpinEdit3, Form1->RxSpinEdit4,
                Form1->RxSpinEdit5, Form1->RxSpinEdit6, Form1->RxSpinEdit7};
    }
    Shown shown() const {
        Shown s;
        s.atomic = Form1->CheckBox1->isChecked();
        s.server = Form1->Edit1->text().toStdString();
        for (std::size_t i = 0; i < 6; ++i)
            s.spins[i] = spins()[i]->text();
        s.beepFail = Form1->CheckBox2->isChecked();
        s.beepSuccess = Form1->CheckBox3->isChecked();
        s.serverEnabled = Form1->Edit1->isEnabled();
        return s;
    }
    // A new main window, as at start-up, reading from the test's folder.
    void freshForm() {
        // Any control pointer or signal spy taken from the old window is dead after this, so
        // callers set those up afterwards. The new window has a timer of its own, which SetUp()
        // never stopped.
        delete Form1;
        Form1 = new TForm1;
        Form1->Timer1->stop();
    }
    std::string iniPath() const { return folderPath() + "Tivanel.ini"; }
    // Written without text translation, so CRLF, a bare LF and a Ctrl-Z reach the disk exactly as
    // given. A failed ASSERT leaves only this helper, not the calling test, though the test is
    // still marked as failed.
    void putIni(const std::string& text) {
        QFile f(QString::fromStdString(iniPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    }
    std::string iniText() const {
        QFile f(QString::fromStdString(iniPath()));
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<none>";
    }
};

const std::string H = "[Tivanel 1.00]\r\n";

TEST_F(SettingsForm, LoadingAppliesTheLinesInOrderThroughTheControls) {
    // Builds an expected state by taking the defaults and applying one change to them.
    const auto with = [](auto change) {
        Shown s;
        change(s);
        return s;
    };
    // Worked values: SyncHr=99 becomes "24", OffsetHr=-30 becomes "-24", and SyncMin=007 becomes
    // "7" because the control rewrites the number. In the case with an empty SyncMin, SyncHr=3 is
    // already applied and stays, while SyncSec=4 and BeepSuccess=1 come after the bad line and are
    // not applied.
    const struct {
        const char* name;
        std::string body;
        Shown expected;
    } cases[] = {
        {"header only", "", Shown{}},
        {"capital key unchecks, and the box's click enables the server field", "ATOMIC=0\r\n",
         with([](Shown& s) { s.atomic = false, s.serverEnabled = true; })},
        {"blanks around '=' make another key", "Atomic = 0\r\n", Shown{}},
        {"server value holding '='", "Server=a=b\r\n", with([](Shown& s) { s.server = "a=b"; })},
        {"empty server value", "Server=\r\n", with([](Shown& s) { s.server = ""; })},
        {"check values other than 1 and 0", "Atomic=yes\r\nBeepFail=2\r\n", Shown{}},
        {"numbers clamped by the controls", "SyncHr=99\r\nOffsetHr=-30\r\nSyncMin=007\r\n",
         with([](Shown& s) { s.spins = {"24", "7", "0", "-24", "0", "0"}; })},
        {"empty number stops the reading", "SyncHr=3\r\nSyncMin=\r\nSyncSec=4\r\nBeepSuccess=1\r\n",
         with([](Shown& s) { s.spins[0] = "3"; })},
        {"last of a duplicate key wins", "SyncSec=5\r\nBeepFail=0\r\nSyncSec=9\r\n",
         with([](Shown& s) { s.spins[2] = "9", s.beepFail = false; })},
        {"bare LF and Ctrl-Z", "Atomic=0\nServer=x\n\x1AServer=y\n",
         with([](Shown& s) { s.atomic = false, s.server = "x", s.serverEnabled = true; })},
        {"every key",
         "BeepSuccess=1\r\nOffsetSec=-7\r\nOffsetMin=8\r\nOffsetHr=2\r\nSyncSec=30\r\n"
         "SyncMin=15\r\nSyncHr=1\r\nServer=ntp.lan\r\nAtomic=0\r\nBeepFail=0\r\n",
         Shown{false, "ntp.lan", {"1", "15", "30", "2", "8", "-7"}, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, or values left by the case before would pass for loaded
        // ones.
        freshForm();
        putIni(H + c.body);
        Form1->LoadSettings();
        EXPECT_EQ(shown(), c.expected);
    }
    EXPECT_TRUE(sys().boxes.empty());
}

TEST_F(SettingsForm, MissingOrUnreadableFileChangesNothing) {
    // Neither value is a default, so a load that reset or clamped the controls would show up.
    Form1->RxSpinEdit3->setText("");
    Form1->Edit1->setText("edited");
    Form1->LoadSettings();
    // A folder with the file's name exists but cannot be opened as a file, which covers the
    // unreadable half; the load before it found nothing at that path.
    ASSERT_TRUE(QDir(QString::fromStdString(folderPath())).mkdir("Tivanel.ini"));
    Form1->LoadSettings();
    EXPECT_EQ(Form1->RxSpinEdit3->text(), "");
    EXPECT_EQ(Form1->Edit1->text(), "edited");
    EXPECT_TRUE(sys().boxes.empty());
    EXPECT_FALSE(platform::isEnding());
}

TEST_F(SettingsForm, OkWritesTheControlsTextsAndCancelReadsThemBack) {
    Form1->show();
    Form1->CheckBox1->setChecked(false);
    Form1->Edit1->setText("time.lan");
    Form1->RxSpinEdit2->setText("");   // an empty field is stored empty
    Form1->RxSpinEdit3->setText("75"); // typed, not yet clamped
    Form1->RxSpinEdit5->setText("-5");
    Form1->CheckBox3->setChecked(true);
    // OK saves and hides the window. The file gets the texts as they stand, so the 75 set with
    // setText() is stored as 75, although the control would limit it to 59.
    Form1->Button1->click();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(iniText(), "[Tivanel 1.00]\r\nAtomic=0\r\nServer=time.lan\r\nSyncHr=\r\n"
                         "SyncMin=75\r\nSyncSec=0\r\nOffsetHr=-5\r\nOffsetMin=0\r\n"
                         "OffsetSec=0\r\nBeepFail=1\r\nBeepSuccess=1\r\n");

    // Read back: the empty hours stop the reading after the server line.
    freshForm();
    Form1->LoadSettings();
    // The server field is enabled because Atomic=0 was applied before the stop. The stored 75, -5
    // and BeepSuccess=1 follow the empty hours, so those controls keep their defaults.
    EXPECT_EQ(shown(),
              (Shown{false, "time.lan", {"12", "0", "0", "0", "0", "0"}, true, false, true}));

    // With whole numbers everything comes back; Cancel restores it over later edits.
    Form1->RxSpinEdit2->setValue(3);
    // Unlike setText() above, setValue() goes through the control's limits: 75 becomes 59, which
    // is what OK then stores and the check at the end expects.
    Form1->RxSpinEdit3->setValue(75);
    Form1->RxSpinEdit5->setValue(-5);
    Form1->CheckBox3->setChecked(true);
    Form1->show();
    Form1->Button1->click();
    // Taken after OK, so it holds what the file holds. The edits that follow touch the server, a
    // number and a check box, and Cancel must undo all three.
    const Shown saved = shown();
    Form1->show();
    Form1->Edit1->setText("other");
    Form1->RxSpinEdit4->setValue(9);
    Form1->CheckBox1->setChecked(true);
    Form1->Button2->click();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(shown(), saved);
    EXPECT_EQ(saved.spins[1], "59");
    EXPECT_TRUE(sys().boxes.empty());
}

TEST_F(SettingsForm, DefaultsFileHasTheElevenLinesAndLoadsToTheDefaults) {
    Form1->show();
    Form1->Button1->click();
    // Ties the window's defaults to those of settings::Values: OK on an untouched window must give
    // the same text as formatting a default set of values, a header and ten keys.
    EXPECT_EQ(iniText(), settings::format({}));
    freshForm();
    Form1->LoadSettings();
    EXPECT_EQ(shown(), Shown{});
}

// An environment variable set for one scope, the earlier value (or its absence) restored.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before the body overwrites it. Only the pointer
    // to the name is kept, so the name must outlive the object; a string literal does.
    ScopedEnv(const char* name, const std::string& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv() {
        // The flag is needed because qgetenv() gives an empty array both for a variable that is
        // unset and for one set to nothing.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a later value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Where OK saves when the program's folder cannot take the file, and what the user is told
// when no place can. Tests may run as root, whom permission bits do not stop: a folder that
// does not exist stands for one that cannot be written (the read-only mount is tried by the
// process-level test).
TEST_F(SettingsForm, OkSavesWhereItCanOrSaysWhereItTriedAndKeepsTheWindow) {
    const testsupport::TempFolder home;
    // A plain file used as the configuration folder makes creating a folder beneath it fail with
    // "Not a directory", and does so for root too.
    ASSERT_TRUE(testsupport::writeFile(home.file("plain-file"), "x"));
    struct Case {
        const char* name;
        std::string programFolder;
        std::string configHome;
        std::string savedAt; // empty: nothing can be saved
        std::string box;     // the box's text when nothing could be saved
        bool rootOnly = false;
    } cases[] = {
        {"program folder cannot be written: the configuration folder, made as needed",
         "/nonexistent-tivanel/", home.file("config"), home.file("config") + "/tivanel/Tivanel.ini",
         ""},
        {"neither place can be written: both named, with the reasons", "/nonexistent-tivanel/",
         home.file("plain-file"), "",
         "Unable to save the settings.\n/nonexistent-tivanel/Tivanel.ini: the program's folder "
         "cannot be written (No such file or directory)\n" +
             home.file("plain-file") + "/tivanel/Tivanel.ini: Not a directory"},
        // Nothing can create a file in /proc, not even root.
        {"a writable-looking program folder that refuses the file", "/proc/",
         home.file("config-unused"), "",
         "Unable to save the settings.\n/proc/Tivanel.ini: No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue; // for anyone else /proc is a folder that cannot be written at all
        // Has to be in place before OK is clicked, and goes back to the earlier value at the end
        // of each round, including those that leave by continue.
        const ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        sys().boxes.clear();
        // The window takes the program's folder from this label. The text ends in a slash because
        // the file name is appended to it directly.
        Form1->Label8->setText(QString::fromStdString(c.programFolder));
        Form1->show();
        Form1->RxSpinEdit4->setValue(5);
        Form1->Button1->click();
        if (c.savedAt.empty()) {
            ASSERT_EQ(sys().boxes.size(), 1u);
            EXPECT_EQ(sys().boxes[0].title, "Tivanel");
            EXPECT_EQ(sys().boxes[0].icon, platform::MessageIcon::Error);
            EXPECT_EQ(sys().boxes[0].text, c.box);
            EXPECT_TRUE(Form1->isVisible()) << "the window went, and with it what was typed";
            EXPECT_EQ(Form1->RxSpinEdit4->text(), "5");
            // Hidden by hand, since a failed save leaves the window open and the next case needs a
            // real show() again.
            Form1->hide();
            continue;
        }
        EXPECT_TRUE(sys().boxes.empty());
        EXPECT_FALSE(Form1->isVisible());
        // The expected file is the defaults with only the seconds changed, which also proves that
        // nothing else was altered on the way.
        EXPECT_EQ(testsupport::readFile(c.savedAt), settings::format([] {
                      settings::Values v;
                      v.syncSec = "5";
                      return v;
                  }()));
        // The next start reads it back from there.
        freshForm();
        // Must be set before show(), because showing a new window is what reads the settings;
        // there is no explicit load here.
        Form1->Label8->setText(QString::fromStdString(c.programFolder));
        Form1->show();
        EXPECT_EQ(Form1->RxSpinEdit4->text(), "5");
        Form1->hide();
    }
}

TEST_F(SettingsForm, ServerBytesThatAreNotUtf8AreKeptUntilTheFieldIsEdited) {
    // "café" and a stray byte as a Latin-1 editor writes them: not UTF-8.
    const std::string server = "caf\xE9-\xFF.lan";
    // Holds the expected contents through the whole test: each step changes here the same field
    // that it edits in the window, then compares the complete file.
    settings::Values values;
    values.server = server;
    values.syncHr = "3";
    const std::string file = settings::format(values);
    putIni(file);
    Form1->show();
    Form1->Button1->click();
    EXPECT_EQ(iniText(), file); // not one byte changed without an edit

    Form1->show();
    Form1->RxSpinEdit2->setValue(4); // another field edited: the server still as read
    Form1->Button1->click();
    values.syncHr = "4";
    EXPECT_EQ(iniText(), settings::format(values));

    Form1->show();
    Form1->Edit1->setText(QString::fromUtf8("caf\xC3\xA9.lan")); // edited: saved as shown
    Form1->Button1->click();
    values.server = "caf\xC3\xA9.lan";
    EXPECT_EQ(iniText(), settings::format(values));
}

TEST_F(SettingsForm, WrongHeaderShowsTheErrorThenEndsWithCodeZero) {
    for (const std::string content :
         {"", "[Tivanel 1.01]\r\nAtomic=0\r\n", "[tivanel 1.00]\r\n", "\r\n[Tivanel 1.00]\r\n"}) {
        SCOPED_TRACE(content);
        // The window comes before the spy, which has to watch the new object. The boxes and the
        // ending flag outlive a window and are reset by hand, or the previous round's result would
        // count in this one.
        freshForm();
        sys().boxes.clear();
        platform::setEnding(false);
        putIni(content);
        QSignalSpy ending(Form1, &TForm1::processEnding);
        bool endedAfterTheBox = false;
        // Runs while the box is up. It turns true only if the ending flag is still clear then, so
        // an end begun before the user saw the box fails the test.
        sys().onMessageBox = [&](const auto&) { endedAfterTheBox = !platform::isEnding(); };
        Form1->show();
        ASSERT_EQ(sys().boxes.size(), 1u);
        EXPECT_EQ(sys().boxes[0].title, "Error");
        EXPECT_EQ(sys().boxes[0].text, "Error in INI file!\r\nPlease contact your administrator.");
        EXPECT_EQ(sys().boxes[0].icon, platform::MessageIcon::Error);
        EXPECT_TRUE(endedAfterTheBox);
        ASSERT_EQ(ending.count(), 1);
        EXPECT_EQ(ending.at(0).at(0).toInt(), 0);
        EXPECT_EQ(Form1->exitCode(), 0);
        // The second content holds Atomic=0 after its wrong header; a box that is still checked
        // shows that no line below a bad header was applied.
        EXPECT_TRUE(Form1->CheckBox1->isChecked());
    }
}

// The "Error" box waits for the user. Meanwhile no tick and no Sync Now may start a run: it
// would set the clock with options that were never read.
TEST_F(SettingsForm, WrongHeaderStopsEveryRunWhileTheErrorBoxWaits) {
    testsupport::PageServer page;
    // A good answer is ready on purpose: a run that did start would reach the server and set the
    // clock, so the zero counts below mean that none started.
    page.add(clocksync::WebPath, {testsupport::http(200, "text/plain", "14/12/07, 15:22:10\n")});
    const testsupport::ScopedValue<std::string> base(BaseAddress, page.base());
    putIni("[Tivanel 1.01]\r\nOffsetHr=5\r\n");
    Form1->Timer1->start(); // ticking, as from creation
    // Starts as the wrong answer, so the check fails if the box callback never runs.
    bool tickingUnderTheBox = true;
    sys().holdBoxMs = 2500; // two ticks and more with the loop turning
    sys().onMessageBox = [&](const auto&) {
        tickingUnderTheBox = Form1->Timer1->isActive();
        Form1->SyncNow1->trigger();
        // Two ways in are tried: the menu action at once, and the button 1200 ms later, well
        // inside the 2500 ms for which the box is held.
        QTimer::singleShot(1200, Form1, [] { Form1->Button3->click(); });
    };
    Form1->show();
    ASSERT_EQ(sys().boxes.size(), 1u);
    EXPECT_FALSE(tickingUnderTheBox);
    EXPECT_EQ(page.requests, 0);
    EXPECT_TRUE(sys().clockSets.empty());
    EXPECT_EQ(Form8->ListBox1->count(), 0);
    // A tick would have moved this text on, so it shows that none was handled.
    EXPECT_EQ(Form1->Label3->text(), "23:59:58");
    EXPECT_TRUE(platform::isEnding());
}

// The start of the program through its own event loop, in a process of its own.
TEST(SettingsStart, WrongHeaderEndsTheProcessWithCodeZeroAfterTheBox) {
    const struct {
        const char* name;
        const char* content; // nullptr: no file
        // The code 7 together with "stopped" marks a program that was still running when the probe
        // stopped it; 0 with a box line marks one that ended by itself.
        int exitCode;
        const char* output;
    } cases[] = {
        {"empty file", "", 0,
         "box Error|Error in INI file!\r\nPlease contact your administrator.|error\n"},
        {"other version", "[Tivanel 1.01]\r\n", 0,
         "box Error|Error in INI file!\r\nPlease contact your administrator.|error\n"},
        {"good header: keeps running until stopped", "[Tivanel 1.00]\r\nAtomic=0\r\n", 7,
         "stopped\n"},
        {"no file: keeps running until stopped", nullptr, 7, "stopped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder dir;
        if (c.content) {
            ASSERT_TRUE(testsupport::writeFile(dir.file("Tivanel.ini"), c.content));
        }
        QProcess probe;
        // The probe gets the folder with its closing slash, the form in which the window expects
        // it.
        probe.start(TIVANEL_START_PROBE, {QString::fromStdString(dir.path() + "/")});
        // Also false when the probe could not be started, so a missing probe fails here and not in
        // the comparisons below.
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exitCode);
        EXPECT_EQ(probe.readAllStandardOutput().toStdString(), c.output);
    }
}

} // namespace
