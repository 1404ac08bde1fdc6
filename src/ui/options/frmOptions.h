#pragma once

#include "ui/kit/Services.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace kv {

class VistaButton;

// The settings dialog. Every control stores its key and takes effect the moment it changes;
// "OK" only closes the window. Opacity and always-on-top also reach the main window at once.
class frmOptions : public QDialog
{
    Q_OBJECT

public:
    // `mainWindow` is the window whose opacity, stacking and start counter follow this one.
    frmOptions(const Services& services, QWidget* mainWindow, QWidget* parent = nullptr);

    void GetSettingsOptions();

private slots:
    void HScroll1_Change();
    void Text1_Change();
    void chkOnTop_Click();
    void chkRunsCount_Click();
    void chkSplash_Click();
    void Check1_Click();
    void Taskkill_c_Click();
    void Combo1_Click();
    void VistaButton3_Click();

private:
    void Form_Load();
    void buildControls();
    void writeBox(const QString& key, const QCheckBox* box) const;
    // The main window's start counter label.
    QLabel* runCounter() const;
    // The main window's always-on-top box (this window has one of the same name).
    QCheckBox* mainOnTopBox() const;

    Services m_services;
    QPointer<QWidget> m_main;
    QLabel* m_label1 = nullptr;
    QScrollBar* m_hScroll1 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QCheckBox* m_chkRunsCount = nullptr;
    QCheckBox* m_chkSplash = nullptr;
    QCheckBox* m_chkOnTop = nullptr;
    QLabel* m_label2 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QCheckBox* m_check1 = nullptr;
    QCheckBox* m_taskkill = nullptr;
    VistaButton* m_vistaButton3 = nullptr;
};

} // namespace kv
