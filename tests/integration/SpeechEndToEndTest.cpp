#include "AppProcess.h"
#include "AudioRecording.h"
#include "OwnSoundServer.h"
#include "ProcessTools.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

using test_support::envPath;
using test_support::spinUntil;

namespace {

// A short book: a title line, then two chapters of a heading and three sentences.
const QString kTitle = QStringLiteral("静夜小书");
const QStringList kChapterOne = {QStringLiteral("第一章 春天"), QStringLiteral("春天来了。"),
                                 QStringLiteral("小草发芽了。"), QStringLiteral("燕子飞回来了。")};
const QStringList kChapterTwo = {QStringLiteral("第二章 夏天"), QStringLiteral("夏天很热。"),
                                 QStringLiteral("我们去游泳。"), QStringLiteral("晚上看星星。")};

QString bookText()
{
    return kTitle + "\n" + kChapterOne.first() + "\n" + kChapterOne.mid(1).join("") + "\n"
        + kChapterTwo.first() + "\n" + kChapterTwo.mid(1).join("") + "\n";
}

// Every sentence of the book in reading order; the title and the headings are spoken too.
QStringList bookSentences()
{
    return QStringList{kTitle} + kChapterOne + kChapterTwo;
}

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using process_tools::endProcess;
using process_tools::runTool;
using audio_recording::kRecordRate;
using audio_recording::Loudness;
using audio_recording::measure;
using audio_recording::Recorder;

QStringList lines(const QString &text)
{
    QStringList found;
    for (const QString &line : text.split('\n'))
        found.append(line.trimmed());
    return found;
}

// A task the engine handed to the synthesiser, the reader's highlight moves while it was heard,
// and the sentences the reader marked for it, in order.
struct SpokenTask {
    QString text;
    int highlightMoves = 0;
    QStringList marked;
};

const QRegularExpression kScheduleLine(
    QStringLiteral(R"(^\[TTS\]:schedule - TTSTask\(\d+\): delay:\w+-cancel:\w+/(.*)\(\d+\)$)"));
const QString kMarkedLine = QStringLiteral("quorvel.reader.marks: marked: ");
const QString kSpeechStarted = QStringLiteral("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<");
const QString kSpeechEnded = QStringLiteral("[TTS]:>>>>>>>>>>>> END <<<<<<<<<<<<");

// The tasks in the order they were spoken. A highlight move counts for a task from its start
// until the engine reports the task complete; the jump to the last sentence that the engine
// makes at a chapter's end comes after that report and is not counted. A sentence marked while
// a task is heard belongs to it; one marked between tasks belongs to the task that comes next
// (the reader marks a task's first sentence just before the task is handed over).
QList<SpokenTask> spokenTasks(const QString &output)
{
    QList<SpokenTask> tasks;
    QStringList pendingMarks;
    bool open = false;
    for (const QString &line : lines(output)) {
        const QRegularExpressionMatch schedule = kScheduleLine.match(line);
        if (schedule.hasMatch()) {
            tasks.append({schedule.captured(1), 0, pendingMarks});
            pendingMarks.clear();
            open = true;
        } else if (line.startsWith("[TTS]:complete - ")) {
            open = false;
        } else if (open && line == "[ReaderViewModel] update speech progress") {
            ++tasks.last().highlightMoves;
        } else if (line.startsWith(kMarkedLine)) {
            QStringList &marks = open ? tasks.last().marked : pendingMarks;
            const QString sentence = line.mid(kMarkedLine.size());
            // A list item made anew for a marked paragraph reports its mark again.
            if (marks.isEmpty() || marks.last() != sentence)
                marks.append(sentence);
        }
    }
    return tasks;
}

// How many of the book's sentences, taken in order from `first`, make up `text`; -1 when the
// text is not such a run.
int sentencesIn(const QString &text, const QStringList &sentences, int first)
{
    QString rest = text;
    int count = 0;
    for (int i = first; i < sentences.size() && !rest.isEmpty(); ++i, ++count) {
        if (!rest.startsWith(sentences.at(i)))
            return -1;
        rest.remove(0, sentences.at(i).size());
    }
    return rest.isEmpty() ? count : -1;
}

// The book's sentences, in order from `first`, that make up `text`; empty when the text is not
// such a run.
QStringList sentenceRun(const QString &text, const QStringList &sentences, int first)
{
    const int count = sentencesIn(text, sentences, first);
    return count > 0 ? sentences.mid(first, count) : QStringList();
}

// The task that ends with the book's last sentence was heard to its end.
bool spokeTheLastSentence(const QString &output)
{
    bool lastTask = false;
    for (const QString &line : lines(output)) {
        const QRegularExpressionMatch schedule = kScheduleLine.match(line);
        if (schedule.hasMatch())
            lastTask = schedule.captured(1).endsWith(kChapterTwo.last());
        else if (lastTask && line == "[TTS]:complete - chapter complete")
            return true;
    }
    return false;
}

class SpeechEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "parec", "pactl", "pulseaudio"}, true);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(home.isValid());
    }

    static QString program() { return QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"); }

    // The speech button, 48 by 48, sits 20 from the right and the bottom of the reading area,
    // which reaches the window's right edge while the sidebar is closed.
    static bool clickSpeechButton(App &app)
    {
        const std::optional<QSize> size = app.windowSize();
        return size && app.click(size->width() - 20 - 24, size->height() - 20 - 24);
    }

    // The imported book is read aloud and the window has the keyboard, as after a user's click.
    static void startSpeakingWithFocus(App &host)
    {
        ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
        const qsizetype clickedAt = host.mark();
        ASSERT_TRUE(clickSpeechButton(host)) << "cannot click the speech button";
        ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", clickedAt, 10000))
            << host.output().mid(clickedAt).toStdString();
        const QString window = host.visibleWindow();
        ASSERT_TRUE(runTool("xdotool", {"windowfocus", "--sync", window})) << "cannot focus " << window.toStdString();
    }

    // A book of a title, one heading and `sentence` said long enough to be heard for minutes.
    QString longBook(const QString &fileName, const QString &title, const QString &heading, const QString &sentence)
    {
        return home.addBook(fileName, Home::oneChapterText(title, heading, sentence, 80));
    }

    // Speech of that book is past its title, in a chapter of its own whose end would stop and
    // start speech anyway.
    static void speakPastTheTitle(App &host, const QString &sentence)
    {
        ASSERT_NO_FATAL_FAILURE(startSpeakingWithFocus(host));
        ASSERT_TRUE(host.waitForOutput(kMarkedLine + sentence, 0, 30000)) << host.output().toStdString();
    }

    // Speech ended for good once the new text was open (`stoppedAt` is where), and the speech
    // button then reads the book from its title; `since` is where the replacement began.
    static void expectReadAgainFromTheTitle(App &host, qsizetype since, const QString &title, const QString &shot,
                                            qsizetype &stoppedAt)
    {
        stoppedAt = host.output().lastIndexOf(kSpeechEnded);
        EXPECT_EQ(host.output().indexOf(kSpeechStarted, stoppedAt), -1)
            << "speech went on\n" << host.output().mid(stoppedAt).toStdString();
        const qsizetype clickedAt = host.mark();
        ASSERT_TRUE(clickSpeechButton(host));
        ASSERT_TRUE(host.waitUntil(
            [&](const QString &output) { return !spokenTasks(output.mid(clickedAt)).isEmpty(); }, 20000))
            << host.output().mid(since).toStdString();
        screenshot(shot);
        const SpokenTask first = spokenTasks(host.output().mid(clickedAt)).first();
        EXPECT_TRUE(first.text.startsWith(title)) << first.text.toStdString();
        ASSERT_FALSE(first.marked.isEmpty());
        EXPECT_EQ(first.marked.first(), title);
    }

    // After `at`, the app saw a device go and paused speech.
    static void expectPausedByUnplugging(App &host, qsizetype at)
    {
        ASSERT_TRUE(host.waitForOutput("RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED", at, 10000))
            << host.output().mid(at).toStdString();
        ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", at, 10000))
            << "taking the device away did not pause speech\n" << host.output().mid(at).toStdString();
    }

    Home home;
};

TEST_F(SpeechEndToEndTest, TheSpeechButtonReadsTheImportedBookAloudInOrderIntoTheSecondChapter)
{
    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
    screenshot("speech_e2e_1_book_open.png");

    const QString recording = home.scratchFile("null-sink.raw");
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";

    const qsizetype clickedAt = host.mark();
    ASSERT_TRUE(clickSpeechButton(host)) << "cannot click the speech button";
    ASSERT_TRUE(host.waitForOutput(kSpeechStarted, clickedAt, 10000))
        << "the click on the speech button did not start speech\n" << host.output().mid(clickedAt).toStdString();

    // Screenshots while each chapter is spoken, taken once its highlight has moved.
    ASSERT_TRUE(host.waitUntil(
        [](const QString &output) {
            const QList<SpokenTask> tasks = spokenTasks(output);
            return !tasks.isEmpty() && tasks.last().text.contains(kChapterOne.at(1))
                && tasks.last().highlightMoves > 0;
        },
        30000))
        << host.output().mid(clickedAt).toStdString();
    screenshot("speech_e2e_2_chapter_one.png");
    ASSERT_TRUE(host.waitUntil(
        [](const QString &output) {
            const QList<SpokenTask> tasks = spokenTasks(output);
            return !tasks.isEmpty() && tasks.last().text.contains(kChapterTwo.at(1))
                && tasks.last().highlightMoves > 0;
        },
        30000))
        << "speech did not reach the second chapter\n" << host.output().mid(clickedAt).toStdString();
    screenshot("speech_e2e_3_chapter_two.png");

    // The play/pause key (Space unless the user changed it) holds speech and goes on with it.
    const qsizetype pressedAt = host.mark();
    ASSERT_TRUE(host.keys({"space"}));
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", pressedAt, 10000))
        << "the play/pause key did not pause speech\n" << host.output().mid(pressedAt).toStdString();
    const qsizetype pausedAt = host.output().size();
    // A moment into the pause, once what was under way has drained, the sink hears nothing.
    const auto waitMs = [&host](int ms) {
        QDeadlineTimer deadline(ms);
        host.waitUntil([&deadline](const QString &) { return deadline.hasExpired(); }, ms + 1000);
    };
    waitMs(700);
    const qint64 quietFrom = QFileInfo(recording).size();
    waitMs(800);
    const qint64 quietTo = QFileInfo(recording).size();
    const qsizetype resumedAt = host.output().size();
    EXPECT_FALSE(host.output().mid(pausedAt).contains("[ReaderViewModel] update speech progress"))
        << "the highlight moved while speech was paused\n" << host.output().mid(pressedAt).toStdString();
    ASSERT_TRUE(host.keys({"space"}));
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", resumedAt, 10000))
        << "the play/pause key did not resume speech\n" << host.output().mid(pressedAt).toStdString();
    ASSERT_TRUE(host.waitUntil(spokeTheLastSentence, 30000))
        << "the second chapter was not spoken to its end\n" << host.output().mid(clickedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.stopped",
                                   host.output().lastIndexOf("[TTS]:complete - chapter complete"), 10000));
    recorder.stop();
    host.stop();
    const QString spoken = host.output().mid(clickedAt);

    // The click reached the speech controller as a start.
    EXPECT_TRUE(spoken.contains("app.click.click_readbook.book-0607 {ev: 1")) << spoken.toStdString();

    // Every sentence was handed to the synthesiser once, in book order, from the title through
    // the end of the second chapter; and the reader's highlight moved from sentence to sentence
    // while each task was heard.
    const QList<SpokenTask> tasks = spokenTasks(spoken);
    const QStringList sentences = bookSentences();
    QStringList texts;
    int next = 0;
    for (const SpokenTask &task : tasks) {
        texts.append(task.text);
        const int count = sentencesIn(task.text, sentences, next);
        ASSERT_GT(count, 0) << "spoken out of order: " << task.text.toStdString() << "\n" << spoken.toStdString();
        // The first sentence is marked when the task starts; each further one is a move.
        EXPECT_GE(task.highlightMoves, count - 1) << "the highlight did not follow " << task.text.toStdString()
                                              << "\n" << spoken.toStdString();
        // The sentence marked is the one being spoken: the task's sentences, one after the
        // other, and none of another task's.
        EXPECT_EQ(task.marked, sentenceRun(task.text, sentences, next))
            << "marked other sentences than those spoken\n" << spoken.toStdString();
        next += count;
    }
    EXPECT_EQ(texts.join(""), sentences.join("")) << spoken.toStdString();
    EXPECT_EQ(next, sentences.size());
    EXPECT_FALSE(spoken.contains("TTS-synthesis failed")) << spoken.toStdString();
    EXPECT_FALSE(spoken.contains("播放错误")) << spoken.toStdString();

    // The synthesiser's audio reached the sound server: the null sink heard speech.
    const Loudness loudness = measure(recording);
    EXPECT_GT(loudness.seconds, 5.0);
    EXPECT_GT(loudness.rms, 300.0) << "the null sink was silent";
    EXPECT_GE(loudness.audibleTenths, 50) << "less than five seconds of speech were heard over "
                                          << loudness.seconds << " s";
    EXPECT_GT(quietTo - quietFrom, kRecordRate / 2) << "the recorder stalled during the pause";
    EXPECT_LT(measure(recording, quietFrom, quietTo).rms, 50.0) << "speech went on while paused";
}

// The sentence a "book info sync" line reports, as (chapter, paragraph, sentence).
std::optional<std::array<int, 3>> syncedPosition(const QString &line)
{
    const QRegularExpressionMatch match =
        QRegularExpression(R"(book info sync: chapter\((\d+)\)-paragraph\((\d+)\)-sentence\((\d+)\))").match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return std::array<int, 3>{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

TEST_F(SpeechEndToEndTest, AfterARestartTheSpeechButtonSpeaksFromTheSavedPosition)
{
    // Two chapters longer than the window, so that the page turns land inside the second.
    const auto paragraph = [](const QString &chapter, int i) {
        return QStringList{QStringLiteral("%1的第%2段在这里。").arg(chapter).arg(i),
                           QStringLiteral("这是%1第%2段的第二句话。").arg(chapter).arg(i)};
    };
    QStringList lines{QStringLiteral("翻页小书"), QStringLiteral("第一章 山里")};
    for (int i = 1; i <= 30; ++i)
        lines << paragraph(QStringLiteral("山里"), i).join("");
    lines << QStringLiteral("第二章 海边");
    for (int i = 1; i <= 30; ++i)
        lines << paragraph(QStringLiteral("海边"), i).join("");
    const QString book = home.addBook(QStringLiteral("翻页小书.txt"), lines.join('\n') + '\n');
    ASSERT_FALSE(book.isEmpty());

    std::optional<std::array<int, 3>> saved;
    {
        App first(program(), home.path(), {book});
        ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
        // Page by page with the next-page key until the reading position is in the second chapter.
        for (int turn = 0; turn < 20 && !(saved && (*saved)[0] == 2); ++turn) {
            const qsizetype pressedAt = first.mark();
            ASSERT_TRUE(first.keys({"Right"}));
            ASSERT_TRUE(first.waitForOutput("book info sync: ", pressedAt, 10000)) << first.output().toStdString();
            // The next key once this page is drawn, so that no turn is taken mid-way.
            const std::optional<QSize> size = first.windowSize();
            ASSERT_TRUE(size);
            const app_process::Seen turned =
                app_process::waitForPicture(first, {.what = "the turned page drawn", .still = QRect(QPoint(0, 0), *size)});
            ASSERT_TRUE(turned) << turned.failure.toStdString();
            const QString after = first.output().mid(pressedAt);
            saved = syncedPosition(after.mid(after.lastIndexOf("book info sync: ")));
        }
        ASSERT_TRUE(saved && (*saved)[0] == 2) << first.output().toStdString();
        screenshot("speech_e2e_resume_1_chapter_two.png");
        EXPECT_FALSE(first.output().contains("[TTS]:>>>>>>>>>>>> START")) << "speech started before it was asked to";
        // Closed by the close button, the right-most of the title bar (46 wide).
        const std::optional<QSize> size = first.windowSize();
        ASSERT_TRUE(size);
        ASSERT_TRUE(first.click(size->width() - 23, 26));
        ASSERT_TRUE(first.waitForExit()) << "the close button did not end the app";
        // The position saved last, which a save held back at the quit may have moved on.
        const QString &output = first.output();
        saved = syncedPosition(output.mid(output.lastIndexOf("book info sync: ")));
        ASSERT_TRUE(saved && (*saved)[0] == 2) << output.toStdString();
    }

    // Started again over the same home, the app opens the book where it was left; the speech
    // button speaks from that sentence.
    App second(program(), home.path());
    ASSERT_TRUE(second.waitForOutput("[ReaderApp] main window shown")) << second.output().toStdString();
    ASSERT_TRUE(second.waitForOutput("welcome status WelcomeStatus.hide")) << second.output().toStdString();
    ASSERT_FALSE(second.visibleWindow().isEmpty());
    // The click needs the book drawn where it was left, and the speech button on it.
    const std::optional<QSize> size = second.windowSize();
    ASSERT_TRUE(size);
    const app_process::Seen restarted =
        app_process::waitForPicture(second, {.what = "the restarted window at rest", .still = QRect(QPoint(0, 0), *size)});
    ASSERT_TRUE(restarted) << restarted.failure.toStdString();
    screenshot("speech_e2e_resume_2_restarted.png");
    const qsizetype clickedAt = second.mark();
    ASSERT_TRUE(clickSpeechButton(second));
    ASSERT_TRUE(second.waitUntil(
        [&](const QString &output) { return !spokenTasks(output.mid(clickedAt)).isEmpty(); }, 20000))
        << second.output().mid(clickedAt).toStdString();
    const QString expected = (*saved)[1] == 0
        ? QStringLiteral("第二章 海边")
        : paragraph(QStringLiteral("海边"), (*saved)[1]).at((*saved)[2]);
    const SpokenTask task = spokenTasks(second.output().mid(clickedAt)).first();
    EXPECT_TRUE(task.text.startsWith(expected))
        << "speech started at " << task.text.left(40).toStdString() << ", not at " << expected.toStdString();
    ASSERT_FALSE(task.marked.isEmpty());
    EXPECT_EQ(task.marked.first(), expected);
}

TEST_F(SpeechEndToEndTest, DownWhileSpeakingMovesSpeechToTheNextParagraph)
{
    // Paragraphs of three sentences, the first of each long enough that the key comes while it
    // is heard.
    const QStringList first{QStringLiteral("第一段的第一句话很长我们要慢慢地把它读完一个字也不能少。"),
                            QStringLiteral("第一段的第二句话。"), QStringLiteral("第一段的第三句话。")};
    const QStringList second{QStringLiteral("第二段的第一句话也很长它讲的是海边那一座白色的灯塔。"),
                             QStringLiteral("第二段的第二句话。"), QStringLiteral("第二段的第三句话。")};
    const QString book = home.addBook(
        QStringLiteral("段落小书.txt"),
        QStringLiteral("段落小书\n第一章 海边\n") + first.join("") + "\n" + second.join("") + "\n");
    ASSERT_FALSE(book.isEmpty());
    App app(program(), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();

    const qsizetype clickedAt = app.mark();
    ASSERT_TRUE(clickSpeechButton(app));
    ASSERT_TRUE(app.waitForOutput(kMarkedLine + first.first(), clickedAt, 30000))
        << "speech did not reach the first paragraph\n" << app.output().mid(clickedAt).toStdString();
    const qsizetype pressedAt = app.mark();
    ASSERT_TRUE(app.keys({"Down"}));
    ASSERT_TRUE(app.waitUntil(
        [&](const QString &output) {
            const QList<SpokenTask> tasks = spokenTasks(output.mid(pressedAt));
            return !tasks.isEmpty() && tasks.last().marked.contains(second.at(1));
        },
        30000))
        << "speech did not go on in the next paragraph\n" << app.output().mid(clickedAt).toStdString();
    screenshot("speech_e2e_down_next_paragraph.png");
    app.stop();

    // Speech went on with the second paragraph's first sentence; the rest of the first was
    // neither marked nor handed over again.
    const QString spoken = app.output().mid(clickedAt);
    const QList<SpokenTask> after = spokenTasks(app.output().mid(pressedAt));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_TRUE(after.first().text.startsWith(second.join(""))) << after.first().text.toStdString();
    EXPECT_EQ(after.first().marked.mid(0, 2), second.mid(0, 2)) << spoken.toStdString();
    for (const QString &skipped : first.mid(1))
        EXPECT_FALSE(spoken.contains(kMarkedLine + skipped)) << "marked " << skipped.toStdString();
}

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

// Taking the output device away pauses speech, whatever window is in front; a device that
// arrives while the app's window is in front resumes it.
TEST_F(SpeechEndToEndTest, AnOutputDeviceTakenAwayPausesSpeechAndOneArrivingResumesIt)
{
    // Headphones of their own beside the server's null sink, which keeps playing the speech.
    auto plugIn = [] {
        return runTool("pactl", {"load-module", "module-null-sink", "sink_name=quorvel_headphones"});
    };
    std::optional<QString> headphones = plugIn();
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    struct Unload {
        std::optional<QString> &module;
        ~Unload()
        {
            if (module)
                runTool("pactl", {"unload-module", module->trimmed()});
        }
    } unload{headphones};

    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_NO_FATAL_FAILURE(startSpeakingWithFocus(host));

    const qsizetype unpluggedAt = host.mark();
    ASSERT_TRUE(runTool("pactl", {"unload-module", headphones->trimmed()}));
    headphones.reset();
    ASSERT_NO_FATAL_FAILURE(expectPausedByUnplugging(host, unpluggedAt));
    screenshot("speech_e2e_4_device_gone.png");

    const qsizetype pluggedAt = host.mark();
    headphones = plugIn();
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    ASSERT_TRUE(host.waitForOutput("RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", pluggedAt, 10000))
        << host.output().mid(pluggedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", pluggedAt, 10000))
        << "a device arriving did not resume speech\n" << host.output().mid(pluggedAt).toStdString();
}

// The sound server restarts while the book is read aloud (an update, a crash), and comes back
// only after the app has looked for it for some seconds: the app finds it again, speech goes
// on, and the devices that come and go afterwards still pause and resume speech.
TEST_F(SpeechEndToEndTest, AfterTheSoundServerRestartsDevicesStillPauseAndResumeSpeech)
{
    const QString missing = own_sound_server::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    // A server of the test's own, which the app is started with.
    own_sound_server::OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    const own_sound_server::ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());

    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_NO_FATAL_FAILURE(startSpeakingWithFocus(host));

    const qsizetype restartedAt = host.mark();
    server.stop();
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server lost, reconnecting in 250 ms", restartedAt, 10000))
        << host.output().mid(restartedAt).toStdString();
    // Its attempts after 250, 500, 1000 and 2000 ms have failed: it has been away for longer
    // than a single retry of a few seconds would wait.
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server lost, reconnecting in 4000 ms", restartedAt, 30000))
        << host.output().mid(restartedAt).toStdString();
    const qsizetype goneAt = host.mark();
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server reconnected", restartedAt, 40000))
        << host.output().mid(restartedAt).toStdString();
    // The speech goes on through the server that came back.
    ASSERT_TRUE(host.waitForOutput("[TTS]:complete - ", goneAt, 20000))
        << "speech stopped for good with the sound server\n" << host.output().mid(goneAt).toStdString();
    screenshot("speech_e2e_5_server_restarted.png");

    // Headphones plugged in and pulled out again.
    const std::optional<QString> headphones =
        server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_headphones"});
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    ASSERT_TRUE(host.waitForOutput("RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", restartedAt, 10000))
        << host.output().mid(restartedAt).toStdString();
    const qsizetype unpluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"unload-module", headphones->trimmed()}));
    ASSERT_NO_FATAL_FAILURE(expectPausedByUnplugging(host, unpluggedAt));
    screenshot("speech_e2e_6_paused_after_restart.png");

    const qsizetype pluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_headphones"}));
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", pluggedAt, 10000))
        << "a device arriving did not resume speech\n" << host.output().mid(pluggedAt).toStdString();
}

} // namespace
