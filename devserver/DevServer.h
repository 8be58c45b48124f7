#pragma once

#include "FailureScript.h"
#include "FormData.h"
#include "RequestRecorder.h"
#include "RequestVerifier.h"
#include "TokenStore.h"
#include "TtsSynthesizer.h"
#include "VoiceCatalogue.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QJsonValue>
#include <QPointer>
#include <QSslConfiguration>

#include <optional>

class GuardedTcpServer;
class QTcpSocket;

// The local application server: the API the app talks to, plus control endpoints under
// /__devserver/ that tests use to inspect and script it.
class DevServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Options {
        QByteArray key;            // raw signing key
        QString dataDir;
        qint64 timeWindowSeconds = 300;
        qint64 accessTtlSeconds = 7200;
        qint64 refreshTtlSeconds = 30 * 24 * 3600;
        QString onlineVersion = QStringLiteral("1.0.0");
        QString releaseNote = QStringLiteral("1. 新增本地开发服务器\n2. 修复若干问题");
        QString filePartText = QStringLiteral("MultipartFile");
        qint64 maxUploadBytes = 8 * 1024 * 1024;
        int silenceMs = 60000;
        std::optional<QSslConfiguration> tls; // serve HTTPS with this certificate and key
    };

    explicit DevServer(Options options, QObject *parent = nullptr);
    ~DevServer() override;

    // Listens on 127.0.0.1; `port` 0 picks a free one. Answers the port, or 0 on failure.
    quint16 start(quint16 port);
    QString baseUrl() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Incoming {
        QString method;
        QString path; // without leading "/"
        QList<QPair<QString, QString>> query;
        HeaderList headers;
        QList<FormField> fields;
        bool bodyReadable = true;
        QByteArray body; // control requests only
        int recordId = 0;
        QPointer<QTcpSocket> socket;
        bool closeAfter = false;
        int trickleMs = 0; // the answer's body one byte this often
    };

    void dispatch(const Incoming &in);
    void handleControl(const Incoming &in);
    void handleStatic(const Incoming &in);
    bool applyScript(const Incoming &in, const FailureScript::Entry &entry);
    bool checkToken(const Incoming &in, bool required, QString *phone);

    void captchaSend(const Incoming &in);
    void captchaLogin(const Incoming &in);
    void refreshToken(const Incoming &in);
    void logout(const Incoming &in);
    void userInfo(const Incoming &in);
    void dotBatch(const Incoming &in);
    void tts(const Incoming &in);
    void feedback(const Incoming &in);
    void logUpload(const Incoming &in);
    void onlineVersion(const Incoming &in);

    // Answers false (after sending the error) when a listed field is missing.
    bool requireFields(const Incoming &in, const QStringList &names);
    static QString field(const Incoming &in, const QString &name);

    void send(const Incoming &in, int status, const QByteArray &contentType, const QByteArray &body);
    // Writes `bytes` one a time, `intervalMs` apart, while the connection lasts.
    void trickle(QTcpSocket *socket, const QByteArray &bytes, int intervalMs, bool closeAfter);
    void sendEnvelope(const Incoming &in, const QJsonValue &data, int error, const QString &msg,
                      int status = 200);
    void sendJson(const Incoming &in, const QJsonValue &json, int status = 200);

    QJsonObject recordOf(const Incoming &in) const;
    qint64 serverNow() const;
    QString installerName() const;
    QByteArray installerBytes() const;
    // Writes bytes under a name this server made, inside the data folder.
    QString storeFile(const QString &folder, const QString &name, const QByteArray &bytes);
    void synthesiseToFile(const TtsSynthesizer::Job &job, const QString &folder,
                          const QString &name, std::function<void(QString file, QString error)> done);

    Options _options;
    GuardedTcpServer *_listener = nullptr;
    quint16 _port = 0;
    RequestVerifier _verifier;
    TokenStore _tokens;
    FailureScript _script;
    RequestRecorder _recorder;
    TtsSynthesizer _synthesizer;
    qint64 _timeOffset = 0; // seconds the server clock runs ahead of this machine's
    QString _enable = QStringLiteral("1");
    VoiceCatalogue::Variant _catalogue = VoiceCatalogue::Variant::standard;
    QHash<QString, QString> _audioFiles;  // served route -> file inside the data folder
    QHash<QString, QList<std::function<void()>>> _pendingAudio; // route -> waiters
    int _uploadCount = 0;
};
