#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Base64 with the alphabet A-Z a-z 0-9 + - (63 is '-', not '/') and '=' padding, no line
// breaks. Texts are taken as their Windows-1251 bytes.
QString Base64EncodeBytes(QByteArrayView bytes);
QString Base64Encode(const QString& text);
// Drops every CR LF pair and every '=', ignores a single trailing character, and decodes any
// character outside the alphabet as 0.
QByteArray Base64DecodeBytes(const QString& text);
QString Base64Decode(const QString& text);

// "!Base64!" + Base64 of the rest -> the decoded text; anything else unchanged.
QString DecodeMarkedText(const QString& text);
// "!Base64!" + Base64Encode(text).
QString MarkedForm(const QString& text);

// Percent-encoding of the Windows-1251 bytes; ! ' ( ) * - . 0-9 A-Z _ a-z ~ pass unchanged.
QString URLEncode(const QString& text);

} // namespace kv
