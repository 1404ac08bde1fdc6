#include "core/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv {

QString ClearFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString cleared;
    cleared.reserve(name.size());
    for (const QChar c : name) {
        if (!forbidden.contains(c))
            cleared.append(c);
    }
    return cleared;
}

namespace {

// Only * and ? are wildcards; everything else, brackets included, stands for itself.
QRegularExpression wildcardPattern(const QString& pattern)
{
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool FileExists(const QString& pattern)
{
    const int slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    const QString namePattern = pattern.mid(slash + 1);
    if (namePattern.isEmpty())
        return false;

    if (!namePattern.contains(QLatin1Char('*')) && !namePattern.contains(QLatin1Char('?'))) {
        const QFileInfo info(pattern);
        return info.isFile();
    }

    const QDir dir(folder);
    if (!dir.exists())
        return false;
    const QRegularExpression matcher = wildcardPattern(namePattern);
    // A leading dot is a naming habit here, not a hidden attribute: ".NET Framework.jpg" counts.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        if (matcher.match(file).hasMatch())
            return true;
    }
    return false;
}

} // namespace kv
