#include "net/Downloader.h"

#include "core/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <utility>
#include <vector>

namespace kv {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHttpUrl(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// libcurl refuses blanks and passes other bytes raw: hand it the Windows-1251 bytes with
// everything outside printable ASCII percent-escaped.
QByteArray urlBytes(const QString& url)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : toCp1251(url)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(Hex[c >> 4]);
            out.append(Hex[c & 15]);
        }
    }
    return out;
}

// Where an answer goes: a file, or else memory.
struct Sink
{
    std::FILE* file = nullptr;
    QByteArray* memory = nullptr;
    qint64 written = 0;
    qint64 limit = 0;
    bool diskError = false; // the file refused bytes
};

// The size limit is checked here too: libcurl only applies its own when the length is announced.
size_t writeToSink(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->written + qint64(bytes) > sink->limit)
        return 0;
    size_t done = bytes;
    if (sink->file) {
        done = std::fwrite(data, 1, bytes, sink->file);
        sink->diskError = sink->diskError || done != bytes;
    } else
        sink->memory->append(data, qsizetype(bytes));
    sink->written += qint64(done);
    return done;
}

} // namespace

struct CurlDownloader::Impl
{
    CURL* curl = nullptr;
    // The transfer runs through a multi handle so that abort() can wake its wait at once; the
    // multi handle also keeps the connection between files.
    CURLM* multi = nullptr;
    std::atomic<bool> aborted{false};
    long connectTimeout = 15L;
    long lowSpeedLimit = 1L;
    long lowSpeedTime = 30L;
    qint64 maxFileSize = 64LL * 1024 * 1024;
    qint64 timeoutMs = 0;
    bool lastFailureLocal = false;

    // Further handles for transfers side by side; made when first needed.
    std::vector<CURL*> extra;

    void configure(CURL* handle, const QByteArray& url, Sink* sink, qint64 timeout) const;
    bool transfer(const QByteArray& url, Sink& sink);
    CURLcode perform();
};

CurlDownloader::CurlDownloader() : m(std::make_unique<Impl>())
{
    initCurlOnce();
    m->curl = curl_easy_init();
    m->multi = curl_multi_init();
    if (m->multi) {
        // Connections open at once, idle ones kept included; HTTP/2 streams share one.
        curl_multi_setopt(m->multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(MaxConnections));
        curl_multi_setopt(m->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(MaxConnections));
        curl_multi_setopt(m->multi, CURLMOPT_MAXCONNECTS, long(MaxConnections));
        curl_multi_setopt(m->multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    }
}

CurlDownloader::~CurlDownloader()
{
    if (m->curl)
        curl_easy_cleanup(m->curl);
    for (CURL* handle : m->extra)
        curl_easy_cleanup(handle);
    if (m->multi)
        curl_multi_cleanup(m->multi);
}

void CurlDownloader::abort()
{
    m->aborted = true;
    if (m->multi)
        curl_multi_wakeup(m->multi);
}

void CurlDownloader::resetAbort()
{
    m->aborted = false;
}

bool CurlDownloader::lastFailureLocal() const
{
    return m->lastFailureLocal;
}

bool CurlDownloader::aborted() const
{
    return m->aborted;
}

void CurlDownloader::setConnectTimeout(long seconds)
{
    m->connectTimeout = seconds;
}

void CurlDownloader::setLowSpeed(long bytesPerSecond, long seconds)
{
    m->lowSpeedLimit = bytesPerSecond;
    m->lowSpeedTime = seconds;
}

void CurlDownloader::setMaxFileSize(qint64 bytes)
{
    m->maxFileSize = bytes;
}

void CurlDownloader::setTimeout(qint64 milliseconds)
{
    m->timeoutMs = qMax<qint64>(milliseconds, 0);
}

void CurlDownloader::Impl::configure(CURL* handle, const QByteArray& url, Sink* sink, qint64 timeout) const
{
    // Handles are reused so that connections stay alive across files; every option that
    // matters is set again each time.
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeToSink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, lowSpeedLimit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink->limit));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(timeout));
    // HTTP/2 where TLS offers it; a plain http server stays on HTTP/1.1. A file to an https
    // server waits for the first connection to learn whether it can share it.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, url.left(6).toLower() == "https:" ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Kestrovan");
}

namespace {

// A transfer that ended with this code gave an answer.
bool answered(CURL* handle, CURLcode code)
{
    if (code != CURLE_OK)
        return false;
    // A final 3xx without a usable Location is no answer either.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

} // namespace

bool CurlDownloader::Impl::transfer(const QByteArray& url, Sink& sink)
{
    sink.limit = maxFileSize;
    configure(curl, url, &sink, timeoutMs);
    const CURLcode code = perform();
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return answered(curl, code);
}

// curl_easy_perform, but waiting in curl_multi_poll, which abort() interrupts.
CURLcode CurlDownloader::Impl::perform()
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!aborted) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            code = CURLE_FAILED_INIT;
            while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    code = message->data.result;
            }
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    return code;
}

bool CurlDownloader::DownloadFile(const QString& url, const QString& localPath)
{
    m->lastFailureLocal = false;
    if (!m->curl || !m->multi || m->aborted || url.isEmpty() || !isHttpUrl(url) || localPath.isEmpty())
        return false;
    const QFileInfo target(localPath);
    if (!target.absoluteDir().exists() || target.isDir())
        return false;

    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    const QByteArray partName = targetName + ".part";
    std::FILE* file = std::fopen(partName.constData(), "wb");
    if (!file) {
        m->lastFailureLocal = true;
        return false;
    }

    Sink sink;
    sink.file = file;
    bool ok = m->transfer(urlBytes(url), sink);
    bool local = sink.diskError;
    if (std::fclose(file) != 0)
        local = true;
    // rename() replaces the old target in one step, so it is never half written.
    if (ok && !local && std::rename(partName.constData(), targetName.constData()) != 0)
        local = true;
    ok = ok && !local;
    if (!ok)
        std::remove(partName.constData());
    m->lastFailureLocal = local;
    return ok;
}

std::optional<QByteArray> CurlDownloader::Download(const QString& url)
{
    m->lastFailureLocal = false;
    if (!m->curl || !m->multi || m->aborted || !isHttpUrl(url))
        return std::nullopt;
    QByteArray body;
    Sink sink;
    sink.memory = &body;
    if (!m->transfer(urlBytes(url), sink))
        return std::nullopt;
    return body;
}

void CurlDownloader::DownloadMany(int count, int connections, const std::function<Transfer(int)>& starting,
                                  const std::function<bool(int, TransferResult)>& done)
{
    struct Slot
    {
        CURL* handle = nullptr;
        int index = -1; // the file in flight, or -1
        QByteArray url;
        QByteArray body;
        QByteArray target; // the file's name, empty for an answer kept in memory
        Sink sink;
    };
    if (!m->curl || !m->multi)
        return;
    std::vector<Slot> lanes(size_t(qBound(1, connections, MaxConnections)));
    for (size_t k = 0; k < lanes.size(); ++k) {
        if (k == 0) {
            lanes[k].handle = m->curl;
            continue;
        }
        while (m->extra.size() < k)
            m->extra.push_back(curl_easy_init());
        lanes[k].handle = m->extra[k - 1];
    }

    int next = 0;
    int active = 0;
    bool goOn = true;
    // Ends a file's transfer; its outcome goes to `done`.
    const auto finish = [&](Slot& slot, bool answered) {
        TransferResult result;
        if (slot.sink.file) {
            const bool closed = std::fclose(slot.sink.file) == 0;
            slot.sink.file = nullptr;
            result.localFailure = slot.sink.diskError || !closed;
            bool ok = answered && closed && !slot.sink.diskError;
            const QByteArray part = slot.target + ".part";
            if (ok && std::rename(part.constData(), slot.target.constData()) != 0) {
                ok = false;
                result.localFailure = true;
            }
            if (!ok)
                std::remove(part.constData());
            result.ok = ok;
        } else {
            result.ok = answered;
            if (answered)
                result.body = std::move(slot.body);
        }
        slot.body.clear();
        const int index = std::exchange(slot.index, -1);
        return done(index, std::move(result));
    };
    const auto launch = [&](Slot& slot) {
        while (goOn && next < count && !m->aborted) {
            const int index = next++;
            const Transfer transfer = starting(index);
            slot.index = index;
            slot.sink = Sink{};
            slot.sink.limit = transfer.maxBytes;
            slot.target.clear();
            if (transfer.maxBytes <= 0 || !slot.handle || !isHttpUrl(transfer.url)) {
                goOn = finish(slot, false);
                continue;
            }
            if (transfer.path.isEmpty()) {
                slot.sink.memory = &slot.body;
            } else {
                slot.target = QFile::encodeName(QFileInfo(transfer.path).absoluteFilePath());
                slot.sink.file = std::fopen((slot.target + ".part").constData(), "wb");
                if (!slot.sink.file) {
                    slot.sink.diskError = true;
                    goOn = finish(slot, false);
                    continue;
                }
            }
            slot.url = urlBytes(transfer.url);
            m->configure(slot.handle, slot.url, &slot.sink, transfer.timeoutMs);
            if (curl_multi_add_handle(m->multi, slot.handle) != CURLM_OK) {
                goOn = finish(slot, false);
                continue;
            }
            ++active;
            return;
        }
    };
    for (Slot& slot : lanes)
        launch(slot);

    while (active > 0 && goOn && !m->aborted) {
        int running = 0;
        if (curl_multi_perform(m->multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(m->multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto slot = std::find_if(lanes.begin(), lanes.end(),
                                           [&](const Slot& s) { return s.handle == message->easy_handle; });
            if (slot == lanes.end() || slot->index < 0)
                continue;
            const bool ok = answered(slot->handle, message->data.result);
            curl_multi_remove_handle(m->multi, slot->handle);
            --active;
            goOn = finish(*slot, ok) && goOn;
            // The next file starts on the lane at once, so that no connection idles.
            launch(*slot);
        }
        if (active > 0 && goOn && !m->aborted &&
            curl_multi_poll(m->multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    // Aborted or ended early: what is still in flight ends without an answer.
    for (Slot& slot : lanes) {
        if (slot.index < 0)
            continue;
        curl_multi_remove_handle(m->multi, slot.handle);
        finish(slot, false);
    }
}

} // namespace kv
