#pragma once

// The real devserver as a child process on a free loopback port, with its control endpoints:
// what it recorded, scripted failures, its clock and offer, and the captcha codes it printed.

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace devserver {

// One request as devserver recorded it. Query items and form fields come as JSON objects, so
// their order is not kept; header order is.
struct Recorded {
    QJsonObject json;

    QString method() const { return json.value("method").toString(); }
    QString path() const { return json.value("path").toString(); }
    QList<QPair<QString, QString>> headers() const
    {
        QList<QPair<QString, QString>> out;
        for (const QJsonValue &pair : json.value("headers").toArray())
            out.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        return out;
    }
    std::optional<QString> header(const QString &name) const
    {
        for (const auto &[key, value] : headers()) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }
    QString query(const QString &name) const { return json.value("query").toObject().value(name).toString(); }
    QJsonObject fields() const { return json.value("fields").toObject(); }
    QString field(const QString &name) const { return fields().value(name).toString(); }
    QJsonArray batch() const { return json.value("batch").toArray(); }
    bool answered() const { return json.contains("answer") && !silenced(); }
    bool silenced() const { return json.value("answer").toObject().value("silence").toBool(); }
    int status() const { return json.value("answer").toObject().value("status").toInt(); }
    // The answer's "error", or -1 when there was none.
    qint64 error() const { return json.value("answer").toObject().value("error").toInteger(-1); }
};

class Process {
public:
    static constexpr int kWaitMs = 5000;
    // Its start: within a test's time limit, as long as a loaded machine may need.
    static constexpr int kStartMs = 60000;

    ~Process() { stop(); }

    // Starts devserver with the signing key `keyBase64`; `extra` adds options. Answers an
    // explanation when it did not come up.
    std::optional<QString> start(const QByteArray &keyBase64, const QStringList &extra = {})
    {
        _dir = std::make_unique<QTemporaryDir>();
        if (!_dir->isValid())
            return QStringLiteral("no temporary folder");
        const QString keyFile = _dir->filePath("key.txt");
        QFile key(keyFile);
        if (!key.open(QIODevice::WriteOnly) || key.write(keyBase64) != keyBase64.size())
            return QStringLiteral("cannot write the key file");
        key.close();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::SeparateChannels);
        _process->start(QStringLiteral(DEVSERVER_PATH),
                        QStringList{"--port", "0", "--key-file", keyFile, "--data-dir", _dir->filePath("data")}
                            + extra);
        if (!_process->waitForStarted(kStartMs))
            return QStringLiteral("devserver did not start: ") + _process->errorString();
        // Ready once it names its address; a busy machine may take long to get it there.
        const bool named = test_support::spinUntil(
            [this] { return output().contains('\n') || _process->state() == QProcess::NotRunning; }, kStartMs);
        if (!output().contains('\n')) {
            const QString errors = QString::fromUtf8(_process->readAllStandardError());
            return (named ? QStringLiteral("devserver ended (exit status %1) before it was ready")
                              .arg(_process->exitCode())
                          : QStringLiteral("devserver was not ready within %1 s").arg(kStartMs / 1000))
                + QStringLiteral("; it printed: ") + _output + QStringLiteral("\nand on its error output: ") + errors;
        }
        const auto match =
            QRegularExpression("^devserver listening on (https?://127\\.0\\.0\\.1:(\\d+)/)\n").match(_output);
        if (!match.hasMatch())
            return QStringLiteral("unexpected first line: ") + _output;
        _base = match.captured(1);
        _port = match.captured(2).toUShort();
        _control = std::make_unique<QNetworkAccessManager>();
        _control->setProxy(QNetworkProxy::NoProxy);
        return std::nullopt;
    }

    // Ends our own child only.
    void stop()
    {
        _control.reset();
        if (_process && _process->state() != QProcess::NotRunning) {
            _process->terminate();
            if (!_process->waitForFinished(kWaitMs)) {
                _process->kill();
                _process->waitForFinished(kWaitMs);
            }
        }
        _process.reset();
        _dir.reset();
    }

    // Control requests to a TLS devserver trust `certificates` (and only those).
    void trust(const QList<QSslCertificate> &certificates)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(certificates);
        _ssl = ssl;
    }

    QString baseUrl() const { return _base; }

    // The app's settings file with its development set pointed at this server and its key.
    QByteArray appSettings(const QByteArray &keyBase64) const
    {
        const QJsonObject set{{"apiBaseUrl", _base}, {"dotBaseUrl", _base}, {"signingKey", QString::fromLatin1(keyBase64)}};
        return QJsonDocument(QJsonObject{{"development", set}}).toJson();
    }

    // What "v1/book/skuList" answers until the next reset (devserver/README.md).
    bool useCatalogue(const QString &variant)
    {
        const auto answer = control("POST", "catalogue", QJsonObject{{"variant", variant}});
        return answer && answer->toObject().value("variant").toString() == variant;
    }
    quint16 port() const { return _port; }
    QString dataDir() const { return _dir ? _dir->filePath("data") : QString(); }

    QString output()
    {
        if (_process)
            _output += QString::fromUtf8(_process->readAllStandardOutput());
        return _output;
    }

    // Where the output stands now: take it before asking for a captcha, and pass it to captcha().
    qsizetype outputMark() { return output().size(); }

    // The code devserver printed for `phone` after `mark`. The reply to the request can arrive
    // before the printed line, so an earlier code for the same phone would otherwise be taken.
    QString captcha(const QString &phone, qsizetype mark)
    {
        const QString line = "devserver captcha for " + phone + ": ";
        if (!test_support::spinUntil([&] { return output().indexOf(line, mark) >= 0; }, kWaitMs))
            return {};
        const qsizetype at = _output.indexOf(line, mark) + line.size();
        return _output.mid(at, _output.indexOf('\n', at) - at).trimmed();
    }

    // A control request; answers the JSON body, or nothing when it failed.
    std::optional<QJsonValue> control(const QByteArray &method, const QString &what, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(_base + "__devserver/" + what));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setTransferTimeout(kWaitMs);
        if (_ssl)
            request.setSslConfiguration(*_ssl);
        std::unique_ptr<QNetworkReply> reply(_control->sendCustomRequest(
            request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact)));
        if (!test_support::spinUntil([&] { return reply->isFinished(); }, kWaitMs + 1000))
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (reply->error() != QNetworkReply::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

    bool reset() { return control("POST", "reset").has_value() && config({{"timeOffset", 0}}).has_value(); }

    // The next request(s) to `path` fail as `script` says ("mode", "count", "error", "msg").
    bool script(const QString &path, QJsonObject script)
    {
        script.insert("path", path);
        return control("POST", "script", script).has_value();
    }

    std::optional<QJsonObject> config(const QJsonObject &values)
    {
        const auto answer = control("POST", "config", values);
        return answer ? std::optional<QJsonObject>(answer->toObject()) : std::nullopt;
    }

    // Moves the server clock to `seconds` (its "now"); answers the server time it reports.
    qint64 setClock(qint64 seconds)
    {
        const auto answer = config({{"timeOffset", seconds - QDateTime::currentSecsSinceEpoch()}});
        return answer ? answer->value("serverTime").toInteger() : 0;
    }

    std::vector<Recorded> requests(const QString &path = {})
    {
        const auto answer = control("GET", path.isEmpty() ? QStringLiteral("requests")
                                                          : "requests?path=" + QUrl::toPercentEncoding(path));
        std::vector<Recorded> out;
        if (answer) {
            for (const QJsonValue &record : answer->toArray())
                out.push_back({record.toObject()});
        }
        return out;
    }
    int count(const QString &path) { return int(requests(path).size()); }

    // Bytes of an unsigned download from devserver, fetched by this helper.
    QByteArray fetch(const QString &path)
    {
        QNetworkRequest request(QUrl(_base + path));
        if (_ssl)
            request.setSslConfiguration(*_ssl);
        std::unique_ptr<QNetworkReply> reply(_control->get(request));
        test_support::spinUntil([&] { return reply->isFinished(); }, kWaitMs);
        return reply->readAll();
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _process;
    std::unique_ptr<QNetworkAccessManager> _control;
    QString _output;
    QString _base;
    quint16 _port = 0;
    std::optional<QSslConfiguration> _ssl;
};

} // namespace devserver
