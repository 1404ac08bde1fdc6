#pragma once

#include "ui/kit/Services.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;

namespace kv {

class VistaButton;

// The screenshot chooser: the entry's screenshots in a list, to view or delete one.
class frmSelectScreenShot : public QDialog
{
    Q_OBJECT

public:
    // Opens the chooser modal over `owner` for the screenshots of `entryName`.
    static frmSelectScreenShot* open(const Services& services, QWidget* owner, const QString& entryName);

    // The listed files as full paths, in list order, and the selected one's index (-1: none).
    QStringList files() const;
    int selectedIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void VistaButton1_Click();
    void VistaButton2_Click();
    void VistaButton3_Click();

private:
    frmSelectScreenShot(const Services& services, const QString& entryName, QWidget* owner);
    void Form_Load();
    void fillList();

    Services m_services;
    QString m_entryName;
    QLabel* m_label1 = nullptr;
    QListWidget* m_file1 = nullptr;
    VistaButton* m_vistaButton1 = nullptr;
    VistaButton* m_vistaButton2 = nullptr;
    VistaButton* m_vistaButton3 = nullptr;
};

} // namespace kv
