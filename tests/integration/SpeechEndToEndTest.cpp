#include "EspeakData.h"
#include "SpeechSteps.h"

namespace speech_steps {
namespace {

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

// espeak-ng's data without the Mandarin dictionary (a partial install): the speech button ends
// speech with the synthesiser's reason at once, instead of a silent run through the book shown
// as playing; speech stays at the title, where the next press starts again and says so again,
// and no listening time is counted.
TEST_F(SpeechEndToEndTest, AVoiceWithoutItsDictionarySaysWhyAndSpeechStaysAtItsSentence)
{
    const espeak_data::PartialCopy data({"cmn_dict"});
    ASSERT_TRUE(data.isValid()) << espeak_data::PartialCopy::problem().toStdString();
    const test_support::ScopedEnv espeak("ESPEAK_DATA_PATH", data.path().toLocal8Bit());
    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
    const QString toast = QStringLiteral("[Toast] 播放错误：the voice \"cmn\" cannot speak: espeak-ng's dictionary ")
        + data.path() + QStringLiteral("/cmn_dict cannot be read (No such file or directory)(-3)");

    const qsizetype firstAt = host.mark();
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        const qsizetype clickedAt = host.mark();
        ASSERT_TRUE(clickSpeechButton(host)) << "cannot click the speech button";
        ASSERT_TRUE(host.waitForOutput(toast, clickedAt, 20000)) << host.output().mid(clickedAt).toStdString();
        ASSERT_TRUE(host.waitForOutput(kStateLine + "stopped", clickedAt, 10000))
            << host.output().mid(clickedAt).toStdString();
        if (press == 1)
            screenshot("speech_e2e_no_dictionary.png");
        // One task handed over, the title's, and nothing after it marked.
        const QList<SpokenTask> tasks = spokenTasks(host.output().mid(clickedAt));
        ASSERT_EQ(tasks.size(), 1) << host.output().mid(clickedAt).toStdString();
        EXPECT_EQ(tasks.first().text, kTitle);
        EXPECT_EQ(tasks.first().marked, QStringList{kTitle});
    }
    host.stop();
    // No task was taken as heard.
    const QString output = host.output();
    EXPECT_EQ(output.indexOf("[TTS]:complete - ", firstAt), -1) << output.mid(firstAt).toStdString();
    const QString increase = QStringLiteral("[PraiseGuide]increase:speakingTime-");
    for (const QString &counted : app_process::linesStartingWith(output.mid(firstAt), increase))
        EXPECT_EQ(counted, increase + "0");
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

} // namespace
} // namespace speech_steps
