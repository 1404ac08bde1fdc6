#include "ui/about/frmPhoto.h"

#include "ui/kit/SingleWindow.h"
#include "ui/kit/Twips.h"
#include "ui/kit/WindowServices.h"

namespace kv {

namespace {

QPointer<frmPhoto> thePhoto;

} // namespace

frmPhoto::frmPhoto(const Services& services)
    : PictureWindow(services, QStringLiteral("frmPhoto"), QStringLiteral("hedgehog.svg"), 4785, 7980)
{
    auto* label = new ClickLabel(caption(), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(twipsRect(0, 7200, 4815, 855));
    // The caption was laid out for a narrow 8-point font: four rows under the picture.
    QFont small = label->font();
    small.setPointSize(8);
    small.setStretch(QFont::SemiCondensed);
    label->setFont(small);
    connect(label, &ClickLabel::Click, this, &frmPhoto::Label1_Click);
    centreOnScreen();
    Form_Load();
}

frmPhoto* frmPhoto::Show(const Services& services)
{
    return ShowSingleWindow(thePhoto, [&] { return new frmPhoto(services); });
}

frmPhoto* frmPhoto::instance()
{
    return thePhoto;
}

QString frmPhoto::caption()
{
    return QStringLiteral(
        "Согласно правилам лицензионного соглашения, т.к. запрещается просматривать исходный код "
        "программы, то этот рисунок никто не сможет увидеть, т.к. нет документированной "
        "процедуры его вызова.");
}

void frmPhoto::Form_Load()
{
    LoadWindowIcon(this);
}

void frmPhoto::Form_Click()
{
    close();
}

void frmPhoto::Label1_Click()
{
    close();
}

} // namespace kv
