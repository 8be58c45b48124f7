#include "AppProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;
using test_support::envPath;

namespace {

constexpr int kChapters = 5000;

// A title line and 5000 chapters of a sentence each; only the last one holds a Latin word.
QString longBookText()
{
    QStringList lines{QStringLiteral("五千章书")};
    for (int i = 1; i <= kChapters; ++i) {
        lines << QStringLiteral("第%1章 河边").arg(i)
              << (i == kChapters ? QStringLiteral("lighthouse 在海边。") : QStringLiteral("河水流到远方。"));
    }
    return lines.join('\n') + '\n';
}

// Pixels of the current chapter's green text in `area`.
int greenIn(const QImage &shot, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            count += colour.red() < 90 && colour.green() > 140 && colour.blue() > 60 && colour.blue() < 170
                && colour.green() - colour.blue() > 40;
        }
    }
    return count;
}

class ChapterPanelEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }
};

// The reader taken to the last of 5000 chapters by a search hit; the chapter panel reached from
// the open search panel, and then from the settings panel, shows that chapter's row, marked,
// without a single turn of the wheel.
TEST_F(ChapterPanelEndToEndTest, TheChapterPanelReachedFromTheSearchOrSettingsPanelShowsTheCurrentChapter)
{
    // The settings guide seen already: the settings panel opens without it.
    Home home({{"kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    ASSERT_TRUE(home.isValid());
    const QString book = home.addBook(QStringLiteral("五千章书.txt"), longBookText());
    ASSERT_FALSE(book.isEmpty());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);
    const int sidebarLeft = size->width() - 222;
    // The rows of the chapter list, below the panel's title.
    const QRect rows(sidebarLeft + 8, 52 + 48 + 8, 222 - 16, size->height() - 52 - 48 - 16);
    const QRect panel(sidebarLeft, 52, 222, size->height() - 52);

    // The search panel from its title-bar button; the hit in the last chapter takes the reader
    // there.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(size->width() - 230 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened search", from)) << app.output().mid(from).toStdString();
    const app_process::Seen searchShown =
        app_process::waitForPicture(app, {.what = "the search panel at rest", .still = panel});
    ASSERT_TRUE(searchShown) << searchShown.failure.toStdString();
    from = app.mark();
    ASSERT_TRUE(app.click(sidebarLeft + 111, 52 + 12 + 16));
    ASSERT_TRUE(app.type("lighthouse")) << app.typingProblem().toStdString();
    ASSERT_TRUE(app.waitForOutput("search.click.click_search.book-0607 {od: lighthouse,", from))
        << app.output().mid(from).toStdString();
    const QRect firstResult(sidebarLeft + 12, 52 + 12 + 32 + 12 + 8, 222 - 24, 50);
    const app_process::Seen hit = app_process::waitForPicture(
        app, {.what = "the hit listed", .ready = [&](const QImage &shot) { return screen_regions::inkIn(shot, firstResult) > 50; },
              .still = panel});
    ASSERT_TRUE(hit) << hit.failure.toStdString();
    from = app.mark();
    ASSERT_TRUE(app.click(firstResult.center().x(), firstResult.center().y()));
    ASSERT_TRUE(app.waitForOutput(QStringLiteral("book info sync: chapter(%1)-").arg(kChapters), from))
        << app.output().mid(from).toStdString();

    // Another page shown takes the chapter list back to its top; each time the chapter panel
    // comes up, it shows the current chapter.
    struct Step {
        const char *what;
        QPoint button;
        const char *opened;
    };
    const QPoint chapterButton(size->width() - 162, 26);
    const QPoint settingsButton(size->width() - 190 - 12, 26);
    int shot = 0;
    for (const Step &step : {Step{"from the search panel", chapterButton, "opened chapters"},
                             Step{"to the settings panel", settingsButton, "opened settings"},
                             Step{"from the settings panel", chapterButton, "opened chapters"}}) {
        SCOPED_TRACE(step.what);
        const QImage before = app_process::grabWindow(app.visibleWindow());
        ASSERT_FALSE(before.isNull());
        from = app.mark();
        ASSERT_TRUE(app.click(step.button.x(), step.button.y()));
        ASSERT_TRUE(app.waitForOutput(QStringLiteral("[RightSidebar] ") + step.opened, from))
            << app.output().mid(from).toStdString();
        const bool chapters = step.button == chapterButton;
        const auto switched = app_process::changedFrom(before, panel);
        const app_process::Seen seen = app_process::waitForPicture(
            app, {.what = chapters ? QStringLiteral("the current chapter's row marked in the chapter panel, ") + step.what
                                   : QStringLiteral("the settings panel drawn"),
                  .ready = [&](const QImage &picture) { return switched(picture) && (!chapters || greenIn(picture, rows) > 20); },
                  .still = panel});
        ASSERT_TRUE(seen) << seen.failure.toStdString();
        seen.image.save(app_process::screenshotPath(QStringLiteral("chapter_panel_e2e_%1.png").arg(++shot)));
    }
}

} // namespace
