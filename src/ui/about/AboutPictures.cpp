#include "ui/about/AboutPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace kv {

namespace {

QPixmap blank(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A soft light behind a lit picture.
void glow(QPainter& p, QPointF centre, qreal radius, QColor colour)
{
    QRadialGradient light(centre, radius);
    colour.setAlpha(120);
    light.setColorAt(0, colour);
    colour.setAlpha(0);
    light.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(centre, radius, radius);
}

QColor pick(bool lit, QColor rest, QColor bright)
{
    return lit ? bright : rest;
}

// Head and shoulders of a person standing on `base`.
void person(QPainter& p, qreal x, qreal base, qreal scale, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(x, base - 17 * scale), 5 * scale, 5 * scale);
    QPainterPath body;
    body.moveTo(x - 10 * scale, base);
    body.cubicTo(x - 10 * scale, base - 9 * scale, x - 6 * scale, base - 11 * scale, x, base - 11 * scale);
    body.cubicTo(x + 6 * scale, base - 11 * scale, x + 10 * scale, base - 9 * scale, x + 10 * scale, base);
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

QPixmap AboutLogo(bool lit)
{
    QPixmap pixmap = blank(116, 116);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Rays behind the egg.
    p.save();
    p.translate(58, 60);
    const QColor ray = pick(lit, QColor(120, 84, 20, 150), QColor(255, 214, 90, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(ray);
    for (int i = 0; i < 12; ++i) {
        QPainterPath beam;
        beam.moveTo(0, 0);
        beam.lineTo(-5, -56);
        beam.lineTo(5, -56);
        beam.closeSubpath();
        p.drawPath(beam);
        p.rotate(30);
    }
    p.restore();
    if (lit)
        glow(p, QPointF(58, 62), 54, QColor(255, 200, 80));

    QPainterPath egg;
    egg.moveTo(58, 12);
    egg.cubicTo(80, 12, 96, 44, 96, 70);
    egg.cubicTo(96, 93, 79, 108, 58, 108);
    egg.cubicTo(37, 108, 20, 93, 20, 70);
    egg.cubicTo(20, 44, 36, 12, 58, 12);
    egg.closeSubpath();

    QRadialGradient shell(QPointF(44, 40), 78);
    shell.setColorAt(0.0, pick(lit, QColor(235, 120, 80), QColor(255, 190, 150)));
    shell.setColorAt(0.55, pick(lit, QColor(190, 50, 24), QColor(240, 84, 40)));
    shell.setColorAt(1.0, pick(lit, QColor(100, 20, 10), QColor(150, 34, 16)));
    p.setPen(Qt::NoPen);
    p.fillPath(egg, shell);

    p.save();
    p.setClipPath(egg);
    const QColor belt = pick(lit, QColor(220, 170, 50), QColor(255, 225, 110));
    const QColor ribbon = pick(lit, QColor(225, 210, 180), QColor(255, 250, 235));
    p.fillRect(QRectF(0, 58, 116, 20), belt);
    QPainterPath zigzag;
    zigzag.moveTo(0, 73);
    for (int x = 0; x <= 116; x += 8)
        zigzag.lineTo(x + 4, (x / 8) % 2 ? 73 : 63);
    p.setPen(QPen(QColor(150, 30, 16), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(zigzag);
    p.fillRect(QRectF(0, 40, 116, 5), ribbon);
    p.fillRect(QRectF(0, 91, 116, 5), ribbon);
    p.setPen(Qt::NoPen);
    p.setBrush(ribbon);
    for (int x = 38; x <= 78; x += 10)
        p.drawEllipse(QPointF(x, 29), 2.6, 2.6);
    p.restore();

    p.setBrush(QColor(255, 255, 255, lit ? 150 : 90));
    p.drawEllipse(QRectF(34, 22, 13, 22));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pick(lit, QColor(70, 14, 6), QColor(120, 30, 10)), 2.2));
    p.drawPath(egg);
    return pixmap;
}

QPixmap WebIcon(bool lit)
{
    QPixmap pixmap = blank(47, 35);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(23.5, 17.5);
    const qreal r = 15.5;
    if (lit)
        glow(p, centre, 20, QColor(90, 190, 255));

    QRadialGradient sea(centre - QPointF(5, 6), 22);
    sea.setColorAt(0, pick(lit, QColor(60, 100, 150), QColor(120, 200, 255)));
    sea.setColorAt(1, pick(lit, QColor(20, 40, 80), QColor(30, 90, 170)));
    p.setPen(Qt::NoPen);
    p.setBrush(sea);
    p.drawEllipse(centre, r, r);

    p.setPen(QPen(pick(lit, QColor(140, 170, 200), QColor(230, 250, 255)), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    p.drawEllipse(centre, r * 0.45, r);
    p.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
    for (const qreal latitude : {-0.5, 0.0, 0.5}) {
        const qreal y = centre.y() + latitude * r;
        const qreal half = std::sqrt(1 - latitude * latitude) * r;
        p.drawLine(QPointF(centre.x() - half, y), QPointF(centre.x() + half, y));
    }
    return pixmap;
}

QPixmap MailIcon(bool lit)
{
    QPixmap pixmap = blank(50, 50);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (lit)
        glow(p, QPointF(25, 25), 25, QColor(255, 235, 160));

    const QRectF body(5, 12, 40, 27);
    QLinearGradient paper(body.topLeft(), body.bottomLeft());
    paper.setColorAt(0, pick(lit, QColor(190, 180, 160), QColor(255, 252, 236)));
    paper.setColorAt(1, pick(lit, QColor(130, 120, 100), QColor(230, 214, 170)));
    p.setPen(QPen(pick(lit, QColor(90, 80, 60), QColor(160, 120, 40)), 1.2));
    p.setBrush(paper);
    p.drawRoundedRect(body, 2, 2);

    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center().x(), body.top() + 15);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.drawLine(QPointF(body.left(), body.bottom()), QPointF(body.left() + 15, body.top() + 11));
    p.drawLine(QPointF(body.right(), body.bottom()), QPointF(body.right() - 15, body.top() + 11));

    p.setPen(Qt::NoPen);
    p.setBrush(pick(lit, QColor(150, 40, 30), QColor(230, 50, 30)));
    p.drawEllipse(QPointF(body.center().x(), body.top() + 15), 3.5, 3.5);
    return pixmap;
}

QPixmap ContactsIcon(bool lit)
{
    QPixmap pixmap = blank(51, 43);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (lit)
        glow(p, QPointF(25.5, 21.5), 24, QColor(130, 240, 130));

    const QRectF card(4, 6, 43, 31);
    p.setPen(QPen(pick(lit, QColor(60, 110, 60), QColor(150, 255, 150)), 1.2));
    p.setBrush(pick(lit, QColor(30, 60, 30), QColor(40, 110, 40)));
    p.drawRoundedRect(card, 4, 4);

    person(p, 16, 33, 0.95, pick(lit, QColor(110, 170, 110), QColor(200, 255, 200)));
    p.setPen(QPen(pick(lit, QColor(100, 150, 100), QColor(210, 255, 210)), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(29, 14 + i * 7), QPointF(i == 2 ? 36 : 41, 14 + i * 7));
    return pixmap;
}

QPixmap ForumIcon(bool lit)
{
    QPixmap pixmap = blank(52, 43);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (lit)
        glow(p, QPointF(26, 22), 25, QColor(255, 180, 90));

    person(p, 13, 38, 1.0, pick(lit, QColor(120, 80, 40), QColor(230, 150, 70)));
    person(p, 39, 38, 1.0, pick(lit, QColor(120, 80, 40), QColor(230, 150, 70)));
    person(p, 26, 41, 1.25, pick(lit, QColor(170, 110, 55), QColor(255, 190, 100)));

    // A speech bubble over their heads.
    p.setPen(Qt::NoPen);
    p.setBrush(pick(lit, QColor(150, 150, 150), QColor(255, 255, 255)));
    p.drawRoundedRect(QRectF(30, 1, 19, 11), 4, 4);
    QPainterPath tail;
    tail.moveTo(34, 11);
    tail.lineTo(32, 15);
    tail.lineTo(38, 11);
    p.drawPath(tail);
    return pixmap;
}

} // namespace kv
