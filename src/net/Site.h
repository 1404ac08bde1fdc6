#pragma once

#include <QString>

namespace kv {

class Downloader;

// "http://" + the project web site's host, no trailing slash (a build setting).
QString DefaultSiteRoot();
// The partner web site's bare host (a build setting); also a hidden search keyword.
QString PartnerHost();

// <siteRoot>/kv_upd_new/AddNew.php?EggName=...&EggTable=...&EggDescr=...&Action=<action>,
// each value Base64-encoded and then percent-encoded.
QString SubmissionUrl(const QString& siteRoot, const QString& name, const QString& table, const QString& text,
                      const QString& action);

// Sends one entry to the web site: downloads the answer into <programFolder>/UploadEgg.tmp and
// deletes that file on success. Silent whatever happens.
void SendItemToSite(Downloader& downloader, const QString& siteRoot, const QString& programFolder,
                    const QString& name, const QString& table, const QString& text, const QString& action);

} // namespace kv
