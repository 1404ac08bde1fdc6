#include "support/HttpServer.h"

#include <httplib.h>
#include <thread>

namespace kv::test {

struct HttpServer::Impl
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    QMap<QString, std::pair<QByteArray, int>> files;
    QList<RecordedRequest> requests;
};

HttpServer::HttpServer() : m(std::make_unique<Impl>())
{
    m->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m->mutex);
        RecordedRequest record;
        record.path = QString::fromStdString(req.path);
        const auto query = req.target.find('?');
        if (query != std::string::npos)
            record.rawQuery = QString::fromStdString(req.target.substr(query + 1));
        for (const auto& [key, value] : req.params)
            record.params.insert(QString::fromStdString(key), QString::fromLatin1(value.c_str()));
        m->requests.append(record);
        const auto it = m->files.constFind(record.path);
        if (it == m->files.constEnd()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.status = it->second;
        res.set_content(std::string(it->first.constData(), size_t(it->first.size())),
                        "application/octet-stream");
    });
    m_port = m->server.bind_to_any_port("127.0.0.1");
    m->thread = std::thread([this] { m->server.listen_after_bind(); });
    while (!m->server.is_running())
        std::this_thread::yield();
}

HttpServer::~HttpServer()
{
    m->server.stop();
    if (m->thread.joinable())
        m->thread.join();
}

QString HttpServer::root() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HttpServer::serve(const QString& path, const QByteArray& body, int status)
{
    std::lock_guard lock(m->mutex);
    m->files.insert(path, {body, status});
}

QList<RecordedRequest> HttpServer::requests() const
{
    std::lock_guard lock(m->mutex);
    return m->requests;
}

} // namespace kv::test
