#include "ui/kit/VistaButton.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace kv;

namespace {

// The pretend pointer the button's poll reads, in screen coordinates.
QPoint g_pointer;

const QImage& picture(const QString& name)
{
    const int k = name.back().digitValue();
    if (name.startsWith(QLatin1String("pc")))
        return VistaButton::staticFace(k);
    if (name.startsWith(QLatin1String("moves")))
        return VistaButton::moveFrame(k);
    return VistaButton::downFrame(k);
}

QString colourName(QRgb rgb)
{
    return QColor(rgb).name();
}

QRgb blend(QRgb a, QRgb b, double w)
{
    auto ch = [w](int x, int y) { return int(std::lround(x + (y - x) * w)); };
    return qRgb(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)));
}

QImage stretched(const QImage& pic, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    VistaButton::drawNineSlice(img, pic);
    return img;
}

QImage rgb32(const QImage& img)
{
    return img.convertToFormat(QImage::Format_RGB32);
}

void moveMouse(QWidget* w, QPointF pos, Qt::MouseButtons buttons = {})
{
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Writes down every picture the animation clock draws, and can act after a given frame.
struct FrameLog
{
    explicit FrameLog(VistaButton* button)
    {
        auto* clock = button->findChild<QTimer*>(QStringLiteral("MoveIn"));
        // Connected after the button's own handler, so the frame is already drawn.
        QObject::connect(clock, &QTimer::timeout, button, [this, button] {
            frames << button->lastPicture();
            if (onFrame)
                onFrame(int(frames.size()));
        });
    }
    QStringList frames;
    std::function<void(int)> onFrame;
};

QStringList sequence(const char* kind, std::initializer_list<int> ks)
{
    QStringList out;
    for (int k : ks)
        out << QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(k);
    return out;
}

} // namespace

class TestVistaButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staticFacePixels_data();
    void staticFacePixels();
    void picturesAreMirrored();
    void framesBlendTowardsHot();
    void nineSlice_data();
    void nineSlice();

    void restingButton();
    void faceSurvivesRepaint();
    void captionAndFontRecentre();

    void fadeIn();
    void leaveAfterTwoTicksFadesOutFromFour();
    void pointerOnFarEdgeIsInside();
    void pressDuringFadeInThenRelease();
    void dragOutAndReleaseDuringFadeOut();
    void otherButtons_data();
    void otherButtons();
    void clickOnLeftPressAndRelease();
    void keysArePassedOn_data();
    void keysArePassedOn();
    void spaceShowsThePressedLookWhileHeld();
    void focusMark();
    void screenReaderSeesAPushButton();
    void labelReportsItsOwnCoordinates();
    void disabledButton();

private:
    void hoverIn();
    void pointerAt(QPoint local) { g_pointer = m_btn->mapToGlobal(local); }

    std::unique_ptr<QWidget> m_host;
    VistaButton* m_btn = nullptr;
};

void TestVistaButton::init()
{
    VistaButton::setPointerSource([] { return g_pointer; });
    m_host = std::make_unique<QWidget>();
    m_host->resize(300, 100);
    m_btn = new VistaButton(QStringLiteral("Печать"), m_host.get());
    m_btn->setGeometry(20, 30, 97, 25);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    pointerAt({-50, -50});
}

void TestVistaButton::cleanup()
{
    m_host.reset();
    m_btn = nullptr;
    VistaButton::setPointerSource({});
}

void TestVistaButton::staticFacePixels_data()
{
    QTest::addColumn<QString>("pic");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QRgb>("colour");
    auto row = [](const char* pic, int x, int y, QRgb colour) {
        QTest::addRow("%s (%d,%d)", pic, x, y) << QString::fromLatin1(pic) << x << y << colour;
    };
    auto corners = [&](const char* pic, QRgb tl, QRgb tr, QRgb bl, QRgb br) {
        row(pic, 0, 0, tl);
        row(pic, 17, 0, tr);
        row(pic, 0, 20, bl);
        row(pic, 17, 20, br);
    };
    // The arc and the inner corner, at all four corners.
    auto arc = [&](const char* pic, QRgb a10, QRgb a20, QRgb a01, QRgb a02, QRgb inner) {
        row(pic, 1, 0, a10);
        row(pic, 2, 0, a20);
        row(pic, 0, 1, a01);
        row(pic, 0, 2, a02);
        row(pic, 16, 0, a10);
        row(pic, 15, 0, a20);
        row(pic, 17, 1, a01);
        row(pic, 17, 2, a02);
        row(pic, 1, 20, a10);
        row(pic, 0, 19, a01);
        row(pic, 0, 18, a02);
        row(pic, 15, 20, a20);
        row(pic, 1, 1, inner);
        row(pic, 16, 1, inner);
        row(pic, 1, 19, inner);
        row(pic, 16, 19, inner);
    };

    corners("pc0", 0xDDD7C5, 0xE1DCCA, 0xECEAD9, 0xF9F8F2);
    for (QPoint p : {QPoint(3, 0), QPoint(14, 0), QPoint(3, 20), QPoint(9, 20), QPoint(0, 3), QPoint(0, 17),
                     QPoint(17, 10)})
        row("pc0", p.x(), p.y(), 0x8E8F8F);
    arc("pc0", 0xAEAEAE, 0xA4A4A4, 0x9E9F9F, 0x989999, 0xA8A9A9);
    row("pc0", 3, 1, 0xFEFEFE);
    row("pc0", 8, 1, 0xFEFEFE);
    row("pc0", 14, 1, 0xFEFEFE);
    row("pc0", 3, 19, 0xEDEDED);
    row("pc0", 8, 19, 0xECECEC);
    row("pc0", 14, 19, 0xEDEDED);
    row("pc0", 1, 3, 0xFEFEFE);
    row("pc0", 1, 9, 0xFAFAFA);
    row("pc0", 16, 9, 0xFAFAFA);
    row("pc0", 1, 10, 0xF5F5F5);
    row("pc0", 1, 17, 0xEFEFEF);
    row("pc0", 8, 2, 0xF0F0F0);
    row("pc0", 8, 5, 0xF0F0F0);
    row("pc0", 8, 9, 0xEBEBEB);
    row("pc0", 2, 2, 0xF0F0F0);
    row("pc0", 2, 9, 0xEBEBEB);
    row("pc0", 8, 10, 0xE0E0E0);
    row("pc0", 8, 15, 0xD7D7D7);
    row("pc0", 8, 18, 0xD7D7D7);
    row("pc0", 2, 10, 0xE0E0E0);
    row("pc0", 15, 18, 0xD7D7D7);

    corners("pc1", 0xDDD7C5, 0xE1DCCA, 0xECEAD9, 0xF9F8F2);
    row("pc1", 8, 0, 0x1D405B);
    row("pc1", 8, 20, 0x2C628B);
    row("pc1", 0, 10, 0x214968);
    row("pc1", 17, 3, 0x214968);
    arc("pc1", 0x43515C, 0x375368, 0x384C5B, 0x2B4C65, 0x3F5B6F);
    row("pc1", 3, 1, 0x5A8FAD);
    row("pc1", 14, 1, 0x5A8FAD);
    row("pc1", 8, 1, 0x739CB3);
    row("pc1", 9, 1, 0x739CB3);
    row("pc1", 3, 19, 0x77C1E8);
    row("pc1", 8, 19, 0x9AD2F0);
    row("pc1", 1, 3, 0x77A8C2);
    row("pc1", 1, 9, 0x73B0CF);
    row("pc1", 1, 10, 0x2B91C5);
    row("pc1", 1, 16, 0x2B91C5);
    row("pc1", 1, 17, 0x4197C5);
    row("pc1", 16, 17, 0x4197C5);
    row("pc1", 8, 2, 0xA9C7D6);
    row("pc1", 8, 3, 0xBADAEC);
    row("pc1", 8, 4, 0xC2E4F6);
    row("pc1", 8, 9, 0xC2E4F6);
    row("pc1", 8, 10, 0x9AD2F0);
    row("pc1", 8, 18, 0x9AD2F0);
    row("pc1", 2, 2, 0x91C8E6);
    row("pc1", 2, 9, 0x91C8E6);
    row("pc1", 15, 9, 0x91C8E6);
    row("pc1", 2, 10, 0x4EABDC);
    row("pc1", 2, 18, 0x4EABDC);
    row("pc1", 15, 14, 0x4EABDC);
    const QRgb row5[] = {0x90C8E5, 0xA3D6F2, 0xADDBF3, 0xB4DDF4, 0xB9E0F5, 0xBEE2F5, 0xC2E4F6};
    for (int x = 2; x <= 8; ++x) {
        row("pc1", x, 5, row5[x - 2]);
        row("pc1", 17 - x, 5, row5[x - 2]);
    }

    corners("pc2", 0xFFFFFF, 0xFFFFFF, 0xFCFCFC, 0xFCFCFC);
    row("pc2", 8, 0, 0xB1B6B8);
    row("pc2", 8, 20, 0xB1B6B8);
    row("pc2", 0, 8, 0xADB2B5);
    row("pc2", 17, 12, 0xADB2B5);
    arc("pc2", 0xCACDCF, 0xBEC2C4, 0xBCC0C3, 0xB3B7BA, 0xC6C9CB);
    row("pc2", 5, 1, 0xFFFFFF);
    row("pc2", 5, 19, 0xFFFFFF);
    row("pc2", 1, 5, 0xFFFFFF);
    row("pc2", 1, 15, 0xFFFFFF);
    row("pc2", 8, 4, 0xF4F4F4);
    row("pc2", 2, 14, 0xF4F4F4);

    corners("pc3", 0xDDD7C5, 0xE1DCCA, 0xECEAD9, 0xF9F8F2);
    row("pc3", 8, 0, 0x3C7FB1);
    row("pc3", 8, 20, 0x3C7FB1);
    row("pc3", 0, 8, 0x3C7FB1);
    arc("pc3", 0x8DA9BE, 0x6398BF, 0x7497B2, 0x4D8AB7, 0x6A9DC3);
    row("pc3", 3, 1, 0xFDFEFF);
    row("pc3", 8, 1, 0xFDFEFF);
    row("pc3", 3, 19, 0xCEEBFA);
    row("pc3", 8, 19, 0xD7EFFC);
    row("pc3", 1, 3, 0xFAFDFE);
    row("pc3", 1, 9, 0xEAF6FD);
    row("pc3", 1, 10, 0xDAF0FC);
    row("pc3", 1, 17, 0xC4E7FA);
    row("pc3", 8, 2, 0xDFF2FC);
    row("pc3", 8, 5, 0xDFF2FC);
    row("pc3", 8, 9, 0xD5EEFC);
    row("pc3", 8, 10, 0xBCE4FA);
    row("pc3", 8, 15, 0xA9DCF8);
    row("pc3", 8, 18, 0xA9DCF8);
    row("pc3", 2, 2, 0xCEEBFB);
    row("pc3", 2, 9, 0xC0E6FA);
    row("pc3", 2, 10, 0x98D6F6);
    row("pc3", 2, 18, 0x7CCBF4);
    const QRgb row13[] = {0x85CEF5, 0x91D3F6, 0x9BD7F8, 0xA2DAF8, 0xA7DCF8, 0xABDDF8, 0xAFDEF8};
    for (int x = 2; x <= 8; ++x) {
        row("pc3", x, 13, row13[x - 2]);
        row("pc3", 17 - x, 13, row13[x - 2]);
    }
}

void TestVistaButton::staticFacePixels()
{
    QFETCH(QString, pic);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QRgb, colour);
    const QImage& img = picture(pic);
    QCOMPARE(img.size(), QSize(18, 21));
    QCOMPARE(colourName(img.pixel(x, y)), colourName(colour));
}

void TestVistaButton::picturesAreMirrored()
{
    QStringList all;
    for (int k = 0; k < 4; ++k)
        all << QStringLiteral("pc%1").arg(k);
    all << sequence("moves", {0, 1, 2, 3, 4}) << sequence("downs", {0, 1, 2, 3, 4});
    for (const QString& name : all) {
        const QImage& img = picture(name);
        QCOMPARE(img.size(), QSize(18, 21));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 9; ++x) {
                if ((y == 0 || y == 20) && x == 0)
                    continue; // the static faces' corners show the background
                if (img.pixel(x, y) != img.pixel(17 - x, y))
                    QFAIL(qPrintable(QStringLiteral("%1 not mirrored at (%2,%3)").arg(name).arg(x).arg(y)));
            }
        // A sharp step between the bands: rows 9 and 10 of the fill differ everywhere but in the
        // flat disabled face.
        if (name != QLatin1String("pc2"))
            for (int x = 2; x <= 15; ++x)
                QVERIFY2(img.pixel(x, 9) != img.pixel(x, 10), qPrintable(name));
    }
}

void TestVistaButton::framesBlendTowardsHot()
{
    const double weights[] = {0, 0.24, 0.52, 0.875, 1};
    const QList<QPoint> corners{{0, 0}, {17, 0}, {0, 20}, {17, 20}};
    for (int k = 0; k < 5; ++k) {
        const QImage& move = VistaButton::moveFrame(k);
        const QImage& down = VistaButton::downFrame(k);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 18; ++x) {
                QRgb wantMove = blend(VistaButton::staticFace(0).pixel(x, y),
                                      VistaButton::staticFace(3).pixel(x, y), weights[k]);
                QRgb wantDown = blend(VistaButton::staticFace(1).pixel(x, y),
                                      VistaButton::staticFace(3).pixel(x, y), weights[k]);
                if (corners.contains(QPoint(x, y)))
                    wantMove = wantDown = qRgb(255, 255, 255);
                QCOMPARE(colourName(move.pixel(x, y)), colourName(wantMove));
                QCOMPARE(colourName(down.pixel(x, y)), colourName(wantDown));
            }
    }
    // One pixel worked by hand: the upper fill centre of moves 2, #F0F0F0 towards #DFF2FC by 0.52.
    QCOMPARE(colourName(VistaButton::moveFrame(2).pixel(8, 2)), QStringLiteral("#e7f1f6"));
    // The end frames are the static faces but for the corners.
    QCOMPARE(VistaButton::moveFrame(0).pixel(5, 12), VistaButton::staticFace(0).pixel(5, 12));
    QCOMPARE(VistaButton::downFrame(4).pixel(5, 12), VistaButton::staticFace(3).pixel(5, 12));
}

void TestVistaButton::nineSlice_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addRow("17 px high") << QSize(89, 17);
    QTest::addRow("natural") << QSize(18, 21);
    QTest::addRow("large") << QSize(240, 64);
}

void TestVistaButton::nineSlice()
{
    QFETCH(QSize, size);
    const int w = size.width();
    const int h = size.height();
    // The hot face: its side highlight differs on every row, which shows where each row came from.
    const QImage& pic = VistaButton::staticFace(3);
    const QImage img = stretched(pic, size);

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(img.pixel(x, y), pic.pixel(x, y));
            QCOMPARE(img.pixel(w - 3 + x, y), pic.pixel(15 + x, y));
            QCOMPARE(img.pixel(x, h - 3 + y), pic.pixel(x, 18 + y));
            QCOMPARE(img.pixel(w - 3 + x, h - 3 + y), pic.pixel(15 + x, 18 + y));
        }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            QVERIFY(img.pixel(x, y) != QColor(Qt::magenta).rgb());

    // Every middle row is a source row 3..17, in order, from 3 to 17, keeping the step 9 | 10.
    QList<int> from;
    for (int y = 3; y < h - 3; ++y) {
        int found = -1;
        for (int sy = 3; sy <= 17 && found < 0; ++sy)
            if (img.pixel(1, y) == pic.pixel(1, sy) && img.pixel(0, y) == pic.pixel(0, sy) &&
                img.pixel(w / 2, y) == pic.pixel(8, sy) && img.pixel(w - 2, y) == pic.pixel(16, sy))
                found = sy;
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("row %1").arg(y)));
        from << found;
    }
    QCOMPARE(from.size(), h - 6);
    QCOMPARE(from.first(), 3);
    QCOMPARE(from.last(), 17);
    QVERIFY(std::is_sorted(from.begin(), from.end()));
    QVERIFY(from.contains(9) && from.contains(10));
    if (h >= 21)
        for (int sy = 3; sy <= 17; ++sy)
            QVERIFY(from.contains(sy));
    // The top and bottom edges stretch across: the middle of the highlight rows.
    QCOMPARE(img.pixel(w / 2, h - 2), pic.pixel(8, 19));
    QCOMPARE(img.pixel(w / 2, 0), pic.pixel(8, 0));
}

void TestVistaButton::restingButton()
{
    auto* lbl = m_btn->findChild<QLabel*>(QStringLiteral("lbl"));
    QVERIFY(lbl);
    QCOMPARE(m_btn->Caption(), QStringLiteral("Печать"));
    QCOMPARE(lbl->text(), QStringLiteral("Печать"));
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));
    QCOMPARE(m_btn->face(), stretched(VistaButton::staticFace(0), m_btn->size()));
    QVERIFY(!m_btn->animating());
    QVERIFY(!m_btn->polling());
    QCOMPARE(lbl->size(), lbl->sizeHint());
    QVERIFY(!lbl->autoFillBackground());
    QVERIFY(qAbs(lbl->geometry().center().x() - 48) <= 1);
    QVERIFY(qAbs(lbl->geometry().center().y() - 12) <= 1);
    QCOMPARE(m_btn->sizeHint(), QSize(lbl->sizeHint().width() + 16, 25));

    VistaButton bare;
    QCOMPARE(bare.Caption(), QStringLiteral("Vista Button"));
    QCOMPARE(bare.property("Caption").toString(), QStringLiteral("Vista Button"));
    QCOMPARE(bare.findChild<QTimer*>(QStringLiteral("MoveIn"))->interval(), 100);
    QCOMPARE(bare.findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 10);

    // A resize draws the resting face at the new size, 17 px high as well.
    m_btn->resize(89, 17);
    QCOMPARE(m_btn->face(), stretched(VistaButton::staticFace(0), QSize(89, 17)));
    QVERIFY(qAbs(lbl->geometry().center().y() - 8) <= 1);
}

void TestVistaButton::faceSurvivesRepaint()
{
    m_btn->findChild<QLabel*>(QStringLiteral("lbl"))->hide();
    hoverIn();
    QTRY_COMPARE(m_btn->lastPicture(), QStringLiteral("moves4"));
    QTRY_VERIFY(!m_btn->animating());
    m_btn->clearFocus(); // the focus mark is drawn over the face
    m_btn->repaint();
    QCOMPARE(rgb32(m_btn->grab().toImage()), m_btn->face());
    QCOMPARE(m_btn->face(), stretched(VistaButton::moveFrame(4), m_btn->size()));
}

void TestVistaButton::captionAndFontRecentre()
{
    auto* lbl = m_btn->findChild<QLabel*>(QStringLiteral("lbl"));
    m_btn->setCaption(QStringLiteral("Добавить запись"));
    QCOMPARE(m_btn->Caption(), QStringLiteral("Добавить запись"));
    QCOMPARE(lbl->size(), lbl->sizeHint());
    QVERIFY(qAbs(lbl->geometry().center().x() - 48) <= 1);

    QFont big = m_btn->font();
    big.setPointSize(big.pointSize() * 2);
    const int oldHeight = lbl->height();
    m_btn->setFont(big);
    QCOMPARE(lbl->font().pointSize(), big.pointSize());
    QVERIFY(lbl->height() > oldHeight);
    QCOMPARE(lbl->size(), lbl->sizeHint());
    QCOMPARE(lbl->y(), qRound((25 - lbl->height()) / 2.0));
    QCOMPARE(lbl->x(), qRound((97 - lbl->width()) / 2.0));
}

void TestVistaButton::hoverIn()
{
    pointerAt({10, 10});
    moveMouse(m_btn, {10, 10});
}

void TestVistaButton::fadeIn()
{
    FrameLog log(m_btn);
    QSignalSpy moves(m_btn, &VistaButton::MouseMove);
    hoverIn();
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.first(), (QVariantList{0, 0, 10.0f, 10.0f}));
    QVERIFY(m_btn->animating());
    QVERIFY(m_btn->polling());
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0")); // the first frame comes one tick later
    moveMouse(m_btn, {30, 12});                            // the hover flag: no second fade-in
    QTRY_VERIFY(!m_btn->animating());
    QCOMPARE(log.frames, sequence("moves", {0, 1, 2, 3, 4}));
    QTest::qWait(250);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("moves4"));
    QVERIFY(m_btn->polling());
    moveMouse(m_btn, {40, 12});
    QVERIFY(!m_btn->animating());
}

void TestVistaButton::leaveAfterTwoTicksFadesOutFromFour()
{
    FrameLog log(m_btn);
    QSignalSpy out(m_btn, &VistaButton::MouseOut);
    log.onFrame = [this](int n) {
        if (n == 2)
            pointerAt({-3, 10});
    };
    hoverIn();
    QTRY_COMPARE(out.size(), 1);
    QVERIFY(!m_btn->polling());
    QTRY_VERIFY(!m_btn->animating());
    QCOMPARE(log.frames, sequence("moves", {0, 1, 4, 3, 2, 1, 0}));
    QTest::qWait(100);
    QCOMPARE(out.size(), 1);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("moves0"));

    // Coming back fades in again from the start.
    log.frames.clear();
    log.onFrame = {};
    hoverIn();
    QTRY_VERIFY(!m_btn->animating());
    QCOMPARE(log.frames, sequence("moves", {0, 1, 2, 3, 4}));
}

void TestVistaButton::pointerOnFarEdgeIsInside()
{
    QSignalSpy out(m_btn, &VistaButton::MouseOut);
    hoverIn();
    pointerAt({97, 25});
    QTest::qWait(60);
    QCOMPARE(out.size(), 0);
    QVERIFY(m_btn->polling());
    pointerAt({97, 26});
    QTRY_COMPARE(out.size(), 1);

    // A move outside the control (the mouse held by it) raises nothing and draws nothing.
    QTRY_VERIFY(!m_btn->animating());
    QSignalSpy moves(m_btn, &VistaButton::MouseMove);
    moveMouse(m_btn, {98, 10});
    moveMouse(m_btn, {-1, 10});
    QCOMPARE(moves.size(), 0);
    QVERIFY(!m_btn->animating());
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("moves0"));
    QVERIFY(m_btn->polling()); // every move starts the poll again
}

void TestVistaButton::pressDuringFadeInThenRelease()
{
    FrameLog log(m_btn);
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    QString shownAfterPress;
    bool runningAfterPress = true;
    log.onFrame = [&](int n) {
        if (n != 2)
            return;
        QTest::mousePress(m_btn, Qt::LeftButton, {}, {10, 10});
        shownAfterPress = m_btn->lastPicture();
        runningAfterPress = m_btn->animating();
    };
    hoverIn();
    QTRY_COMPARE(shownAfterPress, QStringLiteral("pc1"));
    QVERIFY(!runningAfterPress);
    QTest::qWait(150);
    QCOMPARE(log.frames, sequence("moves", {0, 1}));
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));

    QTest::mouseRelease(m_btn, Qt::LeftButton, {}, {10, 10});
    QCOMPARE(clicks.size(), 1);
    QVERIFY(m_btn->animating());
    QTRY_VERIFY(!m_btn->animating());
    QCOMPARE(log.frames, sequence("moves", {0, 1}) + sequence("downs", {0, 1, 2, 3, 4}));
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("downs4"));
}

void TestVistaButton::dragOutAndReleaseDuringFadeOut()
{
    FrameLog log(m_btn);
    QSignalSpy out(m_btn, &VistaButton::MouseOut);
    QSignalSpy ups(m_btn, &VistaButton::MouseUp);
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    hoverIn();
    QTRY_VERIFY(!m_btn->animating());
    QTest::mousePress(m_btn, Qt::LeftButton, {}, {10, 10});
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));
    QVERIFY(!m_btn->animating());

    // Moving inside with only the left button held keeps the pressed look.
    moveMouse(m_btn, {20, 10}, Qt::LeftButton);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));

    log.frames.clear();
    pointerAt({120, 10});
    QTRY_COMPARE(out.size(), 1);
    QTRY_COMPARE(log.frames, sequence("moves", {4}));
    QTest::mouseRelease(m_btn, Qt::LeftButton, {}, {120, 10});
    QCOMPARE(ups.size(), 1);
    QCOMPARE(ups.first(), (QVariantList{1, 0, 120.0f, 10.0f}));
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc3"));
    QVERIFY(!m_btn->animating());
    QTest::qWait(250);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc3"));
}

void TestVistaButton::otherButtons_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("vbButton");
    QTest::addRow("right") << Qt::RightButton << 2;
    QTest::addRow("middle") << Qt::MiddleButton << 4;
}

void TestVistaButton::otherButtons()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, vbButton);
    QSignalSpy downs(m_btn, &VistaButton::MouseDown);
    QSignalSpy ups(m_btn, &VistaButton::MouseUp);
    QSignalSpy moves(m_btn, &VistaButton::MouseMove);
    QSignalSpy clicks(m_btn, &VistaButton::Click);

    QTest::mousePress(m_btn, button, {}, {10, 10});
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));
    QVERIFY(!m_btn->animating());

    // A move with it held fades in like a move with no button.
    pointerAt({12, 10});
    moveMouse(m_btn, {12, 10}, button);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.first().at(0).toInt(), vbButton);
    QVERIFY(m_btn->animating());
    QTRY_COMPARE(m_btn->lastPicture(), QStringLiteral("moves4"));
    QTRY_VERIFY(!m_btn->animating());

    QTest::mouseRelease(m_btn, button, {}, {12, 10});
    QTest::mouseClick(m_btn, button, {}, {12, 10});
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("moves4"));
    QVERIFY(!m_btn->animating());
    QCOMPARE(downs.size(), 0);
    QCOMPARE(ups.size(), 0);
    QCOMPARE(clicks.size(), 0);
}

void TestVistaButton::clickOnLeftPressAndRelease()
{
    QSignalSpy downs(m_btn, &VistaButton::MouseDown);
    QSignalSpy ups(m_btn, &VistaButton::MouseUp);
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    QList<QString> order;
    connect(m_btn, &VistaButton::MouseUp, m_btn, [&] { order << QStringLiteral("up"); });
    connect(m_btn, &VistaButton::Click, m_btn, [&] { order << QStringLiteral("click"); });

    QTest::mousePress(m_btn, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, {20, 12});
    QCOMPARE(downs.size(), 1);
    QCOMPARE(downs.first(), (QVariantList{1, 3, 20.0f, 12.0f}));
    QCOMPARE(clicks.size(), 0);
    QTest::mouseRelease(m_btn, Qt::LeftButton, Qt::AltModifier, {21, 13});
    QCOMPARE(ups.first(), (QVariantList{1, 4, 21.0f, 13.0f}));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(order, (QList<QString>{QStringLiteral("up"), QStringLiteral("click")}));

    // Released away from the button: no click.
    QTRY_VERIFY(!m_btn->animating());
    QTest::mousePress(m_btn, Qt::LeftButton, {}, {20, 12});
    QTest::mouseRelease(m_btn, Qt::LeftButton, {}, {20, 40});
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(ups.size(), 2);
}

void TestVistaButton::keysArePassedOn_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("ascii");
    QTest::addColumn<int>("clicks");
    QTest::addRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers() << 0 << 13 << 1;
    QTest::addRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0 << 13
                                  << 1;
    QTest::addRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << 0 << 32 << 1;
    QTest::addRow("Ctrl+Space") << Qt::Key_Space << Qt::KeyboardModifiers(Qt::ControlModifier) << 2 << -1
                                << 0;
    QTest::addRow("A") << Qt::Key_A << Qt::KeyboardModifiers() << 0 << int('a') << 0;
    QTest::addRow("Shift+Ctrl+A") << Qt::Key_A << (Qt::ShiftModifier | Qt::ControlModifier) << 3 << -1 << 0;
    QTest::addRow("Alt+F4") << Qt::Key_F4 << Qt::KeyboardModifiers(Qt::AltModifier) << 4 << -1 << 0;
}

// Every key raises its events; Space and Enter also press the button, other keys only that.
void TestVistaButton::keysArePassedOn()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, shift);
    QFETCH(int, ascii);
    QFETCH(int, clicks);
    QSignalSpy keyDowns(m_btn, &VistaButton::KeyDown);
    QSignalSpy keyPresses(m_btn, &VistaButton::KeyPress);
    QSignalSpy keyUps(m_btn, &VistaButton::KeyUp);
    QSignalSpy clicked(m_btn, &VistaButton::Click);
    QSignalSpy downs(m_btn, &VistaButton::MouseDown);
    QList<QString> order;
    connect(m_btn, &VistaButton::KeyDown, m_btn, [&] { order << QStringLiteral("down"); });
    connect(m_btn, &VistaButton::Click, m_btn, [&] { order << QStringLiteral("click"); });

    // The modifier keys go down before the key and come up after it, each raising its own events.
    QTest::keyClick(m_btn, key, modifiers);
    const int modifierKeys = qPopulationCount(uint((modifiers & ~Qt::KeypadModifier).toInt()));
    QCOMPARE(keyDowns.size(), 1 + modifierKeys);
    QCOMPARE(keyDowns.last(), (QVariantList{int(key), shift}));
    QCOMPARE(keyUps.size(), 1 + modifierKeys);
    QCOMPARE(keyUps.first(), (QVariantList{int(key), shift}));
    if (ascii >= 0) {
        QCOMPARE(keyPresses.size(), 1);
        QCOMPARE(keyPresses.first().first().toInt(), ascii);
    }
    QCOMPARE(clicked.size(), clicks);
    if (clicks)
        QCOMPARE(order.last(), QStringLiteral("click"));
    QCOMPARE(downs.size(), 0);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));
    QVERIFY(!m_btn->animating());

    // A disabled button takes no keys at all.
    m_btn->setEnabled(false);
    QTest::keyClick(m_btn, key, modifiers);
    QCOMPARE(clicked.size(), clicks);
}

void TestVistaButton::spaceShowsThePressedLookWhileHeld()
{
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    QTest::keyPress(m_btn, Qt::Key_Space);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));
    // Held down, the key repeats: still one press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(m_btn, &repeat);
    QCOMPARE(clicks.size(), 0);
    QTest::keyRelease(m_btn, Qt::Key_Space);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));

    // Losing the focus while Space is held takes the press back without a click.
    m_host->show();
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    auto* other = new QWidget(m_host.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    m_btn->setFocus();
    QTest::keyPress(m_btn, Qt::Key_Space);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));
    other->setFocus();
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));
    QTest::keyRelease(m_btn, Qt::Key_Space);
    QCOMPARE(clicks.size(), 1);
}

void TestVistaButton::focusMark()
{
    m_btn->findChild<QLabel*>(QStringLiteral("lbl"))->hide();
    auto* before = new QWidget(m_host.get());
    before->setFocusPolicy(Qt::StrongFocus);
    before->setGeometry(0, 60, 10, 10);
    before->show();
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    before->setFocus();
    const QImage unfocused = rgb32(m_btn->grab().toImage());
    QCOMPARE(unfocused, rgb32(m_btn->face()));

    // Tab reaches the button, and a dotted frame inside the border shows it.
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(m_btn->hasFocus());
    const QImage focused = rgb32(m_btn->grab().toImage());
    QCOMPARE(m_btn->face(), stretched(VistaButton::staticFace(0), m_btn->size()));
    int marked = 0;
    for (int x = 3; x < m_btn->width() - 3; ++x)
        marked += focused.pixel(x, 3) == qRgb(0, 0, 0) ? 1 : 0;
    QVERIFY2(marked > m_btn->width() / 4, qPrintable(QString::number(marked)));
    QCOMPARE(focused.pixel(0, 3), unfocused.pixel(0, 3)); // the border stays
    QCOMPARE(focused.pixel(4, 4), unfocused.pixel(4, 4)); // inside the frame nothing changes

    QTest::keyClick(m_btn, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(before->hasFocus());
    QCOMPARE(rgb32(m_btn->grab().toImage()), unfocused);
}

void TestVistaButton::screenReaderSeesAPushButton()
{
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(m_btn);
    QVERIFY(button);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Печать"));
    QVERIFY(button->state().focusable);
    QVERIFY(!button->state().disabled);
    // The caption is the name, not a child of its own.
    QCOMPARE(button->childCount(), 0);
    QAccessibleInterface* host = QAccessible::queryAccessibleInterface(m_host.get());
    QCOMPARE(host->indexOfChild(button), 0);

    m_btn->setCaption(QStringLiteral("Сохранить"));
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Сохранить"));
    m_btn->setAccessibleName(QStringLiteral("Другое имя"));
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Другое имя"));

    QAccessibleActionInterface* actions = button->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    // The press returns at once; the click follows from the event loop.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.size(), 0);
    QTRY_COMPARE(clicks.size(), 1);

    m_btn->setEnabled(false);
    QVERIFY(button->state().disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(20);
    QCOMPARE(clicks.size(), 1);
}

void TestVistaButton::labelReportsItsOwnCoordinates()
{
    auto* lbl = m_btn->findChild<QLabel*>(QStringLiteral("lbl"));
    QVERIFY(lbl->x() > 0 && lbl->y() > 0);
    QSignalSpy downs(m_btn, &VistaButton::MouseDown);
    QSignalSpy ups(m_btn, &VistaButton::MouseUp);
    QSignalSpy moves(m_btn, &VistaButton::MouseMove);
    QSignalSpy clicks(m_btn, &VistaButton::Click);

    pointerAt(lbl->mapTo(m_btn, QPoint(5, 6)));
    moveMouse(lbl, {5, 6});
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.first(), (QVariantList{0, 0, 5.0f, 6.0f}));
    QVERIFY(m_btn->animating());

    QTest::mousePress(lbl, Qt::LeftButton, {}, {3, 4});
    QCOMPARE(downs.first(), (QVariantList{1, 0, 3.0f, 4.0f}));
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc1"));
    QTest::mouseRelease(lbl, Qt::LeftButton, {}, {4, 4});
    QCOMPARE(ups.first(), (QVariantList{1, 0, 4.0f, 4.0f}));
    QCOMPARE(clicks.size(), 1);
    QTRY_COMPARE(m_btn->lastPicture(), QStringLiteral("downs4"));

    // The inside test of a move uses those coordinates against the control's size.
    moveMouse(lbl, {-1, 2});
    QCOMPARE(moves.size(), 1);
}

void TestVistaButton::disabledButton()
{
    auto* lbl = m_btn->findChild<QLabel*>(QStringLiteral("lbl"));
    FrameLog log(m_btn);
    hoverIn();
    QTRY_COMPARE(log.frames.size(), 1);

    // Disabling in the middle of a fade stops it on the disabled face.
    m_btn->setEnabled(false);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc2"));
    QVERIFY(!m_btn->animating());
    QVERIFY(!m_btn->polling());
    QCOMPARE(m_btn->face(), stretched(VistaButton::staticFace(2), m_btn->size()));
    QCOMPARE(lbl->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(161, 161, 146));
    pointerAt({-5, -5});
    QTest::qWait(250);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc2"));

    // The caption is drawn in that colour.
    const QImage shot = rgb32(m_btn->grab().toImage());
    bool captionColour = false;
    for (int y = lbl->y(); y < lbl->y() + lbl->height() && !captionColour; ++y)
        for (int x = lbl->x(); x < lbl->x() + lbl->width() && !captionColour; ++x)
            captionColour = shot.pixel(x, y) == qRgb(161, 161, 146);
    QVERIFY(captionColour);

    QSignalSpy downs(m_btn, &VistaButton::MouseDown);
    QSignalSpy clicks(m_btn, &VistaButton::Click);
    QTest::mouseClick(m_btn, Qt::LeftButton, {}, {10, 10});
    QCOMPARE(downs.size(), 0);
    QCOMPARE(clicks.size(), 0);

    m_btn->setEnabled(true);
    QCOMPARE(m_btn->lastPicture(), QStringLiteral("pc0"));
    QCOMPARE(lbl->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    // Hovering works again after enabling.
    log.frames.clear();
    hoverIn();
    QTRY_COMPARE(m_btn->lastPicture(), QStringLiteral("moves4"));
}

QTEST_MAIN(TestVistaButton)
#include "tst_vistabutton.moc"
