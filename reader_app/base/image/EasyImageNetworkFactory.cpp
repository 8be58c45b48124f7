#include "base/image/EasyImageNetworkFactory.h"

#include "framework/utils/FileUtil.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

namespace {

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
    auto *manager = new CredentialFreeAccessManager(parent);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    auto *cache = new QNetworkDiskCache(manager);
    // The disk cache would make it readable by others.
    FileUtil::makePrivatePath(_cacheDirectory);
    cache->setCacheDirectory(_cacheDirectory);
    cache->setMaximumCacheSize(kMaxCacheBytes);
    manager->setCache(cache);
    return manager;
}
