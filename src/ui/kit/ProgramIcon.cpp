#include "ui/kit/WindowServices.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kv {

namespace {

// Drawn on a 48-unit grid and scaled, so every size shows the same egg.
QPainterPath eggOutline()
{
    QPainterPath egg;
    egg.moveTo(24, 3);
    egg.cubicTo(33.5, 3, 41, 17, 41, 29);
    egg.cubicTo(41, 39, 33.5, 45.5, 24, 45.5);
    egg.cubicTo(14.5, 45.5, 7, 39, 7, 29);
    egg.cubicTo(7, 17, 14.5, 3, 24, 3);
    egg.closeSubpath();
    return egg;
}

} // namespace

QImage DrawProgramIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);

    const QPainterPath egg = eggOutline();
    QRadialGradient shell(QPointF(18, 15), 34);
    shell.setColorAt(0.0, QColor(255, 148, 102));
    shell.setColorAt(0.55, QColor(221, 64, 28));
    shell.setColorAt(1.0, QColor(132, 26, 12));
    p.fillPath(egg, shell);

    p.save();
    p.setClipPath(egg);
    // A golden belt with a zigzag, two cream ribbons and a row of dots.
    p.fillRect(QRectF(0, 23, 48, 9), QColor(255, 206, 64));
    QPainterPath zigzag;
    zigzag.moveTo(0, 30);
    for (int x = 0; x <= 48; x += 4)
        zigzag.lineTo(x + 2, (x / 4) % 2 ? 30 : 25);
    p.setPen(QPen(QColor(170, 36, 20), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(zigzag);
    p.fillRect(QRectF(0, 15, 48, 2.5), QColor(255, 243, 214));
    p.fillRect(QRectF(0, 37.5, 48, 2.5), QColor(255, 243, 214));
    if (size >= 24) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 243, 214));
        for (int x = 16; x <= 32; x += 4)
            p.drawEllipse(QPointF(x, 11), 1.3, 1.3);
    }
    p.restore();

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(13, 7, 6, 10));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(96, 18, 8), size <= 16 ? 2.4 : 1.4));
    p.drawPath(egg);
    p.end();
    return image;
}

namespace {

QIcon drawProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
    return icon;
}

} // namespace

QIcon ProgramIcon()
{
    // Built once and never destroyed: its pixmaps must not outlive the application object.
    static const QIcon* const icon = new QIcon(drawProgramIcon());
    return *icon;
}

} // namespace kv
