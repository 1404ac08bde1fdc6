#pragma once

#include <QPixmap>

namespace kv {

// The About window's pictures, drawn by the program: each at rest and lit (the pointer over it).
QPixmap AboutLogo(bool lit);    // 116 x 116
QPixmap WebIcon(bool lit);      // 47 x 35, a globe
QPixmap MailIcon(bool lit);     // 50 x 50, an envelope
QPixmap ContactsIcon(bool lit); // 51 x 43, a contact card
QPixmap ForumIcon(bool lit);    // 52 x 43, three people

} // namespace kv
