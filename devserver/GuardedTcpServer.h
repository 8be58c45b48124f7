#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

// A loopback listener that refuses a request whose declared body is larger than the limit,
// before the HTTP layer buffers it.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    // With `tls`, every connection is a TLS server socket using it.
    GuardedTcpServer(qint64 maxBodyBytes, std::optional<QSslConfiguration> tls = std::nullopt,
                     QObject *parent = nullptr);

    // The next bytes on `socket` begin a new request.
    static void expectNewRequest(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket *socket);
    static void refuse(QTcpSocket *socket, const QByteArray &statusLine);

    qint64 _maxBody;
    std::optional<QSslConfiguration> _tls;
};
