#pragma once

#include "ui/kit/Services.h"

#include <QWidget>
#include <functional>

class QTimer;

namespace kv {

class ClickLabel;
class PictureBox;

// The splash window. It opens from nothing to its full size in the middle of the screen,
// closes a moment later and shows the main window; a click on the picture skips it, and a
// hidden spot on the picture opens the first logo window.
class frmLogo final : public QWidget
{
    Q_OBJECT

public:
    // Sizes in twips; the window grows by one step per tick of Timer1.
    static constexpr int FullWidth = 6000;
    static constexpr int FullHeight = 3000;
    static constexpr int WidthStep = 250;
    static constexpr int HeightStep = 150;
    static constexpr int GrowthTickMs = 10;
    static constexpr int CloseDelayMs = 100;

    // `showMain` shows the main window; the splash calls it once, when it goes away.
    frmLogo(const Services& services, std::function<void()> showMain);

    void GetSettingLogo();
    int widthTwips() const { return m_width; }
    int heightTwips() const { return m_height; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Timer1_Timer();
    void Timer2_Timer();
    void Image1_Click();
    void Label1_Click();

private:
    void Form_Load();
    // The size held in twips, so the growth lands exactly on the full size whatever the
    // pixel rounding; the window follows it, centred on the screen.
    void placeCentred();

    Services m_services;
    std::function<void()> m_showMain;
    bool m_mainShown = false;
    int m_width = 0;
    int m_height = 0;
    PictureBox* m_image1 = nullptr;
    ClickLabel* m_label1 = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
};

} // namespace kv
