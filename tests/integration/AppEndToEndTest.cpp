#include "AppProcess.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using screen_regions::inkIn;
using test_support::envPath;

namespace {

const QString kBookName = QStringLiteral("灯塔小书");

// A title line, a first chapter longer than the window, and a second chapter whose first
// paragraph holds the one Latin word of the book.
QString bookText()
{
    QStringList lines{kBookName, QStringLiteral("第一章 出发")};
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("第%1段的第一句话在这里。这是第%1段的第二句话。").arg(i);
    lines << QStringLiteral("第二章 灯塔") << QStringLiteral("lighthouse 在海边。夏天很热。")
          << QStringLiteral("我们去游泳。晚上看星星。");
    return lines.join('\n') + '\n';
}

QString program()
{
    return QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
}

class AppEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // Starts the app over `home` with the book on its command line and waits until the book is
    // open on screen.
    void openBook(std::optional<App> &app, const Home &home)
    {
        const QString book = home.addBook(kBookName + ".txt", bookText());
        ASSERT_FALSE(book.isEmpty());
        app.emplace(program(), home.path(), QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
    }
};

TEST_F(AppEndToEndTest, TheAppTalksToTheServerItsSettingsFileNames)
{
    // The signing key lives in the user's settings file, as a developer sets it up.
    const QByteArray key = QByteArray("a-test-signing-key-of-32-bytes!!").toBase64();
    devserver::Process server;
    const std::optional<QString> problem = server.start(key);
    ASSERT_FALSE(problem) << problem->toStdString();

    Home home({{"kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}}}});
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(Home::write(home.configFile("settings.json"), server.appSettings(key)));

    std::optional<App> app;
    openBook(app, home);
    ASSERT_TRUE(app->waitForOutput("[Injection] is in dev domain:true")) << app->output().toStdString();

    // At start the clock is synchronised and the voice catalogue fetched, both signed with the
    // key from the settings file (a wrong signature is answered with an error).
    const auto answeredOnce = [&server](const QString &path) {
        return test_support::spinUntil(
            [&] {
                for (const devserver::Recorded &request : server.requests(path)) {
                    if (request.answered())
                        return true;
                }
                return false;
            },
            20000);
    };
    for (const QString path : {"v2/tool/timeStamp", "v1/book/skuList"}) {
        ASSERT_TRUE(answeredOnce(path)) << path.toStdString() << " never reached the server\n"
                                        << app->output().toStdString();
        for (const devserver::Recorded &request : server.requests(path))
            EXPECT_EQ(request.error(), 0) << path.toStdString() << ": " << request.json.value("answer").toObject()
                                                                                  .value("msg").toString().toStdString();
    }

    // The reader's own events: page turns by the arrow keys. Fifteen events make a batch, which
    // goes out at once.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(app->keys({"Right", "Left"}));
    ASSERT_TRUE(answeredOnce("dot/batch")) << app->output().toStdString();
    const devserver::Recorded batch = server.requests("dot/batch").front();
    EXPECT_EQ(batch.error(), 0);
    QStringList events;
    for (const QJsonValue &event : batch.batch())
        events << event.toString();
    const auto has = [&events](const QStringList &parts) {
        for (const QString &event : events) {
            bool all = true;
            for (const QString &part : parts)
                all = all && event.split('&').contains(part);
            if (all)
                return true;
        }
        return false;
    };
    const QString book = "oid=" + kBookName + ".txt";
    EXPECT_TRUE(has({"tid=app", "ea=start"})) << events.join('\n').toStdString();
    EXPECT_TRUE(has({"ea=click_turning", "ev=1", book})) << events.join('\n').toStdString();
    EXPECT_TRUE(has({"ea=click_turning", "ev=0", book})) << events.join('\n').toStdString();
    EXPECT_TRUE(has({"ea=click_shortcut", "od=124", book})) << events.join('\n').toStdString();
    EXPECT_TRUE(has({"ea=click_shortcut", "od=123", book})) << events.join('\n').toStdString();
    screenshot("app_e2e_devserver.png");
}

TEST_F(AppEndToEndTest, ASearchListsItsHitAndAClickOnItMovesTheReadingPosition)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    std::optional<App> app;
    openBook(app, home);
    const std::optional<QSize> size = app->windowSize();
    ASSERT_TRUE(size);

    // The search button of the title bar (24 wide, its right edge 230 from the window's) opens
    // the sidebar: the field on top, the results under it.
    const qsizetype openedAt = app->mark();
    ASSERT_TRUE(app->click(size->width() - 230 - 12, 26));
    ASSERT_TRUE(app->waitForOutput("top_menu.click.click_search", openedAt, 10000)) << app->output().toStdString();
    ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened search", openedAt)) << app->output().mid(openedAt).toStdString();
    const int sidebarLeft = size->width() - 222;
    const app_process::Seen opened = app_process::waitForPicture(
        *app, {.what = "the search panel at rest", .still = QRect(sidebarLeft, 52, 222, size->height() - 52)});
    ASSERT_TRUE(opened) << opened.failure.toStdString();
    const QRect firstResult(sidebarLeft + 12, 52 + 12 + 32 + 12 + 8, 222 - 24, 50);
    const QImage before = app_process::grabWindow(app->visibleWindow());
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(inkIn(before, firstResult), 0) << "the result list shows something before any search";

    const qsizetype typedAt = app->mark();
    ASSERT_TRUE(app->click(sidebarLeft + 111, 52 + 12 + 16));
    ASSERT_TRUE(app->type("lighthouse"));
    ASSERT_TRUE(app->waitForOutput("search.click.click_search.book-0607 {od: lighthouse,", typedAt, 10000))
        << app->output().mid(typedAt).toStdString();
    // The hit is drawn in the list.
    QImage after;
    test_support::spinUntil(
        [&] {
            after = app_process::grabWindow(app->visibleWindow());
            return !after.isNull() && inkIn(after, firstResult) > 50;
        },
        30000);
    EXPECT_GT(inkIn(after, firstResult), 50) << "no hit shown in the result list";
    screenshot("app_e2e_search_1_hits.png");

    // A click on the hit moves the reading position to its paragraph: the second chapter's
    // second paragraph (its heading is the first), saved with the book.
    const qsizetype clickedAt = app->mark();
    ASSERT_TRUE(app->click(firstResult.center().x(), firstResult.center().y()));
    ASSERT_TRUE(app->waitForOutput("search.click.click_search_result.book-0607 {od: lighthouse, og: 2,", clickedAt, 10000))
        << app->output().mid(clickedAt).toStdString();
    EXPECT_TRUE(app->waitForOutput("book info sync: chapter(2)-paragraph(1)-sentence(0)", clickedAt, 10000))
        << app->output().mid(clickedAt).toStdString();
    screenshot("app_e2e_search_2_moved.png");
    // Closed by its close button (the right-most of the title bar, 46 wide), the app keeps the
    // position in its preferences.
    ASSERT_TRUE(app->click(size->width() - 23, 26));
    ASSERT_TRUE(app->waitForExit()) << "the close button did not end the app";
    const QJsonObject saved = home.storedBook(kBookName + ".txt");
    EXPECT_EQ(saved.value("chapterIndex").toInt(-1), 2);
    EXPECT_EQ(saved.value("paragraphIndex").toInt(-1), 1);
}

// The home of the report: two books, the main preference file cut by its last 40 bytes. The next
// start lists both again from their description files, says so, shows no first-run guide, and
// after a change and a later start every description file is still there.
TEST_F(AppEndToEndTest, BooksComeBackAfterThePreferenceFileWasCutShort)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    const QStringList names = {QStringLiteral("甲书"), QStringLiteral("乙书")};
    QStringList books;
    for (const QString &name : names)
        books << home.addBook(name + ".txt", Home::oneChapterText(name, QStringLiteral("第一章 开始"),
                                                                  name + QStringLiteral("的一句话。"), 40));
    const auto listed = [&home] {
        QStringList found;
        for (const QJsonValue &name : home.preferences()["kBookListKey"].toObject()["value"].toArray())
            found << name.toString();
        found.sort();
        return found;
    };
    const QStringList expected = {QStringLiteral("乙书.txt"), QStringLiteral("甲书.txt")};
    {
        App app(program(), home.path(), books);
        const QString imported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.count(imported) == 2; }, 60000))
            << app.output().toStdString();
        app.stop();
    }
    ASSERT_EQ(listed(), expected);
    const auto descriptions = [&] {
        QStringList found;
        for (const QString &name : expected)
            if (!home.storedBook(name).isEmpty())
                found << name;
        return found;
    };
    ASSERT_EQ(descriptions(), expected);

    QFile main(home.configFile("preferences.json"));
    ASSERT_TRUE(main.open(QIODevice::ReadWrite));
    ASSERT_TRUE(main.resize(main.size() - 40));
    main.close();
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("2 books taken back from their files: 乙书.txt, 甲书.txt")) << app.output().toStdString();
        EXPECT_TRUE(app.output().contains("does not parse")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        ASSERT_FALSE(app.visibleWindow().isEmpty());
        // The chapter panel from the title bar shows both books.
        const std::optional<QSize> size = app.windowSize();
        ASSERT_TRUE(size);
        const qsizetype opened = app.mark();
        ASSERT_TRUE(app.click(size->width() - 162, 26));
        ASSERT_TRUE(app.waitForOutput("top_menu.click.click_bookself", opened, 10000))
            << app.output().mid(opened).toStdString();
        // Drawn for the picture.
        ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened chapters", opened)) << app.output().mid(opened).toStdString();
        const app_process::Seen panel = app_process::waitForPicture(
            app, {.what = "the chapter panel at rest", .still = QRect(size->width() - 222, 52, 222, size->height() - 52)});
        EXPECT_TRUE(panel) << panel.failure.toStdString();
        screenshot("app_e2e_store_cut_short_1_recovered.png");
        const qsizetype changed = app.mark();
        ASSERT_TRUE(app.keys({"ctrl+Up"}));
        ASSERT_TRUE(app.waitForOutput("[55, 126]", changed, 10000)) << app.output().mid(changed).toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("[Preferences] removed")) << app.output().toStdString();
    }
    EXPECT_EQ(listed(), expected);
    // Seen before the damage: no first-run guide then, nor later.
    EXPECT_EQ(home.preferences()["kAppFirstGuideKey"].toObject()["value"].toString(), "1");
    EXPECT_EQ(QDir(home.configFile("")).entryList({"preferences.json.corrupt-*"}, QDir::Files).size(), 1);
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("[Preferences] removed")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("taken back")) << app.output().toStdString();
    }
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(descriptions(), expected);
}

} // namespace
