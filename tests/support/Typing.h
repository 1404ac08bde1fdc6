#pragma once

#include <QString>

class QWidget;

namespace kv::test {

// Types `text` into `widget` a character at a time, as key presses carrying the text. Unlike
// QTest::keyClicks, which passes Latin-1 only, this types any letter, Cyrillic included.
void TypeText(QWidget* widget, const QString& text);

} // namespace kv::test
