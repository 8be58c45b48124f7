#include "SpeechSteps.h"

namespace speech_steps {
namespace {

// Another text of the same file name, handed over by a later launch while the book is read
// aloud, and the overwrite confirmed: the old text is spoken no further, and the speech button
// reads the new text from its beginning.
TEST_F(SpeechEndToEndTest, OverwritingTheBookBeingReadAloudEndsItsSpeechAndTheNewTextIsReadFromItsStart)
{
    const QString missing = app_process::missingForDesktop({"import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString sentence = QStringLiteral("旧的这一句要读很久。");
    const QString old = longBook(QStringLiteral("同名.txt"), QStringLiteral("旧书"), QStringLiteral("第一章 旧"), sentence);
    ASSERT_FALSE(old.isEmpty());
    const QString otherFolder = home.scratchFile("other");
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    const QString replacement = otherFolder + "/同名.txt";
    ASSERT_TRUE(Home::write(replacement, QStringLiteral("新书\n第一章 新\n新的第一句。新的第二句。\n").toUtf8()));

    App host(program(), home.path(), {old});
    ASSERT_NO_FATAL_FAILURE(speakPastTheTitle(host, sentence));
    const qsizetype handedAt = host.mark();
    App later(program(), home.path(), {replacement});
    ASSERT_TRUE(later.waitForExit(20000)) << later.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("[Alert] show: 此书籍已存在, 是否覆盖?", handedAt, 20000))
        << host.output().mid(handedAt).toStdString();
    const qsizetype confirmedAt = host.mark();
    ASSERT_TRUE(app_process::answerAlert(host, true)) << "no question on the window";
    ASSERT_TRUE(host.waitForOutput(kSpeechEnded, confirmedAt, 10000))
        << "speech of the old text went on\n" << host.output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[FileManageViewModel] import local file, convert finished", confirmedAt))
        << host.output().mid(confirmedAt).toStdString();
    // The new text on screen, its loading notice gone.
    ASSERT_TRUE(host.waitForOutput("[ReaderViewModel][DataViewModel] book info updated, current: chapter(0)",
                                   confirmedAt))
        << "the reader did not open the new text\n" << host.output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("welcome status WelcomeStatus.hide",
                                   host.output().indexOf("[ReaderViewModel][DataViewModel] book info updated", confirmedAt)))
        << host.output().mid(confirmedAt).toStdString();

    // Ended for good, not between two chapters.
    qsizetype stoppedAt = 0;
    ASSERT_NO_FATAL_FAILURE(
        expectReadAgainFromTheTitle(host, confirmedAt, QStringLiteral("新书"), "speech_e2e_overwritten.png", stoppedAt));
    for (const SpokenTask &task : spokenTasks(host.output().mid(stoppedAt)))
        EXPECT_FALSE(task.text.contains(QStringLiteral("旧"))) << "spoke the old text: " << task.text.toStdString();
}

// The book being read aloud divided anew from its menu in the chapter panel: speech of the old
// division ends, and the speech button reads the book from its start, as the dialog warns.
TEST_F(SpeechEndToEndTest, DividingTheBookBeingReadAloudAnewEndsItsSpeechAndItIsReadFromItsStart)
{
    const QString missing = app_process::missingForDesktop({"import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString sentence = QStringLiteral("这一句要读很久很久。");
    const QString book = longBook(QStringLiteral("重分.txt"), QStringLiteral("重分之书"), QStringLiteral("第一章 重分"), sentence);
    ASSERT_FALSE(book.isEmpty());
    App host(program(), home.path(), {book});
    ASSERT_NO_FATAL_FAILURE(speakPastTheTitle(host, sentence));

    const std::optional<QSize> size = host.windowSize();
    ASSERT_TRUE(size);
    const QSize area = *size;
    // The chapter panel from the title bar: its rows come in from the right.
    const QRect panel(area.width() - 200, 100, 180, 200);
    const QImage closed = app_process::grabWindow(host.visibleWindow());
    ASSERT_FALSE(closed.isNull());
    const qsizetype openedAt = host.mark();
    ASSERT_TRUE(host.click(area.width() - 162, 26));
    ASSERT_TRUE(host.waitForOutput("[RightSidebar] opened chapters", openedAt)) << host.output().mid(openedAt).toStdString();
    const app_process::Seen opened = app_process::waitForPicture(
        host, {.what = "the chapter panel open", .ready = app_process::changedFrom(closed, panel), .still = panel});
    ASSERT_TRUE(opened) << opened.failure.toStdString();
    // The book's row heads the list; its menu opens below the pointer, its items 33 apart, the
    // third "重新划分章节".
    const QPoint onRow(area.width() - 150, 123);
    ASSERT_TRUE(host.click(onRow.x(), onRow.y(), 3));
    const QRect menu(onRow.x(), onRow.y() + 4, 100, 110);
    const app_process::Seen menuShown = app_process::waitForPicture(
        host, {.what = "the book's menu open", .ready = app_process::changedFrom(opened.image, menu), .still = menu});
    ASSERT_TRUE(menuShown) << menuShown.failure.toStdString();
    screenshot("speech_e2e_redivide_menu.png");
    ASSERT_TRUE(host.click(onRow.x() + 40, onRow.y() + 17 + 2 * 33));
    // The dialog, centred, with its green "确定" 114 below the middle.
    const QPoint confirm(area.width() / 2, area.height() / 2 + 114);
    const app_process::Seen dialog = app_process::waitForPicture(
        host, {.what = "the re-division dialog with its green button",
               .ready = [&](const QImage &shot) { return (shot.pixel(confirm) & 0xFFFFFF) == 0x00B86F; },
               .still = QRect(confirm - QPoint(60, 20), QSize(120, 40))});
    ASSERT_TRUE(dialog) << dialog.failure.toStdString();
    screenshot("speech_e2e_redivide_dialog.png");
    const qsizetype confirmedAt = host.mark();
    ASSERT_TRUE(host.click(confirm.x(), confirm.y()));
    ASSERT_TRUE(host.waitForOutput("[ReaderViewModel] convert BookInfo finish", confirmedAt, 30000))
        << host.output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput(kSpeechEnded, confirmedAt, 10000))
        << "speech of the old division went on\n" << host.output().mid(confirmedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[ReaderViewModel][DataViewModel] book info updated, current: chapter(0)", confirmedAt))
        << "the reader did not open the book divided anew\n" << host.output().mid(confirmedAt).toStdString();
    // Its loading notice gone: the speech button shows again.
    ASSERT_TRUE(host.waitForOutput("welcome status WelcomeStatus.hide",
                                   host.output().indexOf("[ReaderViewModel][DataViewModel] book info updated", confirmedAt)))
        << host.output().mid(confirmedAt).toStdString();

    // Ended for good: nothing started again once the new division was open.
    qsizetype stoppedAt = 0;
    ASSERT_NO_FATAL_FAILURE(expectReadAgainFromTheTitle(host, confirmedAt, QStringLiteral("重分之书"),
                                                        "speech_e2e_redivided.png", stoppedAt));
}

} // namespace
} // namespace speech_steps
