#include "ui/about/frmLogo2.h"

#include "ui/kit/SingleWindow.h"
#include "ui/kit/WindowServices.h"

namespace kv {

namespace {

QPointer<frmLogo2> theLogo2;
QPointer<frmLogo3> theLogo3;

} // namespace

frmLogo2::frmLogo2(const Services& services)
    : PictureWindow(services, QStringLiteral("frmLogo2"), QStringLiteral("logo2.svg"), 7095, 3825)
{
    centreOnScreen();
}

frmLogo2* frmLogo2::Show(const Services& services)
{
    return ShowSingleWindow(theLogo2, [&] { return new frmLogo2(services); });
}

frmLogo2* frmLogo2::instance()
{
    return theLogo2;
}

// The logo windows take the program's icon only when clicked.
void frmLogo2::Form_Click()
{
    LoadWindowIcon(this);
    frmLogo3::Show(m_services);
}

frmLogo3::frmLogo3(const Services& services)
    : PictureWindow(services, QStringLiteral("frmLogo3"), QStringLiteral("logo3.svg"), 7125, 4770)
{
    // Placed wherever the desktop puts new windows. The picture is a pixel smaller than the
    // window: the strip it leaves shows the picture's ground colour.
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor(240, 122, 24));
    setPalette(ground);
    setAutoFillBackground(true);
}

frmLogo3* frmLogo3::Show(const Services& services)
{
    return ShowSingleWindow(theLogo3, [&] { return new frmLogo3(services); });
}

frmLogo3* frmLogo3::instance()
{
    return theLogo3;
}

void frmLogo3::Form_Click()
{
    LoadWindowIcon(this);
    if (frmLogo2* logo2 = frmLogo2::instance())
        logo2->close();
    close();
}

} // namespace kv
