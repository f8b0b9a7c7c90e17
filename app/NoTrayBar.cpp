/*
 * Builds a pale yellow strip with the warning above its two buttons and leaves it hidden until it
 * is shown from outside. No clicks are connected here; the buttons are public members for that.
 */
#include "app/NoTrayBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString NoTrayBar::Warning =
    QStringLiteral("This desktop has no notification area, so Tivanel shows no icon: this window "
                   "stays open, and closing it ends Tivanel.");

NoTrayBar::NoTrayBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("NoTrayBar"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget does not fill its own background by default, so the yellow set below would
    // not be painted.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window); // not the button face the options window gives its own
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 244, 196)); // a warning's pale yellow
    // Set along with the background, so that a theme with light text stays readable on the yellow.
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    text = new QLabel(Warning, this);
    text->setWordWrap(true);
    eventLogButton = new QPushButton(QStringLiteral("Event &Log"), this);
    exitButton = new QPushButton(QStringLiteral("E&xit"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(eventLogButton);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // An explicit hide keeps the bar from appearing together with its parent.
    hide();
}
