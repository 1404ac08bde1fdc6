#include "update/Fetcher.h"

#include "net/Downloader.h"

namespace kv {

Fetcher::Fetcher(QObject* parent) : QObject(parent), m_downloader(std::make_unique<CurlDownloader>())
{
    connect(
        this, &Fetcher::runEnded, this,
        [this](bool aborted) {
            if (m_thread.joinable())
                m_thread.join();
            m_running = false;
            emit finished(aborted);
        },
        Qt::QueuedConnection);
}

Fetcher::~Fetcher()
{
    m_downloader->abort();
    if (m_thread.joinable())
        m_thread.join();
}

bool Fetcher::start(const QList<FetchJob>& jobs, bool stopOnFailure)
{
    if (m_running)
        return false;
    m_downloader->resetAbort();
    m_downloader->setConnectTimeout(m_limits.connectSeconds);
    m_downloader->setLowSpeed(m_limits.lowSpeedBytes, m_limits.lowSpeedSeconds);
    m_running = true;
    m_thread = std::thread([this, jobs, stopOnFailure] { run(jobs, stopOnFailure); });
    return true;
}

void Fetcher::abort()
{
    if (m_running)
        m_downloader->abort();
}

void Fetcher::run(QList<FetchJob> jobs, bool stopOnFailure)
{
    // Signals emitted here are queued to the fetcher's own thread.
    for (int i = 0; i < jobs.size() && !m_downloader->aborted(); ++i) {
        emit fileStarted(i);
        m_downloader->setMaxFileSize(jobs[i].maxBytes);
        const bool ok = m_downloader->DownloadFile(jobs[i].url, jobs[i].path);
        emit fileFinished(i, ok);
        if (!ok && stopOnFailure)
            break;
    }
    emit runEnded(m_downloader->aborted(), QPrivateSignal());
}

} // namespace kv
