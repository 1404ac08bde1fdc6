#include "ui/about/frmTitles.h"

#include "ui/about/ProgramResource.h"
#include "ui/kit/ModulePlayer.h"
#include "ui/kit/Twips.h"
#include "ui/kit/WindowServices.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace kv {

namespace {

constexpr int CastTickMs = 10;
constexpr int CastStep = 20;        // twips a tick
constexpr int CastRestartGap = 200; // twips above the top edge before the text comes round again
constexpr int MusicResource = 1;

// Twips to pixels rounded to the nearest pixel on both sides of zero, so the strip moves
// evenly as it leaves the top of the screen.
int pixels(int twips)
{
    return int(std::lround(twips / 15.0));
}

// The credits label draws its text once into a pixmap and afterwards only copies from it:
// the strip moves a hundred times a second, and laying out sixty lines each time would
// make it stutter. It lays the text out as the label sizes it: plain text, wrapped at its width.
class CastLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const qreal ratio = devicePixelRatioF();
        if (m_cache.isNull() || m_cachedSize != size() || m_cachedText != text()) {
            m_cache = QPixmap((QSizeF(size()) * ratio).toSize());
            m_cache.setDevicePixelRatio(ratio);
            m_cache.fill(palette().color(QPalette::Window));
            QPainter text(&m_cache);
            text.setFont(font());
            text.setPen(palette().color(QPalette::WindowText));
            text.drawText(rect(), int(alignment()) | Qt::TextWordWrap, QLabel::text());
            m_cachedSize = size();
            m_cachedText = QLabel::text();
        }
        QPainter painter(this);
        const QRect area = event->rect();
        painter.drawPixmap(area, m_cache,
                           QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
    }

private:
    QPixmap m_cache;
    QSize m_cachedSize;
    QString m_cachedText;
};

void paintBlack(QWidget* widget)
{
    QPalette black = widget->palette();
    black.setColor(QPalette::Window, Qt::black);
    widget->setPalette(black);
    widget->setAutoFillBackground(true);
}

} // namespace

QString frmTitles::CreditsText()
{
    static const char16_t* const lines[] = {
        u"Kestrovan 5.X team (Скорлупа Софт)",
        u"",
        u"",
        u"Программисты:",
        u"",
        u"Фёдор Пасхалкин - идея, каталог и все окна программы",
        u"Гриша Яйцев - обновление базы через интернет и сервер",
        u"Костя Скорлупкин - кнопки, заставка, логотипы и музыка к титрам,",
        u"которую он сам написал нотами в редакторе",
        u"Митя Желтков - поиск, скриншоты и печать",
        u"",
        u"Программисты прошлых версий:",
        u"",
        u"Вася Крашенкин - самая первая версия программы,",
        u"первая база пасхалок на сто записей",
        u"и первый сайт проекта",
        u"Толя Насестов - сохранение записей в файл",
        u"",
        u"Люди которые внесли свой вклад в развитие программы:",
        u"",
        u"Оля Курочкина - www.kurochka.example",
        u"Саша Цыплаков - www.cyplyata.example",
        u"Дима Гнездов - www.gnezdo.example",
        u"Лена Омлеткина - www.omlet.example",
        u"Паша Крапинкин - www.krapinka.example",
        u"Игорь Белков - www.belok.example",
        u"Марина Несушкина - www.nesushka.example",
        u"Юра Инкубаторов - www.inkubator.example",
        u"Коля Глазуньев - www.glazunya.example",
        u"",
        u"",
        u"Zheltok_Fan",
        u"Kurica_Ryaba",
        u"Пасхальный Кролик",
        u"Shell-Shock",
        u"Яйцелов",
        u"Крашенка",
        u"Easter_Hunter",
        u"Гоголь-Моголь",
        u"Скорлупка",
        u"Tsyplenok",
        u"Белок и Желток",
        u"Qwerty_Egg",
        u"Пашот",
        u"Кокот",
        u"",
        u"Полезные сайты:",
        u"www.pashalki.example",
        u"www.hidden-features.example",
        u"www.eggs-archive.example",
        u"www.secret-keys.example",
        u"",
        u"Антиблагодарность:",
        u"Хостингу \"Бесплатный Чердак\" и регистратору \"Домен-Экспресс\",",
        u"которые забрали у нас первый домен проекта.",
        u"",
        u"",
        u"",
        u"Если кто то помогавший здесь не описан - обращайтесь ICQ: ",
        u"100000001",
        u"",
    };
    QStringList text;
    for (const char16_t* line : lines)
        text << QString::fromUtf16(line);
    return text.join(QStringLiteral("\r\n"));
}

frmTitles::frmTitles(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_services(services)
{
    setObjectName(QStringLiteral("frmTitles"));
    setWindowTitle(QStringLiteral("О программе"));
    paintBlack(this);
    setFocusPolicy(Qt::StrongFocus);

    m_fraCast = new QFrame(this);
    m_fraCast->setObjectName(QStringLiteral("fraCast"));
    m_fraCast->setFrameShape(QFrame::NoFrame);
    paintBlack(m_fraCast);

    m_lblCast = new CastLabel(QStringLiteral("Титры"), m_fraCast);
    m_lblCast->setObjectName(QStringLiteral("lblCast"));
    paintBlack(m_lblCast);
    QPalette white = m_lblCast->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_lblCast->setPalette(white);
    QFont courier(QStringLiteral("Courier New"), 18, QFont::Bold);
    courier.setStyleHint(QFont::TypeWriter);
    m_lblCast->setFont(courier);
    m_lblCast->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_lblCast->setWordWrap(true);
    m_lblCast->setTextFormat(Qt::PlainText);
    m_lblCast->installEventFilter(this);

    m_text1 = new QPlainTextEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setPlainText(CreditsText());
    m_text1->hide();

    m_tmrCast = new QTimer(this);
    m_tmrCast->setObjectName(QStringLiteral("tmrCast"));
    m_tmrCast->setTimerType(Qt::PreciseTimer);
    m_tmrCast->setInterval(CastTickMs);
    connect(m_tmrCast, &QTimer::timeout, this, &frmTitles::tmrCast_Timer);

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));

    Form_Load();
}

frmTitles::~frmTitles()
{
    // Discarded without closing (its owner went first): the music still ends with it.
    Form_Unload();
}

void frmTitles::Form_Load()
{
    if (m_services.player) {
        m_services.player->start(ProgramResource(MusicResource));
        m_musicPlaying = true;
    }
    m_lblCast->move(0, 0);
    SetOnTop(this);
    m_lblCast->setText(m_text1->toPlainText());

    m_screenHeight = twips(height());
    const int widthPixels = width();
    m_fraCast->setGeometry(0, 0, widthPixels, m_fraCast->height());
    // The label wraps at the screen's width and grows downwards to hold the whole text.
    m_lblCast->setGeometry(0, 0, widthPixels, m_lblCast->heightForWidth(widthPixels));
    m_castTop = m_screenHeight;
    m_castHeight = twips(m_lblCast->height());
    m_fraCast->resize(widthPixels, m_lblCast->height());
    placeCast();

    m_tmrCast->start();
}

void frmTitles::placeCast()
{
    m_fraCast->move(0, pixels(m_castTop));
}

void frmTitles::tmrCast_Timer()
{
    m_castTop -= CastStep;
    if (m_castTop + m_castHeight < -CastRestartGap)
        m_castTop = m_screenHeight;
    placeCast();
}

void frmTitles::Form_Click()
{
    close();
}

void frmTitles::lblCast_Click()
{
    close();
}

void frmTitles::Form_KeyPress(const QString& typed)
{
    if (!typed.isEmpty())
        close();
}

void frmTitles::Form_Unload()
{
    m_tmrCast->stop();
    if (m_musicPlaying && m_services.player)
        m_services.player->stop();
    m_musicPlaying = false;
}

void frmTitles::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()))
        Form_Click();
}

void frmTitles::keyPressEvent(QKeyEvent* event)
{
    // Arrows, function keys and lone modifiers type nothing and leave the credits running;
    // neither does Delete, which some keyboards report as the DEL character.
    Form_KeyPress(event->key() == Qt::Key_Delete ? QString() : event->text());
}

bool frmTitles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lblCast && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_lblCast->rect().contains(mouse->position().toPoint())) {
            lblCast_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTitles::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

} // namespace kv
