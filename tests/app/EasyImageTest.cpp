#include "BackendFixture.h"
#include "DevServerProcess.h"
#include "LoopbackServer.h"
#include "WidgetViewHost.h"

#include "base/image/EasyImageNetworkFactory.h"
#include "base/image/EasyImageSource.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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
        // Plain http is a network image too; the image service only extends https.
        {QStringLiteral("http://img.example.com/a.png"), Kind::network, QStringLiteral("http://img.example.com/a.png")},
        {QStringLiteral("Http://127.0.0.1:8080/avatars/aiqi.png"), Kind::network,
         QStringLiteral("Http://127.0.0.1:8080/avatars/aiqi.png")},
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

// The image view of the app with its source, on a window of its own.
class ImageView {
public:
    explicit ImageView(const QString &source, double borderRadius = 0)
    {
        _host.load();
        make(source, borderRadius);
    }

    // Drops the view and makes a new one in its place, on the same window, as a list does when it
    // builds its rows anew.
    void make(const QString &source, double borderRadius)
    {
        _view.reset();
        WidgetViewHost::flush();
        QQmlComponent component(&_host.engine, QUrl::fromLocalFile(QFileInfo(QStringLiteral(__FILE__)).absoluteDir()
                                                                       .absoluteFilePath(QStringLiteral("../../reader_app/base/image/EasyImage.qml"))));
        _view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("source"), source}, {QStringLiteral("imageWidth"), 60}, {QStringLiteral("imageHeight"), 60},
             {QStringLiteral("borderRadius"), borderRadius}})));
        if (!_view) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        _view->setParentItem(_host.root.get());
    }

    // The image's final status: 1 shown, 3 failed (the placeholder box), anything else still loading.
    int finalStatus()
    {
        QQuickItem *image = _view ? _host.find("easyImage", _view.get()) : nullptr;
        if (!image)
            return -1;
        test_support::spinUntil([&] { return image->property("status").toInt() == 1 || image->property("status").toInt() == 3; }, 10000);
        return image->property("status").toInt();
    }

    QString kind() const { return _view ? _view->property("kind").toString() : QString(); }

    // The window's pixels once `drawn` holds on them (a rounded picture is painted after its
    // copy for the canvas has loaded); the view sits at the window's top-left corner.
    QImage grabWhen(const std::function<bool(const QImage &)> &drawn)
    {
        QImage shot;
        test_support::spinUntil([&] {
            shot = _host.window.grabWindow();
            return drawn(shot);
        }, 10000);
        return shot;
    }

private:
    WidgetViewHost _host;
    std::unique_ptr<QQuickItem> _view;
};

QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pictures' disk cache is the user's alone from its creation: its folder and the folders Qt
// keeps in it, made before the cache looks for them, and a picture kept there.
TEST(EasyImageTest, TheDiskCacheIsTheUsersAloneFromItsCreation)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache/images"));
    EasyImageNetworkFactory factory(folder);
    QObject owner;
    QNetworkAccessManager *manager = factory.create(&owner);
    for (int part = 0; part < 16; ++part)
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/data8/") + QString::number(part, 16)).isDir()) << part;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/prepared")).isDir());
    EXPECT_EQ(test_support::openToOthers(dir.filePath(QStringLiteral("cache"))), "");

    loopback::Server server;
    server.setHandler([](const loopback::ReceivedRequest &) {
        loopback::Answer answer{200, pngBytes(), false, "image/png"};
        answer.extraHeaders = "Cache-Control: max-age=3600\r\n";
        return answer;
    });
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("avatars/a.png"))));
    ASSERT_TRUE(test_support::spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
    const auto kept = [&] {
        QDirIterator files(folder + QStringLiteral("/data8"), QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    };
    ASSERT_TRUE(test_support::spinUntil(kept)) << "the picture was not kept";
    EXPECT_EQ(test_support::openToOthers(dir.filePath(QStringLiteral("cache"))), "");
}

TEST(EasyImageViewTest, AnAvatarOfThePlainHttpLocalServerIsShown)
{
    devserver::Process server;
    const std::optional<QString> problem = server.start(backend::kTestKey);
    ASSERT_FALSE(problem) << problem->toStdString();
    ASSERT_TRUE(server.baseUrl().startsWith(QLatin1String("http://")));

    ImageView view(server.baseUrl() + QStringLiteral("avatars/aiqi.png"));
    EXPECT_EQ(view.kind(), QStringLiteral("network"));
    EXPECT_EQ(view.finalStatus(), 1);
    const auto sent = server.requests(QStringLiteral("avatars/aiqi.png"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent.front().header(QStringLiteral("Cookie")));
    EXPECT_FALSE(sent.front().header(QStringLiteral("Authorization")));
}

// Voice pictures are round: the corners of a rounded image show what lies behind, not the
// picture, whose middle is drawn as it is.
TEST(EasyImageViewTest, ARoundedNetworkImageIsCutToItsCorners)
{
    loopback::Server server;
    const QByteArray png = pngBytes();
    server.setHandler([&](const loopback::ReceivedRequest &) {
        loopback::Answer answer{200, png};
        answer.contentType = "image/png";
        return answer;
    });
    const QString source = QStringLiteral("http://127.0.0.1:%1/voice.png").arg(server.port());
    struct Row {
        double radius;
        bool cornerShown;
    } rows[] = {{0, true}, {8, false}, {30, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.radius);
        ImageView view(source, row.radius);
        ASSERT_EQ(view.finalStatus(), 1);
        const QImage shot = view.grabWhen([](const QImage &image) { return QColor(image.pixel(30, 30)) == QColor(Qt::red); });
        EXPECT_EQ(QColor(shot.pixel(30, 30)), QColor(Qt::red)) << "the picture's middle";
        EXPECT_EQ(QColor(shot.pixel(30, 1)), QColor(Qt::red)) << "the middle of an edge";
        EXPECT_EQ(QColor(shot.pixel(1, 1)) == QColor(Qt::red), row.cornerShown);
        EXPECT_EQ(QColor(shot.pixel(58, 58)) == QColor(Qt::red), row.cornerShown);
    }
}

// The voice grids are built anew when the speaker changes: a rounded picture shown a moment before
// is still in Qt's pixmap cache, which hands it to the new view at once, without the signal that a
// load has finished. The new view must draw it all the same, the network picture and the asset.
TEST(EasyImageViewTest, ARoundedPictureShownBeforeIsDrawnAgainByAViewMadeAnew)
{
    loopback::Server server;
    const QByteArray png = pngBytes();
    server.setHandler([&](const loopback::ReceivedRequest &) {
        loopback::Answer answer{200, png};
        answer.contentType = "image/png";
        return answer;
    });
    const QStringList sources = {QStringLiteral("http://127.0.0.1:%1/again.png").arg(server.port()),
                                 QStringLiteral("assets/images/voices/system1.png")};
    // The picture's middle shows neither the window's own colour nor the grey disc a network
    // picture waits on.
    const auto drawn = [](const QImage &image) {
        const QColor middle(image.pixel(30, 30));
        return middle != QColor(Qt::white) && middle != QColor(0xEE, 0xEE, 0xEE);
    };
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8
            && std::abs(qBlue(a) - qBlue(b)) <= 8;
    };
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        ImageView view(source, 24);
        ASSERT_EQ(view.finalStatus(), 1);
        const QImage before = view.grabWhen(drawn);
        ASSERT_TRUE(drawn(before)) << "the first view drew nothing";
        view.make(source, 24);
        ASSERT_EQ(view.finalStatus(), 1);
        const QImage after = view.grabWhen(drawn);
        ASSERT_TRUE(drawn(after)) << "the view made anew stays empty";
        EXPECT_TRUE(near(after.pixel(30, 30), before.pixel(30, 30))) << "another picture than before";
        // Still round: the corner shows what lies behind.
        EXPECT_EQ(QColor(after.pixel(1, 1)), QColor(Qt::white)) << "the corner was not cut";
    }
}

// A server that sets a cookie with every image and asks for a login for one of them: no cookie
// goes back, and neither the address's user nor its password ever leaves.
TEST(EasyImageViewTest, NetworkImagesCarryNoCredentials)
{
    loopback::Server server;
    const QByteArray png = pngBytes();
    server.setHandler([&](const loopback::ReceivedRequest &request) {
        loopback::Answer answer{200, png};
        answer.contentType = "image/png";
        answer.extraHeaders = "Set-Cookie: session=s3cret; Path=/\r\n";
        if (request.path() == "/private.png") {
            answer.status = 401;
            answer.extraHeaders += "WWW-Authenticate: Basic realm=\"images\"\r\n";
        }
        return answer;
    });
    const QString host = QStringLiteral("127.0.0.1:%1/").arg(server.port());
    struct Row {
        QString source;
        int status;
    } rows[] = {
        {QStringLiteral("http://") + host + QStringLiteral("first.png"), 1},
        {QStringLiteral("http://reader:pa55@") + host + QStringLiteral("private.png"), 3},
        {QStringLiteral("http://") + host + QStringLiteral("second.png"), 1},
    };
    for (const Row &row : rows) {
        ImageView view(row.source);
        EXPECT_EQ(view.finalStatus(), row.status) << row.source.toStdString();
    }
    QStringList paths;
    for (const loopback::ReceivedRequest &request : server.received()) {
        paths << QString::fromUtf8(request.path());
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.path().toStdString();
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.path().toStdString();
    }
    EXPECT_EQ(paths, QStringList({"/first.png", "/private.png", "/second.png"}));
}

} // namespace
