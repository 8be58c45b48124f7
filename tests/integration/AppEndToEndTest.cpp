#include "AppProcess.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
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

    // The books of the recovery tests, by the names they are stored under, sorted.
    inline static const QStringList kTwoBooks = {QStringLiteral("乙书.txt"), QStringLiteral("甲书.txt")};

    // Imports the two books in one start of the app over `home`, each a chapter of one sentence
    // said 40 times, and checks that the store lists them.
    void importTwoBooks(const Home &home)
    {
        QStringList books;
        for (const QString &name : {QStringLiteral("甲书"), QStringLiteral("乙书")})
            books << home.addBook(name + ".txt", Home::oneChapterText(name, QStringLiteral("第一章 开始"),
                                                                      name + QStringLiteral("的一句话。"), 40));
        App app(program(), home.path(), books);
        const QString imported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.count(imported) == 2; }, 60000))
            << app.output().toStdString();
        app.stop();
        ASSERT_EQ(listedBooks(home), kTwoBooks);
    }

    // The books the store at `home` lists, sorted.
    static QStringList listedBooks(const Home &home)
    {
        QStringList found;
        for (const QJsonValue &name : home.preferences()["kBookListKey"].toObject()["value"].toArray())
            found << name.toString();
        found.sort();
        return found;
    }

    // The two books whose description files are in `home`.
    static QStringList describedBooks(const Home &home)
    {
        QStringList found;
        for (const QString &name : kTwoBooks)
            if (!home.storedBook(name).isEmpty())
                found << name;
        return found;
    }

    // A start after the books were taken back: they are named for good, so it shows a book, tells
    // nothing of taking them back and removes no description file.
    void startsAsEver(const Home &home)
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("[Preferences] removed")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("taken back")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("已恢复")) << app.output().toStdString();
        EXPECT_EQ(listedBooks(home), kTwoBooks);
        EXPECT_EQ(describedBooks(home), kTwoBooks);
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
    ASSERT_TRUE(app->type("lighthouse")) << app->typingProblem().toStdString();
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

// The book read divided anew from its menu in the chapter panel with a rule of one's own: a rule
// that matches nothing says so, keeps the dialog and shows the book again (its old division was
// let go of as the division began); one that matches divides it, and the panel lists the new
// chapters once it is open.
TEST_F(AppEndToEndTest, ABookDividedAnewWithARuleThatFailsComesBackAndWithOneThatMatchesIsDividedByIt)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    std::optional<App> app;
    ASSERT_NO_FATAL_FAILURE(openBook(app, home));
    ASSERT_TRUE(app->waitForOutput("welcome status WelcomeStatus.hide")) << app->output().toStdString();
    const std::optional<QSize> size = app->windowSize();
    ASSERT_TRUE(size);
    const QSize area = *size;
    const QPoint middle(area.width() / 2, area.height() / 2);
    const QRect text(20, 60, area.width() / 3, area.height() / 3);

    // The chapter panel from the title bar; its picture once it stands still.
    const auto openPanel = [&](QImage &shown) {
        const QImage closed = app_process::grabWindow(app->visibleWindow());
        ASSERT_FALSE(closed.isNull());
        const QRect panel(area.width() - 200, 100, 180, 200);
        const qsizetype openedAt = app->mark();
        ASSERT_TRUE(app->click(area.width() - 162, 26));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened chapters", openedAt)) << app->output().mid(openedAt).toStdString();
        const app_process::Seen opened = app_process::waitForPicture(
            *app, {.what = "the chapter panel open", .ready = app_process::changedFrom(closed, panel), .still = panel});
        ASSERT_TRUE(opened) << opened.failure.toStdString();
        shown = opened.image;
    };
    const auto openDialog = [&](const char *shot) {
        QImage opened;
        ASSERT_NO_FATAL_FAILURE(openPanel(opened));
        // The book's row heads the list; its menu's third item is "重新划分章节".
        const QPoint onRow(area.width() - 150, 123);
        ASSERT_TRUE(app->click(onRow.x(), onRow.y(), 3));
        const QRect menu(onRow.x(), onRow.y() + 4, 100, 110);
        const app_process::Seen menuShown = app_process::waitForPicture(
            *app, {.what = "the book's menu open", .ready = app_process::changedFrom(opened, menu), .still = menu});
        ASSERT_TRUE(menuShown) << menuShown.failure.toStdString();
        ASSERT_TRUE(app->click(onRow.x() + 40, onRow.y() + 17 + 2 * 33));
        const QPoint confirm = middle + QPoint(0, 114);
        const app_process::Seen dialog = app_process::waitForPicture(
            *app, {.what = "the division dialog with its green button",
                   .ready = [&](const QImage &shot) { return (shot.pixel(confirm) & 0xFFFFFF) == 0x00B86F; },
                   .still = QRect(confirm - QPoint(60, 20), QSize(120, 40))});
        ASSERT_TRUE(dialog) << dialog.failure.toStdString();
        screenshot(shot);
    };
    // The rule list 125 above the middle; its second item, "自定义规则", opens the rule's field.
    const auto chooseOwnRule = [&] {
        const QImage closed = app_process::grabWindow(app->visibleWindow());
        ASSERT_FALSE(closed.isNull());
        ASSERT_TRUE(app->click(middle.x(), middle.y() - 125));
        const QRect list(middle.x() - 160, middle.y() - 110, 320, 100);
        const app_process::Seen listed = app_process::waitForPicture(
            *app, {.what = "the rule list open", .ready = app_process::changedFrom(closed, list), .still = list});
        ASSERT_TRUE(listed) << listed.failure.toStdString();
        ASSERT_TRUE(app->click(middle.x() - 140, middle.y() - 43));
        const QRect dialog(middle.x() - 200, middle.y() - 190, 400, 380);
        const app_process::Seen chosen = app_process::waitForPicture(
            *app, {.what = "the rule list closed on its second item",
                   .ready = app_process::changedFrom(listed.image, list), .still = dialog});
        ASSERT_TRUE(chosen) << chosen.failure.toStdString();
        ASSERT_TRUE(app->click(middle.x(), middle.y() - 8));
    };
    const auto divide = [&] {
        const qsizetype confirmedAt = app->mark();
        const QPoint confirm = middle + QPoint(0, 114);
        EXPECT_TRUE(app->click(confirm.x(), confirm.y()));
        return confirmedAt;
    };

    ASSERT_NO_FATAL_FAILURE(openDialog("app_e2e_divide_1_dialog.png"));
    ASSERT_NO_FATAL_FAILURE(chooseOwnRule());
    ASSERT_TRUE(app->type(QStringLiteral("XYZ"))) << app->typingProblem().toStdString();
    // The rule's first line, at the field's top left.
    const QRect field(middle.x() - 180, middle.y() - 90, 120, 30);
    const app_process::Seen typed = app_process::waitForPicture(
        *app, {.what = "the rule typed", .ready = [&](const QImage &shot) { return inkIn(shot, field) > 20; }, .still = field});
    ASSERT_TRUE(typed) << typed.failure.toStdString();
    screenshot("app_e2e_divide_2_rule.png");
    qsizetype confirmedAt = divide();
    ASSERT_TRUE(app->waitForOutput("[Toast] 章节划分失败", confirmedAt, 30000)) << app->output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(app->waitForOutput("[ReaderViewModel][DataViewModel] book info updated, current", confirmedAt))
        << "the book did not come back\n" << app->output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(app->waitForOutput("welcome status WelcomeStatus.hide",
                                   app->output().indexOf("book info updated, current", confirmedAt)))
        << app->output().mid(confirmedAt).toStdString();
    const app_process::Seen back = app_process::waitForPicture(
        *app, {.what = "the book's text again", .ready = [&](const QImage &shot) { return inkIn(shot, text) > 200; },
               .still = text});
    ASSERT_TRUE(back) << back.failure.toStdString();
    screenshot("app_e2e_divide_3_failed.png");
    EXPECT_FALSE(app->output().mid(confirmedAt).contains("convert BookInfo finish"));

    // The dialog stayed: the rule's field takes another rule.
    ASSERT_TRUE(app->click(middle.x(), middle.y() - 8));
    ASSERT_TRUE(app->keys({"ctrl+a"}));
    ASSERT_TRUE(app->type(QStringLiteral("^第.章"))) << app->typingProblem().toStdString();
    confirmedAt = divide();
    ASSERT_TRUE(app->waitForOutput("[ReaderViewModel] convert BookInfo finish", confirmedAt, 30000))
        << app->output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(app->waitForOutput("[ReaderViewModel][DataViewModel] book info updated, current: chapter(0)", confirmedAt))
        << app->output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(app->waitForOutput("welcome status WelcomeStatus.hide",
                                   app->output().indexOf("book info updated, current", confirmedAt)))
        << app->output().mid(confirmedAt).toStdString();
    // The new chapters in the panel, under the book's row.
    QImage listed;
    ASSERT_NO_FATAL_FAILURE(openPanel(listed));
    screenshot("app_e2e_divide_4_panel.png");
    EXPECT_GT(inkIn(listed, QRect(area.width() - 200, 145, 180, 90)), 100) << "no chapter rows under the book's";
    app->stop();
    const QJsonObject stored = home.storedBook(kBookName + ".txt");
    const QJsonArray chapters = stored["chapterList"].toArray();
    QStringList names;
    for (const QJsonValue &chapter : chapters)
        names << chapter.toObject()["name"].toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("前言"), QStringLiteral("第一章"), QStringLiteral("第二章")}));
    EXPECT_EQ(stored["chapterRegex"].toObject()["regex"].toString(), QStringLiteral("^第.章"));
}

// The home of the report: two books, the main preference file cut by its last 40 bytes. The next
// start lists both again from their description files, says so, shows no first-run guide, and
// after a change and a later start every description file is still there.
TEST_F(AppEndToEndTest, BooksComeBackAfterThePreferenceFileWasCutShort)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(importTwoBooks(home));
    ASSERT_EQ(describedBooks(home), kTwoBooks);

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
    EXPECT_EQ(listedBooks(home), kTwoBooks);
    // Seen before the damage: no first-run guide then, nor later.
    EXPECT_EQ(home.preferences()["kAppFirstGuideKey"].toObject()["value"].toString(), "1");
    EXPECT_EQ(QDir(home.configFile("")).entryList({"preferences.json.corrupt-*"}, QDir::Files).size(), 1);
    startsAsEver(home);
}

// The report's homes: two books, then the main preference file deleted (a user resetting the
// settings), or a folder put in its place, which the user removes after the app said it cannot
// save. The start after lists both again from their description files and says so, with no
// first-run guide; the file it writes names them, and no description file goes.
TEST_F(AppEndToEndTest, BooksComeBackAfterThePreferenceFileWasDeletedOrAFolderInItsPlaceRemoved)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(importTwoBooks(home));
    const QString main = home.configFile("preferences.json");
    const auto takenBack = [&](const char *step) {
        SCOPED_TRACE(step);
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("2 books taken back from their files: 乙书.txt, 甲书.txt")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Toast] 已恢复 2 本书")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("[Preferences] removed")) << app.output().toStdString();
        EXPECT_EQ(listedBooks(home), kTwoBooks);
        EXPECT_EQ(describedBooks(home), kTwoBooks);
        // Not a first run: the guide was not shown.
        EXPECT_EQ(home.preferences()["kAppFirstGuideKey"].toObject()["value"].toString(), "1");
    };

    ASSERT_TRUE(QFile::remove(main));
    takenBack("the file deleted");

    ASSERT_TRUE(QFile::remove(main) && QDir().mkdir(main));
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("[Toast] 书库无法保存: 无法读取 " + main
                                      + "（Is a directory）; 为不覆盖它, 本次书籍列表和设置的更改都不会保存"))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("2 books taken back from their files: 乙书.txt, 甲书.txt")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app.stop();
    }
    ASSERT_TRUE(QDir().rmdir(main));
    takenBack("the folder in its place removed");

    startsAsEver(home);
}

// The report's home: five books, then a main preference file that names one of them (restored
// from an older backup, or copied from another machine) beside the description files of the
// others. The next start lists all five again, the one it named still current, and says how many
// came back; the start after tells nothing.
TEST_F(AppEndToEndTest, BooksAnOlderMainFileLeavesOutComeBack)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    QStringList files;
    QStringList all;
    for (const QString name : {"甲书", "乙书", "丙书", "丁书", "戊书"}) {
        files << home.addBook(name + ".txt", Home::oneChapterText(name, QStringLiteral("第一章 开始"),
                                                                  name + QStringLiteral("的一句话。"), 40));
        all << name + ".txt";
    }
    all.sort();
    {
        App app(program(), home.path(), files);
        const QString imported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.count(imported) == 5; }, 60000))
            << app.output().toStdString();
        app.stop();
    }
    ASSERT_EQ(listedBooks(home), all);

    // The older main file: 甲书 alone, current; the others' entries and any list of removed files
    // gone.
    const QString main = home.configFile("preferences.json");
    QFile in(main);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    QJsonObject entries = root["entries"].toObject();
    for (const QString &book : all) {
        if (book != QStringLiteral("甲书.txt"))
            entries.remove("kBookInfoModelPrefixKey-" + book);
    }
    entries["kBookListKey"] = QJsonObject{{"type", "stringList"}, {"value", QJsonArray{QStringLiteral("甲书.txt")}}};
    entries["kCurrentReadBookKey"] = QJsonObject{{"type", "string"}, {"value", QStringLiteral("甲书.txt")}};
    root["entries"] = entries;
    root.remove("removedFiles");
    ASSERT_TRUE(Home::write(main, QJsonDocument(root).toJson()));
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("4 books taken back from their files: ")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Toast] 已恢复 4 本书")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: 甲书.txt")) << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("[Preferences] removed")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("not taken back")) << app.output().toStdString();
    }
    EXPECT_EQ(listedBooks(home), all);
    EXPECT_EQ(home.preferences()["kCurrentReadBookKey"].toObject()["value"].toString(), QStringLiteral("甲书.txt"));
    for (const QString &book : all)
        EXPECT_FALSE(home.storedBook(book).isEmpty()) << book.toStdString();
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("已恢复")) << app.output().toStdString();
    }
    EXPECT_EQ(listedBooks(home), all);
}

} // namespace
