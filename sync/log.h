#pragma once
#include <QWidget>

#include <string>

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
