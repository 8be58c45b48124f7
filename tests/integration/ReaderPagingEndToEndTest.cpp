#include "AppProcess.h"
#include "OneBookApp.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <memory>
#include <optional>


namespace {

// Paragraphs of `characters` characters (the splitter keeps up to 500 in one) in sentences of 30,
// every sentence numbered so that no two lines look alike.
QString bookText(int paragraphs, int characters)
{
    QString text = QStringLiteral("长河书\n第1章 河边\n");
    for (int p = 0; p < paragraphs; ++p) {
        QString paragraph;
        for (int s = 0; paragraph.size() < characters; ++s) {
            const QString number = QStringLiteral("第%1段第%2句").arg(p).arg(s);
            paragraph += number + QStringLiteral("河水从山里流出来经过村庄和田野一直流到远方的大海").left(29 - number.size())
                         + QStringLiteral("。");
        }
        text += paragraph.left(characters) + QLatin1Char('\n');
    }
    return text;
}

QJsonObject preference(const char *type, const QString &value)
{
    return QJsonObject{{"type", type}, {"value", value}};
}

// The reading area lies below the title bar.
constexpr int kTitleBar = 52;
// The floating buttons (speech, back-to) lie over the bottom right of the reading area.
constexpr int kButtonsWidth = 190;

// Page `page` of `pages` side by side in a window of `size`, as far as text is compared there:
// the buttons' columns are left out.
QRect pageArea(const QSize &size, int page, int pages)
{
    const int width = size.width() / pages;
    return QRect(page * width, kTitleBar, width - (page == pages - 1 ? kButtonsWidth : 0), size.height() - kTitleBar);
}

// The rows of `area` with text, as bands [top, bottom) in picture rows.
QList<QPair<int, int>> textBands(const QImage &image, const QRect &area)
{
    QList<QPair<int, int>> bands;
    int top = -1;
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        const bool ink = y <= area.bottom() && screen_regions::inkIn(image, QRect(area.left(), y, area.width(), 1)) > 0;
        if (ink && top < 0)
            top = y;
        if (!ink && top >= 0) {
            bands.append({top, y});
            top = -1;
        }
    }
    return bands;
}

// How many pixels of two pictures of one size differ. The book's lines differ only in their
// numbers, too little for a mean difference to tell.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return count;
}

// Pictures of text that show the same, to a few pixels.
constexpr int kAlikePixels = 20;

// The first column of `area` with text; its right edge when none.
int textLeft(const QImage &image, const QRect &area)
{
    for (int x = area.left(); x <= area.right(); ++x) {
        if (screen_regions::inkIn(image, QRect(x, area.top(), 1, area.height())) > 0)
            return x;
    }
    return area.right();
}

// Rows [fromA, fromA + rows) of `areaA` in `a` show the text that rows [fromB, fromB + rows) of
// `areaB` in `b` show, from where it begins on the left (the two pages of a spread need not
// place it alike).
bool rowsAlike(const QImage &a, const QRect &areaA, int fromA, const QImage &b, const QRect &areaB, int fromB, int rows)
{
    const int leftA = textLeft(a, QRect(areaA.left(), fromA, areaA.width(), rows));
    const int leftB = textLeft(b, QRect(areaB.left(), fromB, areaB.width(), rows));
    const int width = std::min(areaA.right() - leftA, areaB.right() - leftB);
    return width > 0
        && differingPixels(a.copy(leftA, fromA, width, rows), b.copy(leftB, fromB, width, rows)) <= kAlikePixels;
}

class ReaderPagingEndToEndTest : public testing::Test, public app_process::OneBookApp {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"}, needsSound());
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }
    virtual bool needsSound() const { return false; }

    // The app on a book of `paragraphs` paragraphs of `characters` characters in a new home with
    // these preferences.
    void start(int paragraphs, int characters, const QJsonObject &preferences = {})
    {
        OneBookApp::start(kBook, bookText(paragraphs, characters), preferences);
    }

    // The window's picture once its pages have come to rest (the speech button beside them
    // moves while speech plays).
    QImage atRest(const QString &what, const std::function<bool(const QImage &)> &ready = {}, qsizetype from = -1)
    {
        const QSize area = size();
        const app_process::Seen seen = app_process::waitForPicture(
            *app, {.what = what,
                   .ready = ready,
                   .still = QRect(0, kTitleBar, area.width() - kButtonsWidth, area.height() - kTitleBar)});
        EXPECT_TRUE(seen) << seen.failure.toStdString() << "\n"
                          << (from >= 0 ? app->output().mid(from).toStdString() : std::string());
        return seen.image;
    }

    // Turns a page with `turn` and waits for the log line `logged` and for new pages at rest;
    // the new picture.
    QImage turned(const std::function<bool()> &turn, const QString &logged, const QImage &before, const QString &what)
    {
        const qsizetype from = app->mark();
        EXPECT_TRUE(turn());
        EXPECT_TRUE(app->waitForOutput(logged, from, 10000)) << app->output().mid(from).toStdString();
        const QSize area = size();
        const QRect pages(0, kTitleBar, area.width() - kButtonsWidth, area.height() - kTitleBar);
        const QImage was = before.copy(pages);
        const QImage after = atRest(
            what, [&](const QImage &shot) { return differingPixels(shot.copy(pages), was) > kAlikePixels; }, from);
        // The next click is not the second of a double click.
        app->runFor(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        return after;
    }

    // Forward from `before` to `after`: what the last page `from` cut at its bottom opens the
    // first page `to`, whole. True when the last page cut a line of text at all.
    bool expectCutLineOpensTheNextPage(const QImage &before, const QRect &from, const QImage &after, const QRect &to)
    {
        const QList<QPair<int, int>> last = textBands(before, from);
        const QList<QPair<int, int>> next = textBands(after, to);
        if (last.isEmpty() || next.isEmpty()) {
            ADD_FAILURE() << "a page without text";
            return false;
        }
        if (last.last().second <= from.bottom())
            return false;
        // The next page's first line is the cut one: its part shown below is its top.
        const int shown = from.bottom() + 1 - last.last().first;
        EXPECT_LT(shown, next.first().second - next.first().first) << "the cut line is not whole on the next page";
        EXPECT_TRUE(rowsAlike(before, from, last.last().first, after, to, next.first().first, shown))
            << "the line cut at the bottom does not open the next page";
        return true;
    }

    // Turns on `count` times and back as often: each turn shows new pages, and a line cut at
    // the bottom of a page opens the page after it whole, in reading order (the right page after
    // the left one, a spread after the one before). Where every paragraph is taller than the
    // page, each turn back shows the pages shown before again.
    void pageThrough(int count, int pages, bool allTaller)
    {
        const QSize area = size();
        const QString mode = pages == 2 ? QStringLiteral("double") : QStringLiteral("single");
        const QRect first = pageArea(area, 0, pages);
        const QRect last = pageArea(area, pages - 1, pages);
        const auto expectSpreadInOrder = [&](const QImage &earlier, const QImage &later) {
            int cuts = expectCutLineOpensTheNextPage(earlier, last, later, first);
            if (pages == 2)
                cuts += expectCutLineOpensTheNextPage(later, first, later, last);
            return cuts;
        };
        QList<QImage> shown{atRest(QStringLiteral("the first pages at rest"))};
        ASSERT_FALSE(shown.first().isNull());
        int cuts = 0;
        for (int i = 1; i <= count; ++i) {
            SCOPED_TRACE(i);
            const QImage next = turned(
                [&] {
                    return pages == 2 ? app->click(area.width() * 3 / 4, area.height() / 2) : app->keys({"Right"});
                },
                QStringLiteral("[ReaderViewModel] scroll to next page"), shown.last(),
                QStringLiteral("the pages after turn %1").arg(i));
            ASSERT_FALSE(next.isNull());
            next.save(app_process::screenshotPath(QStringLiteral("paging_%1_%2.png").arg(mode).arg(i)));
            cuts += expectSpreadInOrder(shown.last(), next);
            shown.append(next);
        }
        // Back, one turn at a time to the second pages (the first ones start at the list's
        // margin, which a turn back to them does not keep).
        QImage later = shown.last();
        for (int i = count - 1; i >= 1; --i) {
            SCOPED_TRACE(i);
            const QImage back = turned(
                [&] { return pages == 2 ? app->click(area.width() / 4, area.height() / 2) : app->keys({"Left"}); },
                QStringLiteral("[ReaderViewModel] scroll to previous page"), later,
                QStringLiteral("the pages back at turn %1").arg(i));
            ASSERT_FALSE(back.isNull());
            back.save(app_process::screenshotPath(QStringLiteral("paging_%1_back_%2.png").arg(mode).arg(i)));
            cuts += expectSpreadInOrder(back, later);
            if (allTaller) {
                const QRect all(0, kTitleBar, area.width() - kButtonsWidth, area.height() - kTitleBar);
                EXPECT_LE(differingPixels(back.copy(all), shown.at(i).copy(all)), kAlikePixels)
                    << "turning back does not show the pages of turn " << i << " again";
            }
            later = back;
        }
        EXPECT_GT(cuts, 0) << "no page cut a line: the checks above were never made";
    }

    static inline const QString kBook = QStringLiteral("长河书.txt");
};

// At the first start's 800 x 600 with the largest font and line spacing every paragraph is
// taller than the page.
TEST_F(ReaderPagingEndToEndTest, ThePageKeysPageThroughParagraphsTallerThanThePage)
{
    start(30, 480, {{"kBookTextFontKey", preference("double", "26")}, {"kBookRowSpaceKey", preference("double", "2.5")}});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(size(), QSize(800, 600));
    pageThrough(6, 1, true);
}

// At the least width for two pages, the default look: paragraphs of 500 characters are taller
// than a page, yet every spread shows text, and nothing saved is ahead of what was shown.
TEST_F(ReaderPagingEndToEndTest, TwoPagesAtTheirLeastWidthShowEverySpreadAndSaveNothingAhead)
{
    start(30, 500);
    if (HasFatalFailure())
        return;
    qsizetype from = app->mark();
    ASSERT_TRUE(app_process::xdotool({"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(app_process::xdotool({"windowsize", "--sync", window, "970", "965"}));
    ASSERT_TRUE(app->waitForOutput("app.click.click_double.book-0607 {ev: 2", from, 10000))
        << app->output().mid(from).toStdString();
    ASSERT_EQ(size(), QSize(970, 965));
    // The switch's toast lies over the pages until it has gone.
    ASSERT_TRUE(app->waitForOutput(QStringLiteral("[ToastQueue] ended: 已切换为双列渲染模式, 点击左右翻页"), from, 10000))
        << app->output().mid(from).toStdString();
    const QSize area = size();
    const auto bothPagesShowText = [&](const QImage &shot) {
        return !textBands(shot, pageArea(area, 0, 2)).isEmpty() && !textBands(shot, pageArea(area, 1, 2)).isEmpty();
    };
    ASSERT_TRUE(bothPagesShowText(atRest(QStringLiteral("two pages of text"))));
    from = app->mark();
    // Some of these paragraphs only just fit: the rule for those that fit applies among them.
    pageThrough(6, 2, false);
    const QString seen = app->output().mid(from);
    EXPECT_FALSE(seen.contains("ScrollEdgeStatus.onePageInLeft")) << "the whole book taken as on screen";
    EXPECT_FALSE(seen.contains("ScrollEdgeStatus.trailing")) << "the end of the book taken as on screen";
    for (const QString &name : QDir(app_process::screenshotPath({})).entryList({"paging_double_*.png"})) {
        const QImage shot(app_process::screenshotPath(name));
        EXPECT_TRUE(bothPagesShowText(shot)) << name.toStdString() << ": a blank page";
    }
    // The place saved is the first paragraph on the left page or before it, never the end.
    app->stop();
    const QJsonObject stored = home->storedBook(kBook);
    EXPECT_LT(stored.value("progress").toDouble(1), 1);
    EXPECT_LT(stored.value("paragraphIndex").toInt(100), 10);
}

class ReaderSpeechFollowEndToEndTest : public ReaderPagingEndToEndTest {
protected:
    bool needsSound() const override { return true; }
};

// Speech from a sentence low on the page: as it reads on below the page, the view follows the
// marked sentence inside its paragraph, which is taller than the page.
TEST_F(ReaderSpeechFollowEndToEndTest, TheViewFollowsTheSpokenSentenceInsideAParagraphTallerThanThePage)
{
    start(4, 480, {{"kBookTextFontKey", preference("double", "26")}, {"kBookRowSpaceKey", preference("double", "2.5")}});
    if (HasFatalFailure())
        return;
    const QSize area = size();
    const QRect page = pageArea(area, 0, 1);
    const QImage before = atRest(QStringLiteral("the first page at rest"));
    ASSERT_FALSE(before.isNull());
    // The lowest line of the tall paragraph with room for the menu below it.
    const QList<QPair<int, int>> bands = textBands(before, page);
    int line = -1;
    for (const auto &[top, bottom] : bands) {
        if ((top + bottom) / 2 + 140 < area.height())
            line = (top + bottom) / 2;
    }
    ASSERT_GT(line, area.height() / 2);
    qsizetype from = app->mark();
    ASSERT_TRUE(app->click(300, line, 3));
    ASSERT_TRUE(app->waitForOutput("[MouseRegion] right mouse offset", from, 10000)) << app->output().mid(from).toStdString();
    const app_process::Seen menu = app_process::waitForPicture(
        *app, {.what = "the reader's menu", .ready = app_process::changedFrom(before, QRect(300, line, 110, 128)),
               .still = QRect(300, line, 110, 128)});
    ASSERT_TRUE(menu) << menu.failure.toStdString();
    // "从本句朗读", the menu's first item.
    from = app->mark();
    ASSERT_TRUE(app->click(340, line + 16));
    ASSERT_TRUE(app->waitForOutput("[TTS]:state changed - TTSPlayerState.playing", from, 20000))
        << app->output().mid(from).toStdString();

    // Sentence after sentence, the one spoken is marked on the page at rest, also once it has
    // gone on below the page twice (once the paragraph's top is at the page's top, bringing that
    // back no longer shows the sentence); never the back-to-spoken button.
    const auto marked = [&](const QImage &shot) {
        int pixels = 0;
        for (int y = page.top(); y <= page.bottom(); y += 2)
            for (int x = page.left(); x <= page.right(); x += 2)
                pixels += (shot.pixel(x, y) & 0xFFFFFF) == 0xD9D9D9 ? 1 : 0;
        return pixels > 200;
    };
    const QRect backToSpoken(area.width() - 88 - 80, area.height() - 20 - 48, 80, 48);
    QImage shot;
    const QString markedLine = QStringLiteral("quorvel.reader.marks: marked: ");
    QString last;
    qsizetype at = from;
    // The next sentence marked after `at` (a sentence's item made anew reports its mark again),
    // and where.
    const auto nextMarked = [&](const QString &output) -> std::optional<std::pair<qsizetype, QString>> {
        for (qsizetype found = output.indexOf(markedLine, at); found >= 0;
             found = output.indexOf(markedLine, found + 1)) {
            const QString text = output.mid(found + markedLine.size()).section('\n', 0, 0).trimmed();
            if (text != last)
                return std::pair{found, text};
        }
        return std::nullopt;
    };
    for (int sentence = 0; sentence < 9; ++sentence) {
        SCOPED_TRACE(sentence);
        ASSERT_TRUE(app->waitUntil([&](const QString &output) { return nextMarked(output).has_value(); }, 60000))
            << app->output().mid(from).toStdString();
        const auto [found, text] = *nextMarked(app->output());
        at = found + 1;
        last = text;
        shot = atRest(QStringLiteral("the spoken sentence marked on the page"), marked, from);
        ASSERT_FALSE(shot.isNull());
        shot.save(app_process::screenshotPath(QStringLiteral("paging_speech_%1.png").arg(sentence)));
        EXPECT_EQ(screen_regions::commonColour(shot, backToSpoken), QStringLiteral("#ffffff"))
            << "the back-to-spoken button shows";
    }
    EXPECT_GT(differingPixels(shot.copy(page), before.copy(page)), kAlikePixels) << "the view never moved on";
    // Visible from the first spoken sentence on.
    const QString seen = app->output().mid(app->output().indexOf("[ReaderViewModel] speech visible true", from));
    EXPECT_FALSE(seen.contains("[ReaderViewModel] speech visible false")) << seen.toStdString();
}

} // namespace
