#pragma once
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>

class QListWidget;
class QPushButton;
class QFrame;
class TNetGradient;
class TTopMost;

// The Event Log window: one line per sync run, newest at the top, kept in memory only.
// OK and the close box hide it; the entries stay.
class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    QFrame* Panel1;
    TNetGradient* NetGradient1;
    QPushButton* Button1;
    QListWidget* ListBox1;
    TTopMost* TopMost1;

    void Button1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

extern TForm8* Form8;

// An Event Log line or a message box text is cut here: a page or a command can hand over a line
// of megabytes, which nobody reads and which a list or a box takes seconds to lay out.
constexpr std::size_t MaxShownChars = 1000;

// `text` (UTF-8) when it has at most `maxChars` characters; otherwise its first `maxChars` - 1
// characters and "…". A character is never split.
std::string cutForDisplay(std::string_view text, std::size_t maxChars = MaxShownChars);

// A row's tooltip holds the text of a line that was cut, up to this many characters.
constexpr std::size_t MaxToolTipChars = 4000;

// Adds `fullLine` at the top of `list` as one row, cut for display (MaxShownChars); a row that
// was cut shows the line's text (up to MaxToolTipChars, wrapped) as its tooltip.
void insertLogRow(QListWidget* list, const std::string& fullLine);
