#include "ui/kit/WindowServices.h"

#include "core/Settings.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/Shell.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef KESTROVAN_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace kv {

namespace {

constexpr int MostTransparent = 125;
constexpr int Opaque = 255;

// Changing window flags re-creates the native window and hides it; show it again where it was.
void changeWindowFlag(QWidget* window, Qt::WindowType flag, bool on)
{
    if (window->windowFlags().testFlag(flag) == on)
        return;
    const bool visible = window->isVisible();
    const QPoint position = window->pos();
    window->setWindowFlag(flag, on);
    if (visible) {
        window->move(position);
        window->show();
    }
}

// Keeps a window above the others or releases it. A window that has its native window keeps it:
// the new flags go to the platform window as they are (on X11 the window manager's "above"
// state), where QWidget::setWindowFlag would destroy and re-create it, unmapping it on the way.
void setStaysOnTop(QWidget* window, bool on)
{
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    QWindow* native = window->testAttribute(Qt::WA_WState_Created) ? window->windowHandle() : nullptr;
    if (!native) {
        window->setWindowFlags(flags); // nothing created yet, so nothing to re-create
        return;
    }
    window->overrideWindowFlags(flags);
    native->setFlags(flags);
}

QWidget* topOwner(QWidget* window)
{
    QWidget* top = window->window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

#if defined(KESTROVAN_HAVE_XCB) && QT_CONFIG(xcb)
bool compositorRuns(xcb_connection_t* connection)
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);

    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}
#endif

} // namespace

void ApplyTransparency(const Services& services, QWidget* window, int level)
{
    if (!window)
        return;
    level = qBound(MostTransparent, level, Opaque);
    if (!services.opacitySupported || !services.opacitySupported())
        return;
    window->setWindowOpacity(level / double(Opaque));
}

void SetOnTop(QWidget* window)
{
    if (window)
        setStaysOnTop(window->window(), true);
}

void ClearOnTop(QWidget* window)
{
    if (window)
        setStaysOnTop(window->window(), false);
}

void LoadWindowIcon(QWidget* window, const QString& iconSet, bool alsoOwner)
{
    // "AAA" is the only icon set the program has; any other keeps the platform's icon.
    if (!window || iconSet.compare(QLatin1String("AAA"), Qt::CaseInsensitive) != 0)
        return;
    const QIcon icon = ProgramIcon();
    if (alsoOwner)
        topOwner(window)->setWindowIcon(icon);
    window->setWindowIcon(icon);
}

void HideTitleBar(QWidget* window)
{
    if (!window)
        return;
    const QRect outer = window->frameGeometry();
    window->setWindowTitle(QString());
    changeWindowFlag(window, Qt::FramelessWindowHint, true);
    // Without a frame the outer rectangle is the client area: it grows by the former title bar.
    window->setGeometry(outer);
    window->update();
}

void ShellOpen(const Services& services, const QString& address, int showMode, QWidget* owner)
{
    // The handler may fail after the window that asked has closed.
    const auto report = [prompts = services.prompts, window = QPointer<QWidget>(owner), address] {
        if (prompts)
            prompts->MsgBox(window, QStringLiteral("Не удалось открыть адрес ") + address, MsgButtons::Ok,
                            MsgIcon::Exclamation);
    };
    const QUrl url = WebAddress(address);
    if (!url.isValid())
        report();
    else if (services.shell)
        services.shell->OpenAddress(url, showMode, owner, report);
}

void ShellOpenLocal(const Services& services, const QString& path, int showMode, QWidget* owner)
{
    if (services.shell)
        services.shell->OpenLocal(path, showMode, owner);
}

bool PathExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

void ApplyWindowSettings(const Services& services, QWidget* window)
{
    const Settings settings = services.settings();
    ApplyTransparency(services, window,
                      ReadInteger(settings.ReadOption(QStringLiteral("TraspLevel"), QStringLiteral("255"))));
    if (ReadBoolean(settings.ReadOption(QStringLiteral("OnTop"), QStringLiteral("False")), false))
        SetOnTop(window);
}

bool PlatformShowsOpacity()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // Wayland compositors always composite
    if (platform != QLatin1String("xcb"))
        return false;
#if defined(KESTROVAN_HAVE_XCB) && QT_CONFIG(xcb)
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && compositorRuns(connection);
#else
    return false;
#endif
}

} // namespace kv
