#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace kv::test {

struct RecordedRequest
{
    QString path;
    QString rawQuery;              // exactly as it arrived, still percent-encoded
    QMap<QString, QString> params; // decoded by the server
};

// A real HTTP server on 127.0.0.1 (a free port), serving files put in with `serve` and
// recording every request.
class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return m_port; }
    QString root() const; // "http://127.0.0.1:<port>"

    void serve(const QString& path, const QByteArray& body, int status = 200);
    QList<RecordedRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    int m_port = 0;
};

} // namespace kv::test
