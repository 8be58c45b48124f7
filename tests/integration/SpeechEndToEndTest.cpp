#include "AppProcess.h"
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

#include <cmath>
#include <functional>
#include <optional>

using test_support::envPath;
using test_support::spinUntil;
using app_process::Host;
using app_process::screenshot;

namespace {

// A short book: a title line, then two chapters of a heading and three sentences.
const QString kTitle = QStringLiteral("静夜小书");
const QStringList kChapterOne = {QStringLiteral("第一章 春天"), QStringLiteral("春天来了。"),
                                 QStringLiteral("小草发芽了。"), QStringLiteral("燕子飞回来了。")};
const QStringList kChapterTwo = {QStringLiteral("第二章 夏天"), QStringLiteral("夏天很热。"),
                                 QStringLiteral("我们去游泳。"), QStringLiteral("晚上看星星。")};

constexpr int kRecordRate = 16000;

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

using process_tools::endProcess;
using process_tools::runTool;

// Records the null sink's monitor as raw 16-bit mono samples into a file. A short latency:
// parec's default of about two seconds makes the null sink render in blocks that long, which
// holds back the start of every new utterance.
class Recorder {
public:
    explicit Recorder(const QString &path)
    {
        _process.setStandardOutputFile(path);
        _process.start("parec", {"--device=null.monitor", "--raw", "--format=s16le",
                                 "--rate=" + QString::number(kRecordRate), "--channels=1",
                                 "--latency-msec=50"});
    }

    ~Recorder() { stop(); }

    bool started() { return _process.waitForStarted(5000); }

    void stop() { endProcess(_process); }

private:
    QProcess _process;
};

struct Loudness {
    double rms = 0;
    int audibleTenths = 0; // 100 ms windows whose own level is clearly above silence
    double seconds = 0;
};

// The level of the recording, or of its samples from `from` to `to` (in bytes) when given.
Loudness measure(const QString &path, qint64 from = 0, qint64 to = -1)
{
    QFile file(path);
    Loudness result;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from & ~qint64(1)))
        return result;
    const QByteArray bytes = to < 0 ? file.readAll() : file.read(std::max<qint64>(0, to - from));
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype count = bytes.size() / qsizetype(sizeof(qint16));
    const qsizetype window = kRecordRate / 10;
    double total = 0;
    for (qsizetype start = 0; start < count; start += window) {
        double sum = 0;
        const qsizetype end = std::min(count, start + window);
        for (qsizetype i = start; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        total += sum;
        if (end - start == window && std::sqrt(sum / double(window)) > 300)
            ++result.audibleTenths;
    }
    result.rms = count ? std::sqrt(total / double(count)) : 0;
    result.seconds = double(count) / kRecordRate;
    return result;
}

QStringList lines(const QString &text)
{
    QStringList found;
    for (const QString &line : text.split('\n'))
        found.append(line.trimmed());
    return found;
}

// A task the engine handed to the synthesiser, and the reader's highlight moves while it was heard.
struct SpokenTask {
    QString text;
    int highlightMoves = 0;
};

const QRegularExpression kScheduleLine(
    QStringLiteral(R"(^\[TTS\]:schedule - TTSTask\(\d+\): delay:\w+-cancel:\w+/(.*)\(\d+\)$)"));

// The tasks in the order they were spoken. A highlight move counts for a task from its start
// until the engine reports the task complete; the jump to the last sentence that the engine
// makes at a chapter's end comes after that report and is not counted.
QList<SpokenTask> spokenTasks(const QString &output)
{
    QList<SpokenTask> tasks;
    bool open = false;
    for (const QString &line : lines(output)) {
        const QRegularExpressionMatch schedule = kScheduleLine.match(line);
        if (schedule.hasMatch()) {
            tasks.append({schedule.captured(1), 0});
            open = true;
        } else if (line.startsWith("[TTS]:complete - ")) {
            open = false;
        } else if (open && line == "[ReaderViewModel] update speech progress") {
            ++tasks.last().highlightMoves;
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

TEST(SpeechEndToEndTest, TheSpeechButtonReadsTheImportedBookAloudInOrderIntoTheSecondChapter)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (DISPLAY is not set); run it under scripts/with-xvfb.sh";
    for (const char *tool : {"xdotool", "parec", "pulseaudio"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "needs " << tool << " (xdotool, pulseaudio-utils and pulseaudio in scripts/packages.txt)";
    }
    const QString pulse = envPath("PULSE_SERVER");
    if (!pulse.startsWith("unix:") || !QFileInfo(pulse.mid(5)).exists())
        GTEST_SKIP() << "needs the private sound server of the CTest fixture sound_server (PULSE_SERVER is '"
                     << pulse.toStdString() << "')";
    // Screenshots need ImageMagick's `import`; without it the test runs all the same.
    const bool screenshots = !QStandardPaths::findExecutable("import").isEmpty();

    const QString bin = envPath("QUORVEL_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(app_process::writeReturningUserPreferences(root.filePath("home")));
    ASSERT_TRUE(root.mkpath("books"));
    const QString bookPath = root.filePath("books/" + kTitle + ".txt");
    {
        QFile book(bookPath);
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(bookText().toUtf8());
    }

    Host host(QDir(bin).filePath("quorvel"), root.filePath("home"), {bookPath});
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    // The book from the command line is imported and shown in place of the welcome page.
    ASSERT_TRUE(host.waitForOutput("[FileManageViewModel] import local file, convert finished"))
        << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("welcome status WelcomeStatus.hide",
                                   host.output().indexOf("import local file, convert finished")))
        << host.output().toStdString();

    const QString window = host.findWindow();
    ASSERT_FALSE(window.isEmpty()) << "no visible window of the host";
    const std::optional<QSize> size = app_process::windowSize(window);
    ASSERT_TRUE(size);
    if (screenshots)
        screenshot("speech_e2e_1_book_open.png");

    const QString recording = root.filePath("null-sink.raw");
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";

    // The speech button, 48 by 48, sits 20 from the right and the bottom of the reading area,
    // which reaches the window's right edge while the sidebar is closed.
    const int x = size->width() - 20 - 24;
    const int y = size->height() - 20 - 24;
    const qsizetype clickedAt = host.output().size();
    ASSERT_TRUE(runTool("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y),
                                    "click", "1"}))
        << "cannot click the speech button";
    ASSERT_TRUE(host.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", clickedAt, 10000))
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
    if (screenshots)
        screenshot("speech_e2e_2_chapter_one.png");
    ASSERT_TRUE(host.waitUntil(
        [](const QString &output) {
            const QList<SpokenTask> tasks = spokenTasks(output);
            return !tasks.isEmpty() && tasks.last().text.contains(kChapterTwo.at(1))
                && tasks.last().highlightMoves > 0;
        },
        30000))
        << "speech did not reach the second chapter\n" << host.output().mid(clickedAt).toStdString();
    if (screenshots)
        screenshot("speech_e2e_3_chapter_two.png");

    // The play/pause key (Space unless the user changed it) holds speech and goes on with it.
    ASSERT_TRUE(runTool("xdotool", {"windowfocus", "--sync", window})) << "cannot focus " << window.toStdString();
    const qsizetype pressedAt = host.output().size();
    ASSERT_TRUE(runTool("xdotool", {"key", "space"}));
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
    ASSERT_TRUE(runTool("xdotool", {"key", "space"}));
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

} // namespace
