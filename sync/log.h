#pragma once
// The Event Log window, TForm8 (design in log.ui): Panel1, the bar at the bottom; NetGradient1,
// its gradient; Button1, "OK", hides the window; ListBox1, the lines, newest first.
#include "sync/ui_log.h"

#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>

class QListWidget;
class TTopMost;

// The Event Log window: one line per sync run, newest at the top, kept in memory only.
// OK and the close box hide it; the entries stay.
class TForm8 : public QWidget, public Ui::TForm8 {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    TTopMost* TopMost1; // keeps the window above the others

    void Button1Click();

    // The list keeps this many lines, the newest.
    static constexpr int MaxLines = 1000;
    // Puts `fullLine` at the top of the list (cut for display, the oldest line beyond MaxLines
    // dropped) and on standard error, its control characters written out so that one line stays
    // one line on a terminal.
    void addLine(const std::string& fullLine);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

extern TForm8* Form8;

// A row's tooltip holds the text of a line that was cut, up to this many characters.
constexpr std::size_t MaxToolTipChars = 4000;

// Adds `fullLine` at the top of `list` as one row, cut for display; a row that
// was cut shows the line's text (up to MaxToolTipChars, wrapped) as its tooltip.
void insertLogRow(QListWidget* list, const std::string& fullLine);
