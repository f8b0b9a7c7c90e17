#pragma once
#include <QFrame>

class QLabel;
class QPushButton;

// Stands above the options window's controls while the desktop has no notification area: the
// warning whole (a window title is cut by the window manager), and the ways to the Event Log
// and out of the program that the tray icon's menu gives otherwise.
class NoTrayBar : public QFrame {
public:
    explicit NoTrayBar(QWidget* parent);

    static const QString Warning;

    QLabel* text;
    QPushButton* eventLogButton;
    QPushButton* exitButton;
};
