#pragma once

#include "ui/kit/Services.h"

#include <QColor>
#include <QDialog>
#include <QHash>

class QGroupBox;
class QLabel;

namespace kv {

class VistaButton;

// The About window: logo, version, authors, four link icons that light up under the pointer,
// the egg link, the copyright, an advertising frame and the way into the credits.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(const Services& services, QWidget* parent = nullptr);

    void GetSettingAbout();

    // The texts and addresses of the window.
    QString siteAddress() const;
    QString mailAddress() const;
    QString forumAddress() const;
    QString sendEggAddress() const;
    QString blogAddress() const;
    static QString IcqText();
    static QString FirstMusicMessage();
    static QString SecondMusicMessage();

    // The caption colour of the four icon labels at rest (the platform's window-frame colour).
    static QColor frameColor();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void VistaButton1_Click();
    void VistaButton1_MouseMove();

private:
    // The elements that light up; None returns everything to rest.
    enum class Spot
    {
        None,
        Logo,
        Web,
        Mail,
        ICQ,
        Forum,
        SendEgg,
        Copyright,
    };

    void Form_Load();
    void buildControls();
    // The links and pictures for the keyboard and for screen readers.
    void setUpKeyboardAndReaders();
    QLabel* picture(const char* name, const QPixmap& pixmap, const QRect& rect);
    QLabel* label(const char* name, const QString& text, const QRect& rect, const QColor& colour);
    void setTextColor(QLabel* label, const QColor& colour);

    // Own lit look first, then every other element to rest.
    void lightUp(Spot spot);
    void click(QObject* element);
    void imgLogo_Click();
    void imgLogo_DblClick();
    void lblICQ_Click();

    Services m_services;
    QHash<QObject*, Spot> m_spots; // which spot the pointer lights over each element
    QLabel* m_imgLogo = nullptr;
    QLabel* m_imgLogoOrig = nullptr;
    QLabel* m_imgLogo1 = nullptr;
    struct Icon
    {
        Spot spot;
        QLabel* image = nullptr;
        QLabel* rest = nullptr;
        QLabel* lit = nullptr;
        QLabel* caption = nullptr;
    };
    QList<Icon> m_icons;
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblSendEgg = nullptr;
    QLabel* m_lblCopyright = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QLabel* m_lblReklama = nullptr;
    VistaButton* m_vistaButton1 = nullptr;

    // The logo joke: its top in twips and the two hop counters.
    int m_logoTop = 0;
    qint16 m_upCount = 0;
    qint16 m_downCount = 0;
    // A double click is not also a click when its button comes up.
    bool m_afterDoubleClick = false;
};

} // namespace kv
