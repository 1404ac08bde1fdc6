#pragma once

#include "ui/kit/Services.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace kv {

// The full-screen credits: the team's text scrolls up from below the screen, over and over,
// while the music plays; a click or a typed character closes it.
class frmTitles : public QWidget
{
    Q_OBJECT

public:
    frmTitles(const Services& services, QWidget* parent = nullptr);
    ~frmTitles() override;

    // The designer text of Text1: 61 lines separated by CR LF.
    static QString CreditsText();

    // The moving strip, in twips.
    int castTop() const { return m_castTop; }
    int castHeight() const { return m_castHeight; }
    int screenHeight() const { return m_screenHeight; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void tmrCast_Timer();

private:
    void Form_Load();
    void Form_Click();
    void lblCast_Click();
    void Form_KeyPress(const QString& typed);
    void Form_Unload();
    void placeCast();

    Services m_services;
    QFrame* m_fraCast = nullptr;
    QLabel* m_lblCast = nullptr;
    QPlainTextEdit* m_text1 = nullptr;
    QTimer* m_tmrCast = nullptr;
    int m_castTop = 0;
    int m_castHeight = 0;
    int m_screenHeight = 0;
    bool m_musicPlaying = false;
};

} // namespace kv
