#pragma once
#include <QIcon>
#include <QList>

// The program's own pictures, drawn at start: no image files to ship or lose.
namespace app {

QIcon trayPicture(int frame); // frame 0 is the idle picture; 16, 24 and 32 pixels
QIcon windowIcon();
// Menu pictures, 16 x 16: 0 event log, 1 exit, 2 options, 3 home page, 4 sync now.
QList<QIcon> menuImages();

} // namespace app
