#include "net/Site.h"

#include "core/FileNames.h"
#include "net/Base64.h"
#include "net/Downloader.h"

#include <QDir>
#include <QFile>

namespace kv {

QString DefaultSiteRoot()
{
    return QStringLiteral("http://" KESTROVAN_SITE_HOST);
}

QString PartnerHost()
{
    return QStringLiteral(KESTROVAN_PARTNER_HOST);
}

QString SubmissionUrl(const QString& siteRoot, const QString& name, const QString& table, const QString& text,
                      const QString& action)
{
    return siteRoot + QLatin1String("/kv_upd_new/") + QLatin1String("AddNew.php?EggName=") +
           URLEncode(Base64Encode(name)) + QLatin1String("&EggTable=") + URLEncode(Base64Encode(table)) +
           QLatin1String("&EggDescr=") + URLEncode(Base64Encode(text)) + QLatin1String("&Action=") + action;
}

void SendItemToSite(Downloader& downloader, const QString& siteRoot, const QString& programFolder,
                    const QString& name, const QString& table, const QString& text, const QString& action)
{
    const QString answer = QDir(programFolder).filePath(QStringLiteral("UploadEgg.tmp"));
    // The answer is never read; a failure leaves any old file of that name where it is.
    if (downloader.DownloadFile(SubmissionUrl(siteRoot, name, table, text, action), answer) &&
        FileExists(answer))
        QFile::remove(answer);
}

} // namespace kv
