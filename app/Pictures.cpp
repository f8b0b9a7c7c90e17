/*
 * Paints the icons in code, so a change of shape is a change of coordinates. Each public function
 * passes a drawing callback to icon(), which has render() run it afresh for each size instead of
 * scaling one bitmap. The clock face is shared by the tray, the window and one menu picture.
 * Pixmaps need the application object, so nothing here may be called before it exists.
 */
#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace app {

namespace {

using Draw = std::function<void(QPainter&)>;

// Draws on a 32 x 32 design grid, scaled to the pixmap's size.
QPixmap render(int size, const Draw& draw) {
    QPixmap pm(size, size);
    // A new pixmap's content is undefined; this clears it and gives the corners their
    // transparency.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at 16 pixels the factor is 0.5, so a pen of 3 comes out 1.5 pixels
    // wide.
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    return pm;
}

QIcon icon(std::initializer_list<int> sizes, const Draw& draw) {
    QIcon i;
    for (int s : sizes)
        i.addPixmap(render(s, draw));
    return i;
}

// The angle is in degrees clockwise from twelve o'clock. Since y grows downwards, the cosine is
// subtracted: 120 puts the red hand's tip near (25.5, 21.5). The rim reaches 15 from the centre,
// 13.5 plus half its pen, and so stays inside the grid.
void clockFace(QPainter& p, const QColor& rim, double handAngle) {
    p.setPen(QPen(rim, 3));
    p.setBrush(QColor(250, 250, 240));
    p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
    p.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 8)); // hour hand
    const double a = handAngle * M_PI / 180.0;
    p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16 + 11 * std::sin(a), 16 - 11 * std::cos(a)));
}

} // namespace

QIcon trayPicture(int frame) {
    // Any frame other than 0 gives the green picture with its hand at 300 degrees.
    const QColor rim = frame == 0 ? QColor(40, 70, 200) : QColor(40, 160, 60);
    const double angle = frame == 0 ? 120 : 300;
    return icon({16, 24, 32}, [=](QPainter& p) { clockFace(p, rim, angle); });
}

QIcon windowIcon() {
    return icon({16, 32, 48}, [](QPainter& p) { clockFace(p, QColor(40, 70, 200), 120); });
}

// Callers pick pictures by position, so the order of this list must hold.
QList<QIcon> menuImages() {
    const QColor ink(30, 50, 140);
    return {
        icon({16},
             [=](QPainter& p) { // event log: a sheet with lines
                 p.setPen(QPen(ink, 2));
                 p.setBrush(Qt::white);
                 p.drawRect(QRectF(6, 3, 20, 26));
                 for (int y = 10; y <= 22; y += 6)
                     p.drawLine(10, y, 22, y);
             }),
        icon({16},
             [](QPainter& p) { // exit: a red cross
                 p.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
                 p.drawLine(7, 7, 25, 25);
                 p.drawLine(25, 7, 7, 25);
             }),
        icon({16},
             [=](QPainter& p) { // options: a gear
                 p.setPen(Qt::NoPen);
                 p.setBrush(ink);
                 for (int i = 0; i < 8; ++i) {
                     // Each tooth starts from the unrotated grid; without save and restore the
                     // shifts and turns would add up.
                     p.save();
                     p.translate(16, 16);
                     p.rotate(45 * i);
                     // The tooth spans 7 to 15 from the centre, so the disc of radius 10 drawn
                     // next covers its inner end and 5 units stick out.
                     p.drawRect(QRectF(-3, -15, 6, 8));
                     p.restore();
                 }
                 p.drawEllipse(QPointF(16, 16), 10, 10);
                 // The hub is painted white, not cut out, so it stays white on a dark menu.
                 p.setBrush(Qt::white);
                 p.drawEllipse(QPointF(16, 16), 4, 4);
             }),
        icon({16},
             [=](QPainter& p) { // home page: a globe
                 p.setPen(QPen(ink, 2));
                 p.setBrush(QColor(150, 200, 255));
                 p.drawEllipse(QPointF(16, 16), 13, 13);
                 p.drawEllipse(QPointF(16, 16), 6, 13);
                 // Drawn last, because the filled ellipses would cover it.
                 p.drawLine(3, 16, 29, 16);
             }),
        icon({16},
             [](QPainter& p) { // sync now: a clock with an arrow
                 clockFace(p, QColor(40, 160, 60), 90);
             }),
    };
}

} // namespace app
