#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Checks the signed headers every API request carries: the client headers, the request time
// against this server's clock, and the MD5 signature made with the shared signing key.
class RequestVerifier {
public:
    struct Verdict {
        int error = 0; // ErrorCode
        QString msg;
        bool ok() const { return error == 0; }
    };

    // `key` is the raw 32-byte signing key (Base64-decoded).
    RequestVerifier(QByteArray key, qint64 timeWindowSeconds);

    // `checkTime` is off for the clock request itself, which a client with a wrong clock must
    // still be able to make.
    Verdict verify(const QString &path, const HeaderList &headers,
                   const QList<QPair<QString, QString>> &query,
                   const QMap<QString, QString> &bodyParams, qint64 serverNowSeconds,
                   bool checkTime) const;

    static QString canonicalText(const QMap<QString, QString> &params);
    static QString signature(const QString &path, const QMap<QString, QString> &signParams,
                             const QMap<QString, QString> &postParams, const QByteArray &key);

    static const QStringList &requiredHeaders();
    static QByteArray header(const HeaderList &headers, const QByteArray &name, bool *found = nullptr);

private:
    QByteArray _key;
    qint64 _timeWindow;
};
