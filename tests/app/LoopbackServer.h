#pragma once

// A small HTTP/1.1 stand-in on loopback: it records each request as received and answers
// through a handler the test sets. Only for what the real devserver cannot play; see
// RequestStandInTest.cpp.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace loopback {

struct ReceivedRequest {
    QByteArray method;
    QByteArray target; // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &entry : headers) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // The form fields of a urlencoded body, in order.
    QList<QPair<QString, QString>> form() const
    {
        return QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded);
    }
    QString field(const QString &name) const
    {
        for (const auto &[key, value] : form()) {
            if (key == name)
                return value;
        }
        return {};
    }
};

struct Answer {
    int status = 200;
    QByteArray body;
    bool silent = false;
    QByteArray contentType = "application/json";
    // Further header lines, each ending in "\r\n".
    QByteArray extraHeaders = {};
    // Kept unanswered until the test calls Server::releaseHeld.
    bool held = false;

    static Answer json(const QByteArray &body) { return {200, body}; }
    static Answer envelope(const QByteArray &data) { return {200, "{\"data\":" + data + ",\"error\":0,\"msg\":\"ok\"}"}; }
    static Answer silence() { return {200, {}, true}; }
    static Answer hold()
    {
        Answer answer;
        answer.held = true;
        return answer;
    }
};

class Server : public QObject {
public:
    using Handler = std::function<Answer(const ReceivedRequest &)>;

    Server()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { _accept(); });
    }

    quint16 port() const { return _server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
    void setHandler(Handler handler) { _handler = std::move(handler); }
    const std::vector<ReceivedRequest> &received() const { return _received; }
    int count(const QByteArray &path) const
    {
        int n = 0;
        for (const auto &request : _received)
            n += request.path() == "/" + path ? 1 : 0;
        return n;
    }
    void clear() { _received.clear(); }
    // The requests held so far, answered now with `answer`.
    std::size_t heldCount() const { return _held.size(); }
    void releaseHeld(const Answer &answer)
    {
        const auto held = std::exchange(_held, {});
        for (const QPointer<QTcpSocket> &socket : held) {
            if (socket)
                _write(socket, answer);
        }
    }

private:
    void _accept()
    {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                _tryAnswer(socket, *buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void _tryAnswer(QTcpSocket *socket, QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        ReceivedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        _received.push_back(request);
        const Answer answer = _handler ? _handler(request) : Answer::envelope("null");
        if (answer.silent)
            return;
        if (answer.held) {
            _held.push_back(socket);
            return;
        }
        _write(socket, answer);
    }

    static void _write(QTcpSocket *socket, const Answer &answer)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: "
            + answer.contentType + "\r\n" + answer.extraHeaders + "Content-Length: " + QByteArray::number(answer.body.size())
            + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    Handler _handler;
    std::vector<ReceivedRequest> _received;
    std::vector<QPointer<QTcpSocket>> _held;
};

} // namespace loopback
