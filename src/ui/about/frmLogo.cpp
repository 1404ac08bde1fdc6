#include "ui/about/frmLogo.h"

#include "ui/about/Pictures.h"
#include "ui/about/frmLogo2.h"
#include "ui/kit/Twips.h"
#include "ui/kit/WindowServices.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace kv {

frmLogo::frmLogo(const Services& services, std::function<void()> showMain)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_services(services),
      m_showMain(std::move(showMain))
{
    setObjectName(QStringLiteral("frmLogo"));
    setMinimumSize(0, 0);

    m_image1 = new PictureBox(QStringLiteral("splash.svg"), this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(0, 0, px(FullWidth), px(FullHeight));
    connect(m_image1, &PictureBox::Click, this, &frmLogo::Image1_Click);

    // The hidden spot: an empty, transparent label over the picture.
    m_label1 = new ClickLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(twipsRect(1920, 840, 2415, 1455));
    connect(m_label1, &ClickLabel::Click, this, &frmLogo::Label1_Click);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(GrowthTickMs);
    connect(m_timer1, &QTimer::timeout, this, &frmLogo::Timer1_Timer);

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(CloseDelayMs);
    connect(m_timer2, &QTimer::timeout, this, &frmLogo::Timer2_Timer);

    Form_Load();
}

void frmLogo::Form_Load()
{
    LoadWindowIcon(this);
    m_width = 0;
    m_height = 0;
    placeCentred();
    // Before it grows, so it grows already translucent.
    GetSettingLogo();
    m_timer1->start();
}

void frmLogo::GetSettingLogo()
{
    ApplyWindowSettings(m_services, this);
}

void frmLogo::placeCentred()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect();
    const double left = (twips(area.width()) / 2.0 - m_width / 2.0) / TwipsPerPixel;
    const double top = (twips(area.height()) / 2.0 - m_height / 2.0) / TwipsPerPixel;
    setGeometry(area.x() + qRound(left), area.y() + qRound(top), px(m_width), px(m_height));
}

void frmLogo::Timer1_Timer()
{
    if (m_width < FullWidth)
        m_width += WidthStep;
    if (m_height < FullHeight)
        m_height += HeightStep;
    placeCentred();
    // Started once: restarting it on every tick would keep it from ever firing.
    if (m_width == FullWidth && m_height == FullHeight && !m_timer2->isActive())
        m_timer2->start();
}

void frmLogo::Timer2_Timer()
{
    close();
}

void frmLogo::Image1_Click()
{
    close();
}

void frmLogo::Label1_Click()
{
    frmLogo2::Show(m_services);
}

void frmLogo::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_timer1->stop();
    m_timer2->stop();
    // However the splash goes away, the main window follows it, once, after the splash has
    // left the screen. A logo opened from the hidden spot stays in front of it.
    if (!m_mainShown && m_showMain) {
        m_mainShown = true;
        QTimer::singleShot(0, qApp, [show = m_showMain] {
            show();
            if (frmLogo2* logo = frmLogo2::instance()) {
                logo->raise();
                logo->activateWindow();
            }
        });
    }
}

} // namespace kv
