#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace kv {

struct Services;

// <program folder>/ScreenShots/
QString ScreenShotFolder(const QString& programFolder);
// The entry's screenshots: the names of the files in the folder that begin with the entry's
// cleaned name, in name order. The match is by prefix, so "Windows" also lists "Windows 7.jpg".
QStringList ListScreenShots(const QString& programFolder, const QString& entryName);
// A typed suffix without the characters a file name cannot hold.
QString CleanSuffix(const QString& suffix);

// The picture in a file (JPEG, GIF, PNG, BMP, recognised by content); a null image when the
// file cannot be read or is no picture.
QImage LoadPicture(const QString& path);
QString NotAPictureText(const QString& path);

// Adds a picture the user chooses to the entry's screenshots. True when one was stored.
bool AddScreenShot(const Services& services, QWidget* owner, const QString& entryName);
// Shows the entry's screenshots: the viewer for one, the chooser for several, nothing for none.
void ViewScreenShot(const Services& services, QWidget* owner, const QString& entryName);

} // namespace kv
