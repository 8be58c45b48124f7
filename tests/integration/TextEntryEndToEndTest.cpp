#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using app_process::App;
using app_process::Home;
using app_process::xdotool;
using test_support::envPath;

namespace {

// Three chapters of numbered paragraphs, each with an advertisement to filter out. What the test
// types is ASCII: xdotool types other characters by remapping a key, and a client may take the
// first such key before it has seen the new mapping.
QString bookText()
{
    QString text = QStringLiteral("山路书\n");
    for (int chapter = 1; chapter <= 3; ++chapter) {
        text += QStringLiteral("第%1章 山路\n").arg(chapter);
        for (int paragraph = 1; paragraph <= 20; ++paragraph)
            text += QStringLiteral("第%1章第%2段。adtext山路弯弯曲曲地通向远方的村子，我们一直走到天黑。\n")
                        .arg(chapter)
                        .arg(paragraph);
    }
    return text;
}

// The first paragraph of page 0 that the reader reported last, or -1.
int lastTopParagraph(const QString &output)
{
    static const QRegularExpression visible(QStringLiteral(R"(visible paragraph index\(0\): \((\d+)\))"));
    int top = -1;
    for (auto it = visible.globalMatch(output); it.hasNext();)
        top = it.next().captured(1).toInt();
    return top;
}

// The keywords ("od") of the search events in the output, in order: the search runs on each
// change of the field's text.
QStringList searchedKeywords(const QString &output)
{
    static const QRegularExpression event(
        QStringLiteral(R"(addDot dot : search\.click\.click_search\.book-0607 \{od: ([^,}]*)[,}])"));
    QStringList keywords;
    for (auto it = event.globalMatch(output); it.hasNext();)
        keywords.append(it.next().captured(1));
    return keywords;
}

// The app on one book, in a home of its own, with the window focused for typing.
class TextEntryEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        home = std::make_unique<Home>();
        ASSERT_TRUE(home->isValid());
        const QString book = home->addBook(QStringLiteral("山路书.txt"), bookText());
        ASSERT_FALSE(book.isEmpty());
        app.emplace(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home->path(), QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        ASSERT_TRUE(app->waitForOutput("KeyProc - listen")) << app->output().toStdString();
        window = app->visibleWindow();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
        const std::optional<QSize> found = app->windowSize();
        ASSERT_TRUE(found);
        size = *found;
    }

    // Keys typed the moment a dialog or panel shows, as a quick hand types them; the field must
    // hold every one of them before anything confirms it.
    void typeAtOnce(const QString &text)
    {
        const qsizetype from = app->mark();
        ASSERT_TRUE(xdotool({"key", "ctrl+a"}).has_value() && app_process::typeAscii(text, 40));
        ASSERT_TRUE(app->waitForField(text, from)) << app->typingProblem().toStdString();
    }

    // The field gave the keyboard back after `since`: Space reaches the shortcuts again.
    void expectShortcutsWork(qsizetype since)
    {
        ASSERT_TRUE(app->waitForOutput("KeyProc - listen", since, 10000)) << app->output().mid(since).toStdString();
        const qsizetype from = app->mark();
        ASSERT_TRUE(xdotool({"key", "space"}));
        EXPECT_TRUE(app->waitForOutput("flagKeyCode [32]", from, 10000))
            << "Space did not reach the shortcuts\n" << app->output().mid(from).toStdString();
    }

    // The window's picture once `ready` holds on it and `still` (all of it when empty) has come to
    // rest; a null one, with the failure reported, when that did not happen.
    QImage waitFor(const QString &what, const std::function<bool(const QImage &)> &ready = {}, QRect still = {})
    {
        const app_process::Seen seen = app_process::waitForPicture(
            *app, {.what = what, .ready = ready, .still = still.isEmpty() ? QRect(QPoint(0, 0), size) : still});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    }

    // The menu a right click at `point` opens drawn over what `before` showed.
    QImage waitForMenu(const QPoint &point, const QImage &before)
    {
        const QRect menu(point, QSize(110, 128));
        return waitFor("the menu drawn", app_process::changedFrom(before, menu, 10), menu);
    }

    // The chapter panel, then the menu of the book's row, at `onRow`, drawn.
    void openBookMenu()
    {
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(size.width() - 162, 26));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened chapters", from)) << app->output().mid(from).toStdString();
        const QImage panel = waitFor("the chapter panel at rest");
        ASSERT_FALSE(panel.isNull());
        onRow = QPoint(size.width() - 150, 123);
        ASSERT_TRUE(app->click(onRow.x(), onRow.y(), 3));
        ASSERT_FALSE(waitForMenu(onRow, panel).isNull());
    }

    // The book's record as the app stored it.
    QJsonObject storedRecord() const { return home->storedBook("山路书.txt"); }

    std::unique_ptr<Home> home;
    std::optional<App> app;
    QString window;
    QSize size;
    QPoint onRow;
};

// The text filter from the reader's menu opens with the keyboard in its field, Return adds the
// filter, and the reader stays where it stood: the filtered text is shown in place, and the
// stored position is not the book's start.
TEST_F(TextEntryEndToEndTest, ATextFilterTypedAndConfirmedWithReturnKeepsTheReadingPlace)
{
    // Well into the first chapter.
    for (int step = 0; step < 10; ++step)
        ASSERT_TRUE(xdotool({"mousemove", "--window", window, "300", "400", "click", "5"}));
    ASSERT_TRUE(app->waitUntil([](const QString &output) { return lastTopParagraph(output) >= 8; }, 10000))
        << app->output().toStdString();
    const QImage scrolled = waitFor("the scroll ended");
    ASSERT_FALSE(scrolled.isNull());
    const int before = lastTopParagraph(app->output());

    const QPoint onText(300, 250);
    qsizetype from = app->mark();
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, QString::number(onText.x()), QString::number(onText.y()),
                         "sleep", "0.6", "click", "3"}));
    ASSERT_TRUE(app->waitForOutput("[MouseRegion] right mouse offset", from, 10000));
    ASSERT_FALSE(waitForMenu(onText, scrolled).isNull());
    // "广告过滤", the menu's fourth item.
    ASSERT_TRUE(app->click(onText.x() + 40, onText.y() + 112));
    ASSERT_TRUE(app->waitForOutput("KeyProc - unListen", from, 5000))
        << "the filter's field did not take the keyboard\n" << app->output().mid(from).toStdString();
    ASSERT_NO_FATAL_FAILURE(typeAtOnce(QStringLiteral("adtext")));
    app_process::screenshot("text_entry_filter_typed.png");
    from = app->mark();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(app->waitForOutput("book info sync: ", from, 10000)) << app->output().mid(from).toStdString();
    // The filtered text drawn in place; a jump to the start would have come with it, and a
    // second lets a late one show.
    ASSERT_FALSE(waitFor("the filtered text at rest").isNull());
    app->runFor(1000);
    app_process::screenshot("text_entry_filter_added.png");

    const QString after = app->output().mid(from);
    EXPECT_FALSE(after.contains("book info sync: chapter(0)-paragraph(0)-sentence(0)")) << after.toStdString();
    const int top = lastTopParagraph(app->output());
    EXPECT_GE(top, before - 1) << "the reader left its place\n" << after.toStdString();
    EXPECT_LE(top, before + 1) << after.toStdString();
    expectShortcutsWork(from);

    app->stop();
    const QJsonObject record = storedRecord();
    EXPECT_EQ(record.value("filterTextList").toArray().first().toObject().value("content").toString(),
              QStringLiteral("adtext"));
}

// The rename dialog of the chapter panel's book menu and the search panel take what is typed
// the moment they open; Return confirms; the shortcuts work once the field is gone.
TEST_F(TextEntryEndToEndTest, RenameAndSearchTakeTypingAtOnceAndReturnConfirms)
{
    // The book row's menu and its first item, "修改书名".
    ASSERT_NO_FATAL_FAILURE(openBookMenu());
    qsizetype from = app->mark();
    ASSERT_TRUE(app->click(onRow.x() + 40, onRow.y() + 17));
    ASSERT_TRUE(app->waitForOutput("KeyProc - unListen", from, 5000))
        << "the rename dialog's field did not take the keyboard\n" << app->output().mid(from).toStdString();
    ASSERT_NO_FATAL_FAILURE(typeAtOnce(QStringLiteral("New Road")));
    app_process::screenshot("text_entry_rename_typed.png");
    from = app->mark();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(app->waitForOutput("book info sync: ", from, 5000)) << app->output().mid(from).toStdString();
    expectShortcutsWork(from);

    // The search button opens the search panel with the keyboard in its field.
    from = app->mark();
    ASSERT_TRUE(app->click(size.width() - 242, 26));
    ASSERT_TRUE(app->waitForOutput("KeyProc - unListen", from, 5000))
        << "the search field did not take the keyboard\n" << app->output().mid(from).toStdString();
    ASSERT_NO_FATAL_FAILURE(typeAtOnce(QStringLiteral("adtext")));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // Every key typed reached the search, the first too.
    const auto searched = [&] {
        return searchedKeywords(app->output().mid(from)).join(QStringLiteral(" | ")).toStdString();
    };
    const auto whole = [from](const QString &output) {
        return searchedKeywords(output.mid(from)).contains(QStringLiteral("adtext"));
    };
    EXPECT_TRUE(app->waitUntil(whole, 5000))
        << "searched for: " << searched() << "\n" << app->output().mid(from).toStdString();
    EXPECT_EQ(searchedKeywords(app->output().mid(from)).value(0).toStdString(), "a") << "searched for: " << searched();
    waitFor("the search's results at rest", {}, QRect(size.width() - 222, 52, 222, size.height() - 52));
    app_process::screenshot("text_entry_search_typed.png");
    from = app->mark();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    expectShortcutsWork(from);

    app->stop();
    EXPECT_EQ(storedRecord().value("customName").toString(), QStringLiteral("New Road"));
}

// A rule longer than the division dialog's field shows: the field scrolls to the caret, at its
// start and at its end, where what is typed then appears; closing the dialog gives the keyboard
// back.
TEST_F(TextEntryEndToEndTest, ALongRuleInTheDivisionDialogScrollsToWhereItIsTyped)
{
    const QPoint middle(size.width() / 2, size.height() / 2);
    // The book row's menu and its third item, "重新划分章节".
    ASSERT_NO_FATAL_FAILURE(openBookMenu());
    ASSERT_TRUE(app->click(onRow.x() + 40, onRow.y() + 17 + 2 * 33));
    const QPoint confirm = middle + QPoint(0, 114);
    const QImage dialog = waitFor("the division dialog with its green button", [&](const QImage &shot) {
        return (shot.pixel(confirm) & 0xFFFFFF) == 0x00B86F;
    });
    ASSERT_FALSE(dialog.isNull());
    // The rule list under the rule's row; its second item, "自定义规则", opens the field.
    ASSERT_TRUE(app->click(middle.x(), middle.y() - 125));
    const QRect list(middle.x() - 160, middle.y() - 110, 320, 100);
    const QImage listed = waitFor("the rule list open", app_process::changedFrom(dialog, list), list);
    ASSERT_FALSE(listed.isNull());
    ASSERT_TRUE(app->click(middle.x() - 140, middle.y() - 43));
    ASSERT_FALSE(waitFor("the rule list closed", app_process::changedFrom(listed, list)).isNull());
    ASSERT_TRUE(app->click(middle.x(), middle.y() - 8));

    // About fourteen lines of the field, which shows seven.
    QString rule = QStringLiteral("^(");
    for (int part = 1; rule.size() < 600; ++part)
        rule += QStringLiteral("Chapter %1|Part %1 [A-Z]+|").arg(part);
    rule += QStringLiteral(").*");
    ASSERT_TRUE(app->type(rule, 10)) << app->typingProblem().toStdString();
    const QRect field(middle.x() - 176, middle.y() - 84, 352, 132);
    ASSERT_TRUE(xdotool({"key", "ctrl+Home"}));
    const QImage atStart = waitFor("the rule's start in the field", {}, field);
    ASSERT_FALSE(atStart.isNull());
    app_process::screenshot("text_entry_rule_start.png");
    ASSERT_TRUE(xdotool({"key", "ctrl+End"}));
    qsizetype from = app->mark();
    ASSERT_TRUE(app_process::typeAscii(QStringLiteral("ZZZ"), 40));
    ASSERT_TRUE(app->waitForField(rule + QStringLiteral("ZZZ"), from)) << app->typingProblem().toStdString();
    EXPECT_FALSE(waitFor("the rule's end in the field", app_process::changedFrom(atStart, field), field).isNull())
        << "the field still shows the rule's start";
    app_process::screenshot("text_entry_rule_end.png");

    // The cross in the dialog's corner closes it.
    from = app->mark();
    ASSERT_TRUE(app->click(middle.x() - 210 + 28, middle.y() - 194 + 24));
    expectShortcutsWork(from);
}

} // namespace
