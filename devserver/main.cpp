/*
 * Reads the command line, loads the signing key and optional TLS material, fills
 * DevServer::Options and starts the server on loopback. It prints the base URL once listening.
 * Every setup failure ends the process through fail with exit code 2 before the event loop starts.
 */
#include "DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <cstdio>

#include <sys/stat.h>

namespace {

int fail(const QString &message)
{
    // Written to stderr with the program name in front.
    std::fputs(("devserver: " + message + '\n').toUtf8().constData(), stderr);
    return 2;
}

// The development signing key: Base64 text of 32 bytes, from a key file or from the
// "development" set of the app's settings file.
QByteArray readKey(const QCommandLineParser &args, QString *problem)
{
    QByteArray base64;
    // --key-file wins over --settings when both are given; trimming lets the file end in a
    // newline.
    if (args.isSet("key-file")) {
        QFile file(args.value("key-file"));
        if (!file.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("cannot read the key file");
            return {};
        }
        base64 = file.readAll().trimmed();
    } else {
        QFile file(args.value("settings"));
        if (!file.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("cannot read the settings file %1; give --settings or --key-file")
                           .arg(args.value("settings"));
            return {};
        }
        const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
        // A missing development set or signingKey yields no text and then fails the length check
        // below.
        base64 = settings.value("development").toObject().value("signingKey").toString().toLatin1();
    }
    // The abort mode refuses any character outside Base64 instead of skipping it; anything other
    // than 32 decoded bytes is refused.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) {
        *problem = QStringLiteral("the signing key must be Base64 of 32 bytes");
        return {};
    }
    return decoded.decoded;
}

// The certificate and key for --tls-cert/--tls-key, both PEM; the key unencrypted.
std::optional<QSslConfiguration> readTls(const QCommandLineParser &args, QString *problem)
{
    // Neither option means plain HTTP: nullopt with problem left untouched, which main treats as
    // success.
    if (!args.isSet("tls-cert") && !args.isSet("tls-key"))
        return std::nullopt;
    if (!args.isSet("tls-cert") || !args.isSet("tls-key")) {
        *problem = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    if (!QSslSocket::supportsSsl()) {
        *problem = QStringLiteral("this Qt has no TLS backend");
        return std::nullopt;
    }
    QFile certFile(args.value("tls-cert"));
    QFile keyFile(args.value("tls-key"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read the TLS certificate or key file");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    // Tried as RSA first, then as EC; any other key type or an encrypted key stays null and is
    // refused below.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    // Only the first certificate is checked; any further ones in the file become the rest of the
    // chain.
    if (chain.isEmpty() || chain.first().isNull() || key.isNull()) {
        *problem = QStringLiteral("--tls-cert must hold a PEM certificate and --tls-key an unencrypted PEM key");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients need no certificate
    return tls;
}

} // namespace

int main(int argc, char **argv)
{
    // What it stores may hold phone numbers and uploaded logs: keep it to this user.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("devserver");

    QCommandLineParser args;
    args.setApplicationDescription("Local application server for development and tests.");
    args.addHelpOption();
    args.addOptions({
        {"port", "Port on 127.0.0.1; 0 picks a free one.", "N", "8787"},
        {"key-file", "File holding the signing key (Base64 of 32 bytes).", "PATH"},
        {"settings", "The app's settings.json; its development signingKey is used.", "PATH",
         QDir(QCoreApplication::applicationDirPath()).filePath("settings.json")},
        {"data-dir", "Folder for what the server receives and makes.", "DIR"},
        {"online-version", "Version offered by the version check.", "VERSION", "1.0.0"},
        {"access-ttl", "Access token lifetime in seconds.", "SECONDS", "7200"},
        {"time-window", "Largest accepted difference of a request's time, in seconds.",
         "SECONDS", "300"},
        {"file-part-text", "Text that stands for a file part in the signature.", "TEXT",
         "MultipartFile"},
        {"max-upload", "Largest accepted request body in bytes.", "BYTES", "8388608"},
        {"tls-cert", "Serve HTTPS with this PEM certificate (with --tls-key).", "PEM"},
        {"tls-key", "The unencrypted PEM private key of --tls-cert.", "PEM"},
    });
    args.process(app);

    QString problem;
    DevServer::Options options;
    options.key = readKey(args, &problem);
    // readKey answers an empty key only after setting problem.
    if (options.key.isEmpty())
        return fail(problem);

    options.tls = readTls(args, &problem);
    // problem is checked rather than the optional, because no TLS is a valid result.
    if (!problem.isEmpty())
        return fail(problem);

    options.dataDir = args.value("data-dir");
    if (options.dataDir.isEmpty())
        options.dataDir = QDir::temp().filePath(QStringLiteral("devserver-%1").arg(QCoreApplication::applicationPid()));
    if (!QDir().mkpath(options.dataDir))
        return fail(QStringLiteral("cannot create the data folder"));
    // Made absolute after creation so later paths do not depend on the working directory.
    options.dataDir = QDir(options.dataDir).absolutePath();
    options.onlineVersion = args.value("online-version");
    // Non-numeric values read as 0 and so clamp to 1 second; the upload limit below is held to at
    // least 1024 bytes.
    options.accessTtlSeconds = qMax(1, args.value("access-ttl").toInt());
    options.timeWindowSeconds = qMax(1, args.value("time-window").toInt());
    options.filePartText = args.value("file-part-text");
    options.maxUploadBytes = qMax<qint64>(1024, args.value("max-upload").toLongLong());

    bool portOk = false;
    // toUInt fails for negative or non-numeric text; port 0 lets the system pick a free one.
    const uint port = args.value("port").toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port must be 0 to 65535"));

    DevServer server(options);
    if (!server.start(quint16(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    // Printed only after start succeeds; the flush matters when stdout is a pipe and fully
    // buffered, so a process waiting for this line sees it at once.
    std::printf("devserver listening on %s\n", server.baseUrl().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
