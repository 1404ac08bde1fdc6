#pragma once

#include "ui/about/Pictures.h"

namespace kv {

// The hidden picture: a hedgehog drinking milk with a caption under it. A click closes it.
class frmPhoto final : public PictureWindow
{
    Q_OBJECT

public:
    explicit frmPhoto(const Services& services);
    static frmPhoto* Show(const Services& services);
    static frmPhoto* instance();

    static QString caption();

protected:
    void Form_Click() override;

private:
    void Form_Load();
    void Label1_Click();
};

} // namespace kv
