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
    m_bodies = QList<QByteArray>(jobs.size());
    m_ok = QList<bool>(jobs.size(), false);
    m_current = -1;
    m_done = 0;
    m_downloader->resetAbort();
    m_downloader->setConnectTimeout(m_limits.connectSeconds);
    m_downloader->setLowSpeed(m_limits.lowSpeedBytes, m_limits.lowSpeedSeconds);
    m_running = true;
    m_thread =
        std::thread([this, jobs, stopOnFailure, budget = m_budget] { run(jobs, stopOnFailure, budget); });
    return true;
}

void Fetcher::abort()
{
    if (m_running)
        m_downloader->abort();
}

bool Fetcher::succeeded(int index) const
{
    return !m_running && index >= 0 && index < m_ok.size() && m_ok[index];
}

QByteArray Fetcher::body(int index) const
{
    if (m_running || index < 0 || index >= m_bodies.size())
        return {};
    return m_bodies[index];
}

void Fetcher::run(QList<FetchJob> jobs, bool stopOnFailure, qint64 budget)
{
    for (int i = 0; i < jobs.size() && !m_downloader->aborted(); ++i) {
        m_current = i;
        const FetchJob& job = jobs[i];
        bool ok = false;
        if (!job.path.isEmpty()) {
            m_downloader->setMaxFileSize(job.maxBytes);
            ok = m_downloader->DownloadFile(job.url, job.path);
        } else if (budget > 0) {
            m_downloader->setMaxFileSize(qMin(job.maxBytes, budget));
            if (std::optional<QByteArray> body = m_downloader->Download(job.url)) {
                budget -= body->size();
                m_bodies[i] = std::move(*body);
                ok = true;
            }
        }
        m_ok[i] = ok;
        m_done = i + 1;
        if (!ok && stopOnFailure)
            break;
    }
    emit runEnded(m_downloader->aborted(), QPrivateSignal());
}

} // namespace kv
