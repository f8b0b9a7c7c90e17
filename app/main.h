#pragma once
#include "sync/Notices.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class NatTextHandler;
class TNetGradient;
class TRxSpinEdit;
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

// Scheme and host of the reference time server, no "/" at the end. Fixed at build time; only
// in-process tests point it elsewhere.
extern std::string BaseAddress;

// The options window and the hub of the program: every handler is a method of this class,
// the options live in its controls, and hidden controls hold the state that handlers share.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- controls, in creation order ---
    QFrame* Shape1;
    TNetGradient* NetGradient4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label3; // hidden: the scheduler's elapsed count, "h:m:s"
    QLabel* Label8; // hidden: the application folder, with its trailing separator
    QFrame* Panel1;
    TNetGradient* NetGradient1;
    QPushButton* Button2;
    QPushButton* Button1;
    QPushButton* Button3;
    QLineEdit* Edit1;
    TRxSpinEdit* RxSpinEdit2;
    TRxSpinEdit* RxSpinEdit3;
    TRxSpinEdit* RxSpinEdit4;
    TRxSpinEdit* RxSpinEdit5;
    TRxSpinEdit* RxSpinEdit6;
    TRxSpinEdit* RxSpinEdit7;
    QPlainTextEdit* Memo1; // hidden: status text of the last sync run
    QCheckBox* CheckBox1;
    QListWidget* ListBox1; // hidden: lines of the last web reply
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;

    // --- non-visual components ---
    TTopMost* TopMost1;
    TRxTrayIcon* RxTrayIcon1;
    QMenu* PopupMenu1;
    QAction* SyncNow1;
    QAction* Options1;
    QAction* EventLog1;
    QAction* VisitOrvalen1;
    QAction* Exit1;
    QTimer* Timer1;
    NatTextHandler* nth;
    QList<QIcon> ImageList1;
    tDOS* tDOS1;
    bSource* bSource1;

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
    // Hides the window into the tray; without a notification area it stays shown and its
    // title says that closing it ends the program.
    void hideToTray();
    static const QString Title;
    static const QString NoTrayTitle;

    void LoadSettings();
    // False when the file could not be saved: the user was told where and why.
    bool SaveSettings();
    void AdjustClock(const std::string& timeText, const std::string& dateText);
    // The offset fields as a run reads them: each within its field's range.
    clocksync::OffsetTexts offsetTexts() const;

    // Puts `line` at the top of the Event Log (which keeps the newest 1000) and on standard
    // error.
    void addLogLine(const std::string& line);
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
    int exitCode_ = -1;
    QTimer* trayWatch_ = nullptr; // runs while the window waits for a notification area

    std::string lastLogLine_; // the last line a run put in the Event Log, whole
    std::optional<clocksync::LastRun> lastRun_;
    clocksync::ResultNotices resultNotices_;
    clocksync::OffsetNotices offsetNotices_;
};

extern TForm1* Form1;

// The unit captions between the number fields draw each unit in the gap after its field: each
// piece's text and its room, in the caption's coordinates (empty for any other label).
struct CaptionPiece {
    QString text;
    QRect room;
};
QList<CaptionPiece> unitCaptionPieces(const QLabel* caption);

// The window message that moves the window to the tray after its first paint, and the event
// type that carries it.
constexpr int WM_USER = 0x0400;
constexpr int WmUserEvent = 1000 /* QEvent::User */ + WM_USER;
