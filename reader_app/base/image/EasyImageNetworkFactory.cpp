/*
 * Builds the image view's network access managers. Each one strips credentials from every request,
 * refuses redirects to a less safe scheme, and reads through a size-bounded disk cache in the
 * factory's folder. The cache's folder tree is created user-only before the cache is pointed at
 * it.
 */
#include "base/image/EasyImageNetworkFactory.h"

#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

namespace {

// Every request made through this manager is copied and loses the user info in its address, its
// Authorization and Cookie headers, and automatic cookie and credential handling before Qt sends
// it.
class CredentialFreeAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original,
                                 QIODevice *data) override
    {
        QNetworkRequest request(original);
        QUrl url = request.url();
        url.setUserInfo(QString());
        request.setUrl(url);
        request.setRawHeader("Authorization", QByteArray());
        request.setRawHeader("Cookie", QByteArray());
        // Manual cookie control means the manager's cookie jar neither adds cookies to the request
        // nor stores the ones in the reply.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

} // namespace

EasyImageNetworkFactory::EasyImageNetworkFactory(QString cacheDirectory)
    : _cacheDirectory(cacheDirectory.isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images")
                          : std::move(cacheDirectory))
{
}

QNetworkAccessManager *EasyImageNetworkFactory::create(QObject *parent)
{
    // The caller's parent owns the manager, and the manager owns the cache as its child.
    auto *manager = new CredentialFreeAccessManager(parent);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    auto *cache = new QNetworkDiskCache(manager);
    // The disk cache makes its folders readable by others: its layout (Qt's "data8/0".."f" and
    // "prepared") is made the user's alone first, and the cache finds it there.
    const QDir folder(_cacheDirectory);
    for (int part = 0; part < 16; ++part)
        FileUtil::makePrivatePath(folder.filePath(QStringLiteral("data8/") + QString::number(part, 16)));
    FileUtil::makePrivatePath(folder.filePath(QStringLiteral("prepared")));
    cache->setCacheDirectory(_cacheDirectory);
    // The cache is capped at kMaxCacheBytes, which is 64 MiB.
    cache->setMaximumCacheSize(kMaxCacheBytes);
    manager->setCache(cache);
    return manager;
}
