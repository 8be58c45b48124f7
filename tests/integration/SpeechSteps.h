#pragma once

// The whole app reading a short book aloud through espeak-ng into the private null sink: the book,
// what its log says was spoken and marked, and the clicks of a user who starts speech.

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

namespace speech_steps {

using test_support::envPath;
using test_support::spinUntil;

// A short book: a title line, then two chapters of a heading and three sentences.
inline const QString kTitle = QStringLiteral("静夜小书");
inline const QStringList kChapterOne = {QStringLiteral("第一章 春天"), QStringLiteral("春天来了。"),
                                 QStringLiteral("小草发芽了。"), QStringLiteral("燕子飞回来了。")};
inline const QStringList kChapterTwo = {QStringLiteral("第二章 夏天"), QStringLiteral("夏天很热。"),
                                 QStringLiteral("我们去游泳。"), QStringLiteral("晚上看星星。")};

inline QString bookText()
{
    return kTitle + "\n" + kChapterOne.first() + "\n" + kChapterOne.mid(1).join("") + "\n"
        + kChapterTwo.first() + "\n" + kChapterTwo.mid(1).join("") + "\n";
}

// Every sentence of the book in reading order; the title and the headings are spoken too.
inline QStringList bookSentences()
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

inline QStringList lines(const QString &text)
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

inline const QRegularExpression kScheduleLine(
    QStringLiteral(R"(^\[TTS\]:schedule - TTSTask\(\d+\): delay:\w+-cancel:\w+/(.*)\(\d+\)$)"));
inline const QString kMarkedLine = QStringLiteral("quorvel.reader.marks: marked: ");
inline const QString kSpeechStarted = QStringLiteral("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<");
inline const QString kSpeechEnded = QStringLiteral("[TTS]:>>>>>>>>>>>> END <<<<<<<<<<<<");

// The tasks in the order they were spoken. A highlight move counts for a task from its start
// until the engine reports the task complete; the jump to the last sentence that the engine
// makes at a chapter's end comes after that report and is not counted. A sentence marked while
// a task is heard belongs to it; one marked between tasks belongs to the task that comes next
// (the reader marks a task's first sentence just before the task is handed over).
inline QList<SpokenTask> spokenTasks(const QString &output)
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
inline int sentencesIn(const QString &text, const QStringList &sentences, int first)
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
inline QStringList sentenceRun(const QString &text, const QStringList &sentences, int first)
{
    const int count = sentencesIn(text, sentences, first);
    return count > 0 ? sentences.mid(first, count) : QStringList();
}

// What the app says when speech waits for a sound output.
inline const QString kNoOutputToast = QStringLiteral("[Toast] 没有可用的声音输出，声音恢复后继续朗读");
inline const QString kStateLine = QStringLiteral("[TTS]:state changed - TTSPlayerState.");
inline const QString kWaiting = QStringLiteral("[TTS]:waiting for a sound output");

// Once the no-output toast shown last has left the screen: a wait that begins while it shows is
// rightly not told again, so a test that expects the toast again waits for this first.
inline void waitForNoOutputToastGone(App &host, int limitMs = 15000)
{
    const qsizetype shown = host.output().lastIndexOf(kNoOutputToast);
    if (shown < 0)
        return;
    const QString ended = QStringLiteral("[ToastQueue] ended: ") + kNoOutputToast.mid(QStringLiteral("[Toast] ").size());
    ASSERT_TRUE(host.waitForOutput(ended, shown, limitMs))
        << "the toast did not leave the screen\n" << host.output().mid(shown).toStdString();
}

// The speech state the app logged last, when it logged one after `from`; else empty.
inline QString stateSince(const QString &output, qsizetype from)
{
    const qsizetype at = output.lastIndexOf(kStateLine);
    if (at < from)
        return {};
    return output.mid(at + kStateLine.size()).section('\n', 0, 0).trimmed();
}

// After `from`, speech said once that there is no sound output, within `limitMs`, and waits as
// `loading`.
inline void expectWaitingForOutput(App &host, qsizetype from, int limitMs = 15000)
{
    ASSERT_TRUE(host.waitForOutput(kWaiting, from, limitMs)) << host.output().mid(from).toStdString();
    ASSERT_TRUE(host.waitForOutput(kNoOutputToast, from, 10000)) << host.output().mid(from).toStdString();
    EXPECT_EQ(stateSince(host.output(), from), "loading") << host.output().mid(from).toStdString();
}

// Within `limitMs` of `from` (the server started), speech is playing and heard on the server's
// sink; `recording` is where it is recorded.
inline void expectHeardSoon(App &host, qsizetype from, const QString &recording, int limitMs = 10000)
{
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";
    ASSERT_TRUE(host.waitUntil([&](const QString &) { return measure(recording).audibleTenths >= 3; }, limitMs))
        << "nothing heard " << measure(recording).seconds << " s into the recording\n"
        << host.output().mid(from).toStdString();
    EXPECT_EQ(stateSince(host.output(), from), "playing") << host.output().mid(from).toStdString();
}

// The task that ends with the book's last sentence was heard to its end.
inline bool spokeTheLastSentence(const QString &output)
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

} // namespace speech_steps
