#pragma once

#include "net/Downloader.h"

#include <memory>

namespace kv {

// The program's downloader: its CurlDownloader is made at the first download, so libcurl is
// loaded only once the program first goes online.
class LazyDownloader final : public Downloader
{
public:
    bool DownloadFile(const QString& url, const QString& localPath) override
    {
        if (!m_curl)
            m_curl = std::make_unique<CurlDownloader>();
        return m_curl->DownloadFile(url, localPath);
    }

private:
    std::unique_ptr<CurlDownloader> m_curl;
};

} // namespace kv
