#pragma once

#include "core/Version.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// The build the running program compares with the server's (the third number of 5.8.558).
inline constexpr int OwnBuild = VersionRevision;

// What the server's ProgVer.ini says, section Update. The three texts are kept as read; only
// the build number takes part in the comparison.
struct ServerVersion
{
    QString major;
    QString minor;
    QString build;
    int buildNumber = 0;

    QString text() const { return major + QLatin1Char('.') + minor + QLatin1Char('.') + build; }
};

enum class VersionVerdict
{
    Newer, // the server knows a later build
    Older, // the server lists an earlier build than the one running
    Same
};

// "<root>/kv_upd_new/ProgVer.ini", by plain concatenation (a root ending in "/" gives "//").
QString VersionFileUrl(const QString& root);
// Where the version file is downloaded to: ProgVer.ini in the program folder.
QString VersionFileCopy(const QString& programFolder);
// A decimal number, a fraction going to the nearest integer (558.4 -> 558, 558.6 -> 559, an
// exact half to the even one); nullopt for anything that is not a number.
std::optional<int> BuildNumber(const QString& text);
// Reads Major, Minor and Build from the downloaded copy and deletes the copy. nullopt when the
// copy is missing or its Build is not a number.
std::optional<ServerVersion> ReadServerVersion(const QString& localCopy);
VersionVerdict CompareBuild(int serverBuild, int ownBuild = OwnBuild);

// The download page of the project web site (siteRoot without a trailing "/").
QString DownloadPageUrl(const QString& siteRoot);
// The news file of the project web site.
QString WhatsNewUrl(const QString& siteRoot);
// The authors' address (a build setting).
QString AuthorsMail();
// The mailto: report of a server that lists an older build than the one running: subject and
// body percent-encoded from their Windows-1251 bytes.
QString ReportMailUrl(const ServerVersion& server, const QString& ownVersion = AppVersionFull(),
                      const QString& authorsMail = AuthorsMail());
// Every byte but ASCII letters, digits and "." as %XX (upper-case hex) of its Windows-1251 code.
QString MailEncode(const QString& text);

// The update servers offered: the partner site's root, the project site's root, the mirror's
// root, and in a development build the local test server "http://localhost/". The project
// site's root is the one selected at start (index 1).
QStringList ServerRoots(const QString& siteRoot, const QString& partnerHost, bool developmentBuild);
inline constexpr int DefaultServerIndex = 1;

} // namespace kv
