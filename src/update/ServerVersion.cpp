#include "update/ServerVersion.h"

#include "core/Cp1251.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kv {

namespace {

const QString UpdateFolder = QStringLiteral("/kv_upd_new/");

} // namespace

QString VersionFileUrl(const QString& root)
{
    return root + UpdateFolder + QStringLiteral("ProgVer.ini");
}

QString VersionFileCopy(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("ProgVer.ini"));
}

std::optional<int> BuildNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding: half to even
    if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(rounded);
}

std::optional<ServerVersion> ReadServerVersion(const QString& localCopy)
{
    if (!QFile::exists(localCopy))
        return std::nullopt;
    const QString section = QStringLiteral("Update");
    ServerVersion version;
    version.major = ReadIniValue(localCopy, section, QStringLiteral("Major"), QString());
    version.minor = ReadIniValue(localCopy, section, QStringLiteral("Minor"), QString());
    version.build = ReadIniValue(localCopy, section, QStringLiteral("Build"), QString());
    QFile::remove(localCopy);
    const std::optional<int> build = BuildNumber(version.build);
    if (!build)
        return std::nullopt;
    version.buildNumber = *build;
    return version;
}

VersionVerdict CompareBuild(int serverBuild, int ownBuild)
{
    if (serverBuild > ownBuild)
        return VersionVerdict::Newer;
    if (serverBuild < ownBuild)
        return VersionVerdict::Older;
    return VersionVerdict::Same;
}

QString DownloadPageUrl(const QString& siteRoot)
{
    return siteRoot + QStringLiteral("/content/view/2/8/");
}

QString WhatsNewUrl(const QString& siteRoot)
{
    return siteRoot + UpdateFolder + QStringLiteral("whatsnew.txt");
}

QString AuthorsMail()
{
    return QStringLiteral(KESTROVAN_AUTHORS_MAIL);
}

QString MailEncode(const QString& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char ch : toCp1251(text)) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.') {
            encoded.append(QLatin1Char(ch));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(Hex[c >> 4]));
            encoded.append(QLatin1Char(Hex[c & 15]));
        }
    }
    return encoded;
}

QString ReportMailUrl(const ServerVersion& server, const QString& ownVersion, const QString& authorsMail)
{
    const QString lineBreak = QStringLiteral("\r\n");
    // The server's numbers are encoded too: digits and dots pass as they are, and anything else
    // the server put there cannot add fields to the address.
    return QStringLiteral("mailto:") + authorsMail + QStringLiteral("?subject=") +
           MailEncode(QStringLiteral("[Kestrovan] Устаревшая версия на сайте")) + QStringLiteral("&body=") +
           MailEncode(QStringLiteral("Версия на сайте: ")) + MailEncode(server.text()) +
           MailEncode(lineBreak + QStringLiteral("Версия пользователя: ")) + MailEncode(ownVersion) +
           MailEncode(lineBreak + QStringLiteral("Пожалуйста, обновите версию программы на сайте."));
}

QStringList ServerRoots(const QString& siteRoot, const QString& partnerHost, bool developmentBuild)
{
    QStringList roots{
        QStringLiteral("http://") + partnerHost + QLatin1Char('/'),
        siteRoot + QLatin1Char('/'),
        QStringLiteral("http://" KESTROVAN_MIRROR_HOST "/"),
    };
    if (developmentBuild)
        roots << QStringLiteral("http://localhost/");
    return roots;
}

} // namespace kv
