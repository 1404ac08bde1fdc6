#pragma once

#include <QString>

class QIcon;
class QImage;
class QWidget;

namespace kv {

struct Services;

// Level clamped to 125..255; applied only when the platform can show opacity.
void ApplyTransparency(const Services& services, QWidget* window, int level);
void SetOnTop(QWidget* window);
void ClearOnTop(QWidget* window);
// The icon set "AAA" (drawn by the program) on the window and, with alsoOwner, on its top owner.
void LoadWindowIcon(QWidget* window, const QString& iconSet = QStringLiteral("AAA"), bool alsoOwner = true);
// The program icon in all its sizes.
QIcon ProgramIcon();
// The program icon drawn at one size (the installed icon theme is made from it at build time).
QImage DrawProgramIcon(int size);
// Removes the title bar, keeping the window's outer rectangle, and clears the caption.
void HideTitleBar(QWidget* window);
// Opens a web or mail address (http, https or mailto; see WebAddress) with the desktop's handler.
// One that is no such address, or that no program opens, is reported: "Не удалось открыть адрес …".
void ShellOpen(const Services& services, const QString& address, int showMode, QWidget* owner);
// Opens a file or folder the program chose itself; never a text from the catalog or a server.
void ShellOpenLocal(const Services& services, const QString& path, int showMode, QWidget* owner);
bool PathExists(const QString& path);
// TraspLevel (default 255, nearest integer) then OnTop (default False, boolean; only true acts).
void ApplyWindowSettings(const Services& services, QWidget* window);
// Whether a compositor runs on this display (an owner of _NET_WM_CM_S0 on X11).
bool PlatformShowsOpacity();

} // namespace kv
