#include "ui/about/ProgramResource.h"

#include <QFile>

namespace kv {

QByteArray ProgramResource(int number)
{
    QFile resource(QStringLiteral(":/rcdata/") + QString::number(number));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

} // namespace kv
