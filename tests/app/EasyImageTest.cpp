#include "base/image/EasyImageNetworkFactory.h"
#include "base/image/EasyImageSource.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = EasyImageSource::Kind;

const QString kJpegQuery = QStringLiteral("?x-oss-process=image/resize,m_mfit,h_360,w_360/format,jpg/quality,Q_70");
const QString kWebpQuery = QStringLiteral("?x-oss-process=style/fit-webp-360");

TEST(EasyImageTest, TheSourceTextDecidesWhatIsShown)
{
    struct Case {
        QString source;
        Kind kind;
        QString url;
    };
    const std::vector<Case> cases = {
        {QString(), Kind::empty, QString()},
        {QStringLiteral("https://img.example.com/a.png"), Kind::network,
         QStringLiteral("https://img.example.com/a.png") + kJpegQuery},
        {QStringLiteral("https://img.example.com/a.gif"), Kind::network,
         QStringLiteral("https://img.example.com/a.gif") + kWebpQuery},
        // Already processed: used unchanged, a GIF included.
        {QStringLiteral("https://img.example.com/a.gif?x-oss-process=style/x"), Kind::network,
         QStringLiteral("https://img.example.com/a.gif?x-oss-process=style/x")},
        {QStringLiteral("https://img.example.com/a.png?x-oss-process=image/y"), Kind::network,
         QStringLiteral("https://img.example.com/a.png?x-oss-process=image/y")},
        // The scheme test ignores case; the image service only extends lower-case https.
        {QStringLiteral("HTTPS://img.example.com/a.png"), Kind::network, QStringLiteral("HTTPS://img.example.com/a.png")},
        // Never fetched in the clear.
        {QStringLiteral("http://img.example.com/a.png"), Kind::other, QString()},
        {QStringLiteral("assets/images/open_file.png"), Kind::asset, QStringLiteral("assets/images/open_file.png")},
        {QStringLiteral("Assets/images/open_file.png"), Kind::other, QString()},
        {QStringLiteral("/home/user/cover.png"), Kind::other, QString()},
        {QStringLiteral("data:image/png;base64,iVBORw0KGgo="), Kind::other, QString()},
    };
    for (const Case &c : cases) {
        const EasyImageSource image = EasyImageSource::classify(c.source);
        EXPECT_EQ(image.kind, c.kind) << c.source.toStdString();
        EXPECT_EQ(image.url, c.url) << c.source.toStdString();
    }
}

TEST(EasyImageTest, NetworkImagesGoThroughABoundedDiskCacheInTheGivenFolder)
{
    QTemporaryDir dir;
    EasyImageNetworkFactory factory(dir.path());
    QObject owner;
    QNetworkAccessManager *manager = factory.create(&owner);
    auto *cache = qobject_cast<QNetworkDiskCache *>(manager->cache());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->cacheDirectory(), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(cache->maximumCacheSize(), EasyImageNetworkFactory::kMaxCacheBytes);
    EXPECT_EQ(manager->redirectPolicy(), QNetworkRequest::NoLessSafeRedirectPolicy);

    EXPECT_TRUE(EasyImageNetworkFactory().cacheDirectory().endsWith(QLatin1String("/images")));
}

} // namespace
