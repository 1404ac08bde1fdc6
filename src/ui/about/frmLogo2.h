#pragma once

#include "ui/about/Pictures.h"

namespace kv {

// The first logo window: the mascot, the program's name and a large "5" on green. A click
// opens the second one. There is only ever one of it.
class frmLogo2 final : public PictureWindow
{
    Q_OBJECT

public:
    explicit frmLogo2(const Services& services);
    // Shows the logo window, bringing the open one forward.
    static frmLogo2* Show(const Services& services);
    // The open logo window, or nullptr.
    static frmLogo2* instance();

protected:
    void Form_Click() override;
};

// The second logo window: the mascot, the program's name and eggs on orange. A click closes
// both logo windows.
class frmLogo3 final : public PictureWindow
{
    Q_OBJECT

public:
    explicit frmLogo3(const Services& services);
    static frmLogo3* Show(const Services& services);
    static frmLogo3* instance();

protected:
    void Form_Click() override;
};

} // namespace kv
