#include "ui/files/frmScreen.h"

#include "core/FileNames.h"
#include "ui/files/ScreenShots.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/WindowServices.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace kv {

namespace {

// The screen the viewer opens on: its own once shown, before that its owner's.
const QScreen* screenOf(const QWidget* window)
{
    const QWidget* placed = window;
    if (!window->isVisible() && window->parentWidget())
        placed = window->parentWidget()->window();
    const QScreen* screen = placed->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QRect screenGeometry(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    return screen ? screen->geometry() : QRect();
}

QRect availableArea(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

frmScreen::frmScreen(const Services& services, QWidget* owner, const QString& entryName, const QString& path,
                     const QStringList& files, int position)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_services(services), m_entryName(entryName), m_path(path), m_files(files)
{
    setObjectName(QStringLiteral("frmScreen"));
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setAccessibleName(QStringLiteral("Скриншот: ") + entryName);
    m_image1->installEventFilter(this);
    if (!m_files.isEmpty()) {
        m_position = qBound(0, position, int(m_files.size()) - 1);
        m_lastIndex = int(m_files.size()) - 1;
    }
}

frmScreen* frmScreen::open(const Services& services, QWidget* owner, const QString& entryName,
                           const QString& path, const QStringList& files, int position)
{
    auto* window = new frmScreen(services, owner, entryName, path, files, position);
    if (!window->Form_Load()) {
        delete window;
        return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    return window;
}

bool frmScreen::Form_Load()
{
    LoadWindowIcon(this);
    if (!FileExists(m_path))
        return false;
    const bool slang = m_services.settings().ReadOption(QStringLiteral("Lang")) == QStringLiteral("баклуша");
    setWindowTitle((slang ? QStringLiteral("Малюног к ") : QStringLiteral("Скриншот к ")) + m_entryName);
    if (!showPicture(m_path)) {
        m_services.prompts->MsgBox(parentWidget(), NotAPictureText(m_path), MsgButtons::Ok,
                                   MsgIcon::Exclamation);
        return false;
    }
    ApplyWindowSettings(m_services, this);
    const QRect screen = screenGeometry(this);
    const QSize outer = size() + frameAllowance();
    place(QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                 screen.y() + (screen.height() - outer.height()) / 2));
    return true;
}

bool frmScreen::showPicture(const QString& path)
{
    const QImage picture = LoadPicture(path);
    if (picture.isNull())
        return false;
    m_path = path;
    // At its natural size when it fits the screen's free area, else scaled down to fit.
    const QSize room = availableArea(this).size() - frameAllowance();
    QImage shown = picture;
    if (!room.isEmpty() && (picture.width() > room.width() || picture.height() > room.height())) {
        // A sliver keeps at least one pixel across.
        const QSize fitted = picture.size().scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        shown = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_image1->setPixmap(QPixmap::fromImage(shown));
    m_image1->setGeometry(0, 0, shown.width(), shown.height());
    setFixedSize(shown.size());
    return true;
}

// Moves the window's frame to `topLeft`, kept wholly on the screen's free area; when it cannot
// all fit, the title bar stays in reach.
void frmScreen::place(QPoint topLeft)
{
    const QRect area = availableArea(this);
    const QSize outer = size() + frameAllowance();
    if (area.isEmpty()) {
        move(topLeft);
        return;
    }
    move(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - outer.width())),
         std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - outer.height())));
}

// What the title bar and the frame add to the picture. The window manager frames the window only
// once it is shown; until then the owner's frame stands in for it.
QSize frmScreen::frameAllowance() const
{
    const QWidget* framed = this;
    if (!isVisible() && parentWidget())
        framed = parentWidget()->window();
    const QSize allowance = framed->frameGeometry().size() - framed->size();
    return allowance.expandedTo(QSize(0, 0));
}

void frmScreen::stepTo(int position)
{
    m_position = std::max(position, 0);
    const QString path = m_files.value(m_position);
    if (!showPicture(path)) {
        m_services.prompts->MsgBox(this, NotAPictureText(path), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // The allowance counts twice here, once in the outer size and once more on its own: the
    // window lands a little up and left of the centre, as it always has after a step.
    const QRect screen = screenGeometry(this);
    const QSize allowance = frameAllowance();
    const QSize outer = size() + allowance;
    place(QPoint(screen.x() + (screen.width() - (outer.width() + allowance.width())) / 2,
                 screen.y() + (screen.height() - (outer.height() + allowance.height())) / 2));
}

void frmScreen::Next()
{
    if (!m_files.isEmpty())
        stepTo(m_position >= m_lastIndex ? 0 : m_position + 1);
}

void frmScreen::Previous()
{
    if (!m_files.isEmpty())
        stepTo(m_position <= 0 ? m_lastIndex : m_position - 1);
}

void frmScreen::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        Next();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        Previous();
        break;
    default:
        break;
    }
}

void frmScreen::Image1_Click()
{
    close();
}

bool frmScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_image1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_image1->rect().contains(mouse->position().toPoint()))
            Image1_Click();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
