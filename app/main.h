#pragma once
// The options window, TForm1. Its controls come from main.ui and keep the names of the design,
// so here is what each one is:
//
//   name          caption or role                                  settings key
//   Label1        "Local Server:", before Edit1                    -
//   Edit1         the local time server; enabled while the         Server
//                 web reference (CheckBox1) is off
//   CheckBox1     "Atomic Sync GMT+0": use the web time page       Atomic
//                 (128 wide, not the 121 it was laid out with: the
//                 caption and the box need 122 under the Fusion style)
//   Label2        "Sync every:", before the interval fields        -
//   RxSpinEdit2   sync interval, hours (0..24)                     SyncHr
//   RxSpinEdit3   sync interval, minutes (0..59)                   SyncMin
//   RxSpinEdit4   sync interval, seconds (0..59)                   SyncSec
//   Label4        "hr : min : sec" after the interval fields       -
//   Label5        "Offset:", before the offset fields              -
//   RxSpinEdit5   offset on the reference time, hours (-24..24)    OffsetHr
//   RxSpinEdit6   offset, minutes (-59..59)                        OffsetMin
//   RxSpinEdit7   offset, seconds (-59..59)                        OffsetSec
//   Label6        "hr : min : sec" after the offset fields         -
//   CheckBox2     "Beep on Fail"                                   BeepFail
//   CheckBox3     "Beep on Success"                                BeepSuccess
//   Button1       "OK": save the settings, hide to the tray        -
//   Button2       "Cancel": reload the settings, hide to the tray  -
//   Button3       "Sync Now": one sync run                         -
//   Label3        hidden: the scheduler's elapsed count, "h:m:s"   -
//   Label8        hidden: the application folder, with its         -
//                 trailing separator (where the settings file is)
//   Memo1         hidden: status text of the last sync run         -
//   ListBox1      hidden: lines of the last web reply              -
//   Shape1        the light band behind the two number rows        -
//   NetGradient4  the gradient at the band's right end             -
//   Panel1        the button bar at the bottom                     -
//   NetGradient1  the bar's blue gradient, behind the buttons      -
//   SyncNow1, Options1, EventLog1, VisitOrvalen1, Exit1: the tray menu's commands ("Sync Now",
//                 "Options", "Event Log", "Visit Orvalen!", "Exit")
//
// The settings keys are written with these names in Tivanel.ini (settings/SettingsFile.h).
//
// Where each handler lives, one file per slice of the window's work:
//
//   app/main_form.cpp      building, show, OK/Cancel and into the tray: the constructor (the
//                          wiring), FormCreate, FormShow, Button1Click, Button2Click,
//                          CheckBox1Click, CheckBox1KeyPress, FormPaint -> WM_USER -> WmHide
//                          -> hideToTray (showNoTrayBar without a notification area), guarded
//                          and showHandlerError, the event overrides
//   app/main_run.cpp       the run, in its order: Timer1Timer (the tick) -> clickButton3 ->
//                          Button3Click -> runSync -> AdjustClock -> addLogLine -> afterRun
//                          (the notices); stopRuns
//   app/main_tray.cpp      the tray: Options1Click, EventLog1Click, VisitOrvalen1Click (the
//                          menu; its Sync Now is Button3Click), updateTrayHint (the tooltip),
//                          Exit1Click and FormClose -> endProcess (the end of the process)
//   app/main_settings.cpp  the settings: LoadSettings, SaveSettings
#include "app/ui_main.h"
#include "sync/Notices.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class QAction;
class QTimer;
class NoTrayBar;
class NatTextHandler;
class TRxTrayIcon;
class TTopMost;
class bSource;
class tDOS;
namespace platform {
class Error;
}
namespace clocksync {
struct OffsetTexts;
}

// Scheme and host of the reference time server, no "/" at the end. Fixed at build time
// (TIVANEL_BASE_ADDRESS); only in-process tests point it elsewhere.
extern std::string BaseAddress;

// The options window and the hub of the program: every handler is a method of this class,
// the options live in its controls, and hidden controls hold the state that handlers share.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls (main.ui) are members of Ui::TForm1: see the table at the top of this file.

    // --- non-visual components ---
    TTopMost* TopMost1;       // keeps the window above the others
    TRxTrayIcon* RxTrayIcon1; // the notification area icon
    QMenu* PopupMenu1;        // the tray icon's menu, of the actions in main.ui
    QTimer* Timer1;           // the one-second tick that drives the scheduler
    NatTextHandler* nth;      // text utilities of the run: fields, case-blind matching
    QList<QIcon> ImageList1;  // the menu's pictures
    tDOS* tDOS1;              // runs the command that asks a local time server
    bSource* bSource1;        // fetches the web time page

    // --- what the design's controls mean ---
    bool useWebTime() const { return CheckBox1->isChecked(); } // the web page, not the server
    bool beepOnFail() const { return CheckBox2->isChecked(); }
    bool beepOnSuccess() const { return CheckBox3->isChecked(); }
    // The scheduler's elapsed count, "h:m:s" (Label3).
    std::string scheduleCount() const { return Label3->text().toStdString(); }
    void setScheduleCount(const std::string& count) {
        Label3->setText(QString::fromStdString(count));
    }
    // The application folder, with its trailing separator (Label8).
    std::string applicationFolder() const { return Label8->text().toStdString(); }
    // The sync interval in seconds, as the three fields read now.
    std::int64_t intervalSeconds() const;
    // What the scheduler's count runs to: the interval, or the shorter wait of a retry after
    // failed scheduled runs.
    std::int64_t scheduledSeconds() const;
    // The offset fields as a run reads them: each within its field's range.
    clocksync::OffsetTexts offsetTexts() const;
    // The same in seconds; nothing while one of them is not a whole number.
    std::optional<long> offsetSeconds() const;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void FormPaint();
    void FormClose();
    void Button1Click();
    void Button2Click();
    // A sync run. Returns false when it ended on an error that was shown to the user.
    bool Button3Click();
    void CheckBox1Click();
    void CheckBox1KeyPress(char key);
    void Timer1Timer();
    void Options1Click();
    void EventLog1Click();
    void VisitOrvalen1Click();
    void Exit1Click();
    void WmHide();
    // Hides the window into the tray; without a notification area it stays shown, with a bar
    // above its controls that says closing it ends the program.
    void hideToTray();
    // Puts the bar above the design's controls (which move down by its height), or takes it
    // away and puts them back.
    void showNoTrayBar(bool shown);
    static const QString Title;

    void LoadSettings();
    // False when the file could not be saved: the user was told where and why.
    bool SaveSettings();
    // Saves an offset that followed the time zone, when there is a settings file to keep it
    // in (without one, every start takes the zone's offset anyway).
    void saveFollowedOffset();
    void AdjustClock(const std::string& timeText, const std::string& dateText);

    // Puts `line` at the top of the Event Log (which keeps the newest 1000) and on standard
    // error.
    void addLogLine(const std::string& line);
    // The fail beep, when "Beep on Fail" is checked: every failure of a run gives it.
    void failBeep();
    // Whether the sync run in progress was started by the user (button or menu), as opposed to
    // one the scheduler started: only then may setting the clock ask for authorisation.
    bool runByUser() const { return runByUser_; }
    void setRunByUser(bool byUser) { runByUser_ = byUser; }

    // Tells the user how the last run went where they look: the tray icon's tooltip, and a
    // notification when the result changed or the offset deserves a word.
    void afterRun();
    // The tray icon's tooltip: the last run and when the next one comes.
    void updateTrayHint();

    // Clicks Button3 in code, as the user would; returns false when that run ended on an
    // error (the scheduler then leaves its count unwritten).
    bool clickButton3();

    // Ends the process with `code` through the orderly shutdown: waits return at once, the
    // browser window goes, a running command is killed, the tray icon leaves.
    void endProcess(int code);
    // Stops the tick and refuses every later sync run, for the way out of the process.
    void stopRuns();
    int exitCode() const { return exitCode_; }

    // Runs a handler; an error it raises is shown in an error box as the framework would.
    // Returns false when the handler ended on such an error.
    static bool guarded(const std::function<void()>& handler);
    // Shows an error that ended a handler in the program's error box, unless the process is
    // ending. False when the process is ending, before the box or once it was closed: the
    // handler then says no more.
    static bool showHandlerError(const platform::Error& error);

signals:
    void processEnding(int code);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runSync(); // the body of a sync run, between setting and clearing the busy state
    // Before a run sets the clock: an offset that followed the time zone follows it on (saved,
    // told once); any other offset that misses the zone is said, with what to set.
    void offsetBeforeRun();
    // Sets the three offset fields to `seconds` (hours, minutes and seconds of one sign).
    void setOffsetSeconds(long seconds);

    // The server text as the settings file last gave it and as the field then showed it. The
    // field shows bytes that are not UTF-8 as replacement characters; while it still shows what
    // was read, saving writes the bytes as read.
    std::string serverRead_;
    QString serverShown_;
    bool serverWasRead_ = false;

    bool button3Succeeded_ = true;
    bool runsStopped_ = false;    // the process is on its way out: no sync run may start
    bool scheduledClick_ = false; // Button3 is being clicked by the scheduler
    bool runByUser_ = false;
    unsigned runsStarted_ = 0;     // sync runs that started (not refused)
    int failedInARow_ = 0;         // scheduled runs that failed since the last that worked
    std::optional<long> zoneSeen_; // the zone's offset when the offset was last compared with it
    int exitCode_ = -1;
    QTimer* trayWatch_ = nullptr;    // runs while the window waits for a notification area
    NoTrayBar* noTrayBar_ = nullptr; // made when first needed

    std::string lastLogLine_; // the last line a run put in the Event Log, whole
    std::optional<clocksync::LastRun> lastRun_;
    clocksync::ResultNotices resultNotices_;
    clocksync::OffsetNotices offsetNotices_;
};

extern TForm1* Form1;

// The window message that moves the window to the tray after its first paint, and the event
// type that carries it.
constexpr int WM_USER = 0x0400;
constexpr int WmUserEvent = 1000 /* QEvent::User */ + WM_USER;
