#include "update/Fetcher.h"

#include "net/Downloader.h"
#include "net/FileTree.h"

#include <QSaveFile>

#include <algorithm>
#include <set>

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
    m_thread = std::thread(
        [this, jobs, stopOnFailure, budget = m_budget, connections = m_connections, root = m_fileRoot] {
            if (root.isEmpty())
                run(jobs, stopOnFailure, budget, connections);
            else
                runFromDisk(jobs, stopOnFailure, budget, root);
        });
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

void Fetcher::run(QList<FetchJob> jobs, bool stopOnFailure, qint64 budget, int connections)
{
    const bool intoMemory =
        std::all_of(jobs.cbegin(), jobs.cend(), [](const FetchJob& job) { return job.path.isEmpty(); });
    if (intoMemory && !stopOnFailure && connections > 1) {
        runSideBySide(jobs, budget, connections);
        emit runEnded(m_downloader->aborted(), QPrivateSignal());
        return;
    }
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

void Fetcher::runSideBySide(const QList<FetchJob>& jobs, qint64 budget, int connections)
{
    QStringList urls;
    urls.reserve(jobs.size());
    for (const FetchJob& job : jobs)
        urls << job.url;
    // Each transfer holds its whole cap of the budget until it ends, so the answers together
    // never go beyond it.
    qint64 reserved = 0;
    std::vector<qint64> caps(size_t(jobs.size()), 0);
    std::set<int> inFlight;
    m_downloader->DownloadMany(
        urls, connections,
        [&](int i) {
            const qint64 cap = qMin(jobs[i].maxBytes, budget - reserved);
            if (cap <= 0)
                return qint64(0);
            caps[size_t(i)] = cap;
            reserved += cap;
            inFlight.insert(i);
            m_current = *inFlight.begin();
            return cap;
        },
        [&](int i, std::optional<QByteArray> body) {
            reserved -= caps[size_t(i)];
            inFlight.erase(i);
            if (!inFlight.empty())
                m_current = *inFlight.begin();
            if (body) {
                budget -= body->size();
                m_bodies[i] = std::move(*body);
                m_ok[i] = true;
            }
            ++m_done;
        });
}

void Fetcher::runFromDisk(const QList<FetchJob>& jobs, bool stopOnFailure, qint64 budget, const QString& root)
{
    for (int i = 0; i < jobs.size() && !m_downloader->aborted(); ++i) {
        m_current = i;
        const FetchJob& job = jobs[i];
        std::optional<QByteArray> bytes =
            ReadUnderFileRoot(root, job.url, job.path.isEmpty() ? qMin(job.maxBytes, budget) : job.maxBytes);
        bool ok = false;
        if (bytes && !job.path.isEmpty()) {
            QSaveFile file(job.path);
            ok = file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit();
        } else if (bytes) {
            budget -= bytes->size();
            m_bodies[i] = std::move(*bytes);
            ok = true;
        }
        m_ok[i] = ok;
        m_done = i + 1;
        if (!ok && stopOnFailure)
            break;
    }
    emit runEnded(m_downloader->aborted(), QPrivateSignal());
}

} // namespace kv
