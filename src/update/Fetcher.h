#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace kv {

class CurlDownloader;

// One file to fetch, with the most bytes it may have.
struct FetchJob
{
    QString url;
    QString path;
    qint64 maxBytes = 64LL * 1024 * 1024;
};

// Timeouts of every download of an update (a server may stall or trickle).
struct FetchLimits
{
    long connectSeconds = 15L;
    long lowSpeedBytes = 16L;   // less than this many bytes a second ...
    long lowSpeedSeconds = 30L; // ... for this long ends the file
};

// Downloads files one after another on a thread of its own, over one connection, so the window
// that started them stays responsive. The signals arrive on the thread that owns the fetcher.
// abort() ends the file being fetched at once and skips the rest.
class Fetcher final : public QObject
{
    Q_OBJECT

public:
    explicit Fetcher(QObject* parent = nullptr);
    ~Fetcher() override; // aborts and waits for the thread

    void setLimits(const FetchLimits& limits) { m_limits = limits; }
    // Starts the jobs in order; with stopOnFailure the first failed file ends the run.
    // False when a run is still going on.
    bool start(const QList<FetchJob>& jobs, bool stopOnFailure = false);
    void abort();
    bool isRunning() const { return m_running; }

signals:
    void fileStarted(int index);
    void fileFinished(int index, bool ok);
    // After the last fileFinished of the run; `aborted` when abort() cut it short. The fetcher
    // is idle again when it arrives.
    void finished(bool aborted);
    // From the worker thread to the fetcher's own.
    void runEnded(bool aborted, QPrivateSignal);

private:
    void run(QList<FetchJob> jobs, bool stopOnFailure);

    FetchLimits m_limits;
    std::unique_ptr<CurlDownloader> m_downloader;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace kv
