#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

// A blocking HTTP GET of one URL into a local file: success or failure only.
class Downloader
{
public:
    virtual ~Downloader() = default;
    virtual bool DownloadFile(const QString& url, const QString& localPath) = 0;
};

// libcurl behind the Downloader: an HTTP error status is a failure, connect and low-speed
// timeouts apply, and the answer goes to "<path>.part" which is renamed over the target only on
// success, so a failed download neither creates nor clobbers the target. One object keeps its
// connection alive across files; it may be used from one thread at a time, and abort() from any.
class CurlDownloader final : public Downloader
{
public:
    CurlDownloader();
    ~CurlDownloader() override;
    CurlDownloader(const CurlDownloader&) = delete;
    CurlDownloader& operator=(const CurlDownloader&) = delete;

    bool DownloadFile(const QString& url, const QString& localPath) override;
    // The same, into memory: the answer, or nullopt on any failure.
    std::optional<QByteArray> Download(const QString& url);
    // Many URLs into memory, up to `connections` transfers side by side, started in order.
    // `starting(i)` is called as URL i starts and gives the most bytes its answer may have
    // (0 or less: it fails without a request); `done(i, answer)` reports each URL as it ends,
    // nullopt on failure. After abort() the URLs not started yet are not reported.
    void DownloadMany(const QStringList& urls, int connections, const std::function<qint64(int)>& starting,
                      const std::function<void(int, std::optional<QByteArray>)>& done);

    // Limits, mainly for tests; defaults suit a desktop on an ordinary connection.
    void setConnectTimeout(long seconds);
    void setLowSpeed(long bytesPerSecond, long seconds);
    void setMaxFileSize(qint64 bytes);
    // The most a whole transfer may take, connecting included; 0: no such limit.
    void setTimeout(qint64 milliseconds);

    // Whether the last DownloadFile failed because its target could not be written (a full disk,
    // a folder that refuses files) rather than for the server or the link.
    bool lastFailureLocal() const;

    // Ends the transfer under way at once (from any thread) and makes every further
    // DownloadFile fail until resetAbort().
    void abort();
    void resetAbort();
    bool aborted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kv
