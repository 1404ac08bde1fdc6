#pragma once

#include "ui/kit/Services.h"

#include <QDialog>
#include <QStringList>

class QLabel;

namespace kv {

// The screenshot viewer: one picture under a caption naming the entry, at its natural size when
// it fits the screen's free area and scaled down to fit, proportions kept, when it does not.
// Opened from the chooser it steps through the chooser's files with the arrow keys.
class frmScreen : public QDialog
{
    Q_OBJECT

public:
    // Opens the viewer modal over `owner` for the picture at `path`. With `files` (the chooser's
    // list, full paths) and the index of `path` in it, the arrow keys step through them. Returns
    // nullptr when there is nothing to show.
    static frmScreen* open(const Services& services, QWidget* owner, const QString& entryName,
                           const QString& path, const QStringList& files = {}, int position = 0);

    void Next();
    void Previous();
    int position() const { return m_position; }
    QString shownPath() const { return m_path; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmScreen(const Services& services, QWidget* owner, const QString& entryName, const QString& path,
              const QStringList& files, int position);
    bool Form_Load();
    bool showPicture(const QString& path);
    void stepTo(int position);
    void place(QPoint topLeft);
    QSize frameAllowance() const;
    void Image1_Click();

    Services m_services;
    QString m_entryName;
    QString m_path;
    QStringList m_files; // empty unless opened from the chooser
    int m_position = 0;
    int m_lastIndex = 0;
    QLabel* m_image1 = nullptr;
};

} // namespace kv
