#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

// The network access of the image view: a disk cache of bounded size in the user's cache
// folder, certificates verified, no redirect to a less safe scheme, and no credentials: no
// cookies, no user name or password from the address, no authorisation header.
class EasyImageNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    static constexpr qint64 kMaxCacheBytes = 64LL * 1024 * 1024;

    // QStandardPaths::CacheLocation + "/images" unless given (tests).
    explicit EasyImageNetworkFactory(QString cacheDirectory = {});

    QNetworkAccessManager *create(QObject *parent) override;
    const QString &cacheDirectory() const { return _cacheDirectory; }

private:
    QString _cacheDirectory;
};
