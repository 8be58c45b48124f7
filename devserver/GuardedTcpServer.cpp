/*
 * Accepts connections as QTcpServer does, wrapping them in TLS when configured, and screens each
 * request head before the HTTP layer reads it. A property on each socket marks when a new head is
 * expected. inspect peeks at the buffered bytes without consuming them; once the blank line that
 * ends the head has arrived, it clears the mark and refuses oversized or chunked bodies with a
 * bare status line and an aborted connection. expectNewRequest must be called again before each
 * later request on the same socket, or later heads go unchecked.
 */
#include "GuardedTcpServer.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {
constexpr char kAwaitHead[] = "devserverAwaitHead";
// Heads are peeked up to 64 KiB; a head with no blank line within that limit is refused with 431.
constexpr qint64 kMaxHead = 64 * 1024;
} // namespace

GuardedTcpServer::GuardedTcpServer(qint64 maxBodyBytes, std::optional<QSslConfiguration> tls,
                                   QObject *parent)
    : QTcpServer(parent), _maxBody(maxBodyBytes), _tls(std::move(tls))
{
}

void GuardedTcpServer::expectNewRequest(QTcpSocket *socket)
{
    socket->setProperty(kAwaitHead, true);
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (_tls) {
        auto *tlsSocket = new QSslSocket(this);
        tlsSocket->setSslConfiguration(*_tls);
        socket = tlsSocket;
    } else {
        socket = new QTcpSocket(this);
    }
    // On failure the socket is deleted before it is queued, so the connection is dropped without
    // any answer.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (auto *tlsSocket = qobject_cast<QSslSocket *>(socket))
        tlsSocket->startServerEncryption();
    expectNewRequest(socket);
    // Connected before the HTTP layer's own handler, so it sees the bytes first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    addPendingConnection(socket);
}

void GuardedTcpServer::inspect(QTcpSocket *socket)
{
    if (!socket->property(kAwaitHead).toBool())
        return;
    // peek leaves the bytes in the buffer for the HTTP layer; an incomplete head just waits for
    // the next readyRead.
    const QByteArray head = socket->peek(kMaxHead);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxHead)
            refuse(socket, "431 Request Header Fields Too Large");
        return;
    }
    socket->setProperty(kAwaitHead, false);
    for (const QByteArray &line : head.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A Content-Length above _maxBody is refused before the body arrives; chunked bodies are
        // refused because their size isn't known up front.
        if (name == "content-length" && value.toLongLong() > _maxBody)
            return refuse(socket, "413 Payload Too Large");
        if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            return refuse(socket, "411 Length Required");
    }
}

void GuardedTcpServer::refuse(QTcpSocket *socket, const QByteArray &statusLine)
{
    // abort closes the connection at once after the flush and discards any data still queued.
    socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->abort();
}
