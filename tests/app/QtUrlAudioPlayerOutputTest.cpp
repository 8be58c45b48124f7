#include "OwnSoundServer.h"
#include "UrlAudioPlayerFixture.h"

#include "base/tts/player/QtUrlAudioPlayer.h"

#include <QList>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// The Qt Multimedia player against real audio from devserver and a sound server of the test's
// own, which the test starts late, stops and starts again.
namespace url_audio_output_test {

using own_sound_server::OwnSoundServer;
using own_sound_server::ScopedEnv;
using test_support::spinUntil;

class QtUrlAudioPlayerOutputTest : public url_audio_test::QtUrlAudioPlayerTest {
protected:
    void SetUp() override
    {
        url_audio_test::QtUrlAudioPlayerTest::SetUp();
        const auto problem = noBackend();
        ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
        const QString missing = own_sound_server::missing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // A player, what it reports, and what it says of its sound output, in order.
    struct Watched {
        QtUrlAudioPlayer player{QStringLiteral("book_tts")};
        Heard heard{player};
        QList<bool> outputs;

        Watched()
        {
            QObject::connect(&player, &UrlAudioPlayer::outputChanged, [this](bool available) { outputs << available; });
        }
    };

    static void settle(int ms) { spinUntil([] { return false; }, ms); }

    // Plays `url` until the player waits for an output, fails or ends.
    static void playUntilAWaitOrAnEnd(Watched &watched, const QString &url)
    {
        watched.player.play(QUrl(url));
        ASSERT_TRUE(spinUntil([&] {
            return !watched.outputs.isEmpty() || !watched.heard.errors.isEmpty() || watched.heard.completed > 0;
        }, 10000)) << "neither a wait nor an end within 10 s; states: " << watched.heard.states.join(' ').toStdString();
    }

    OwnSoundServer sound;
    const ScopedEnv pulse{"PULSE_SERVER", sound.address().toLocal8Bit()};
};

// No sound server as the source is to play: it waits, unplayed and silent, instead of playing
// into nothing as if heard; once the server is there it plays from its start and is heard.
TEST_F(QtUrlAudioPlayerOutputTest, ASourceWaitsForASoundServerThatIsNotThereAndPlaysOnceItComes)
{
    const QString url = audioUrl(QStringLiteral("你好，世界。我们走过第一座山，看见很多的树。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    Watched watched;
    auto &[player, heard, outputs] = watched;

    ASSERT_NO_FATAL_FAILURE(playUntilAWaitOrAnEnd(watched, url));
    EXPECT_EQ(outputs, QList<bool>{false});
    EXPECT_TRUE(player.outputMissing());
    // Some seconds without a server: nothing plays and nothing ends.
    settle(2500);
    EXPECT_TRUE(heard.positions.isEmpty()) << describe(heard.positions);
    EXPECT_TRUE(heard.states.isEmpty()) << heard.states.join(' ').toStdString();
    EXPECT_EQ(heard.completed, 0);

    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    Sink sink;
    ASSERT_TRUE(sink.recorder.started()) << "parec did not start";
    ASSERT_TRUE(spinUntil([&] { return heard.completed > 0 || !heard.errors.isEmpty(); }, 30000))
        << "no end within 30 s of the server; states: " << heard.states.join(' ').toStdString();
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(outputs, (QList<bool>{false, true}));
    EXPECT_FALSE(player.outputMissing());
    EXPECT_EQ(heard.states, (QStringList{"playing", "completed"}));
    ASSERT_FALSE(heard.positions.isEmpty());
    EXPECT_LT(heard.positions.first().second, 500) << "not from its start: " << describe(heard.positions);
    EXPECT_GE(sink.audibleTenthsSince(0), 3) << "not heard on the server that came";
}

// The sound server goes away while the source is heard: the media player's error is taken for the
// lost output, not reported; the source waits through a pause and a play, and once the server is
// back goes on from where it was, heard, to its end.
TEST_F(QtUrlAudioPlayerOutputTest, ASourceWhoseSoundServerGoesAwayWaitsAndGoesOnAtItsPlace)
{
    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    QStringList sentences;
    for (int i = 1; i <= 3; ++i)
        sentences << QStringLiteral("我们走过第%1座山，看见很多很多的树和花。").arg(i);
    const QString url = audioUrl(sentences.join(QString()));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    Watched watched;
    auto &[player, heard, outputs] = watched;

    player.play(QUrl(url));
    ASSERT_TRUE(spinUntil(
        [&] { return (!heard.positions.isEmpty() && heard.positions.last().second > 1500) || !heard.errors.isEmpty(); },
        20000))
        << "not playing past 1.5 s; states: " << heard.states.join(' ').toStdString();
    ASSERT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    ASSERT_GT(heard.duration, 5000) << "too short to be lost midway";

    sound.stop();
    ASSERT_TRUE(spinUntil([&] { return !outputs.isEmpty() || !heard.errors.isEmpty() || heard.completed > 0; }, 10000))
        << "the loss went unnoticed; states: " << heard.states.join(' ').toStdString();
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(outputs, QList<bool>{false});
    EXPECT_EQ(heard.completed, 0);
    const qsizetype lostAt = heard.positions.size();
    const qint64 lastHeard = heard.positions.last().second;
    ASSERT_LT(lastHeard, heard.duration - 1000) << "lost too near the end";

    // Paused and played meanwhile: the states say so; nothing plays.
    player.pause();
    player.resume();
    settle(1500);
    EXPECT_EQ(heard.states, (QStringList{"playing", "paused", "playing"}));
    EXPECT_EQ(heard.positions.size(), lostAt) << describe(heard.positions);
    EXPECT_TRUE(player.outputMissing());

    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start again";
    Sink sink;
    ASSERT_TRUE(sink.recorder.started()) << "parec did not start";
    ASSERT_TRUE(spinUntil([&] { return heard.completed > 0 || !heard.errors.isEmpty(); }, 30000))
        << "no end within 30 s of the server's return; states: " << heard.states.join(' ').toStdString();
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(outputs, (QList<bool>{false, true}));
    EXPECT_EQ(heard.states, (QStringList{"playing", "paused", "playing", "completed"}));
    ASSERT_GT(heard.positions.size(), lostAt) << "no position after the return";
    EXPECT_GE(heard.positions.at(lostAt).second, lastHeard - 100)
        << "started over: " << describe(heard.positions);
    ASSERT_NO_FATAL_FAILURE(expectNoJumpBack(heard.positions, 0));
    EXPECT_GE(sink.audibleTenthsSince(0), 10) << "less than a second heard after the return";
}

// While it lives, this process can open no further descriptor, as under a low `ulimit -n` that
// the process has reached: the soft limit is its lowest free descriptor.
class NoDescriptorLeft {
public:
    NoDescriptorLeft()
    {
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        _set = lowest >= 0 && ::close(lowest) == 0 && ::getrlimit(RLIMIT_NOFILE, &_saved) == 0;
        rlimit low = _saved;
        low.rlim_cur = rlim_t(lowest);
        _set = _set && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~NoDescriptorLeft()
    {
        if (_set)
            ::setrlimit(RLIMIT_NOFILE, &_saved);
    }
    NoDescriptorLeft(const NoDescriptorLeft &) = delete;
    NoDescriptorLeft &operator=(const NoDescriptorLeft &) = delete;
    bool isSet() const { return _set; }

private:
    rlimit _saved{};
    bool _set = false;
};

// A source waits without a sound server, and the next look for one cannot even ask: there is no
// descriptor left for its socket. That is no missing output that a server coming would end, but a
// failure of the source, told once with its reason; nothing is looked for or played afterwards.
TEST_F(QtUrlAudioPlayerOutputTest, ALookThatCannotAskTheSoundServerFailsTheSourceOnceWithTheReason)
{
    const QString url = audioUrl(QStringLiteral("你好，世界。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    Watched watched;
    auto &[player, heard, outputs] = watched;
    ASSERT_NO_FATAL_FAILURE(playUntilAWaitOrAnEnd(watched, url));
    ASSERT_EQ(outputs, QList<bool>{false});
    {
        const NoDescriptorLeft limit;
        ASSERT_TRUE(limit.isSet());
        // The next look comes within a second.
        spinUntil([&] { return !heard.errors.isEmpty(); }, 5000);
    }
    ASSERT_EQ(heard.errors, QStringList{"-4 socket(): Too many open files"});
    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    settle(2500);
    EXPECT_EQ(heard.errors.size(), 1) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(outputs, QList<bool>{false});
    EXPECT_TRUE(heard.positions.isEmpty()) << describe(heard.positions);
    EXPECT_EQ(heard.completed, 0);
}

// An error of the media player where the output is there is the source's own: reported once, as
// before, and no wait.
TEST_F(QtUrlAudioPlayerOutputTest, AnErrorOfTheMediaPlayerWithTheOutputThereIsReported)
{
    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    const QString url = audioUrl(QStringLiteral("你好。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    // Fetched in full, but not audio: the media player fails to play it.
    ASSERT_TRUE(server.script(QUrl(url).path().mid(1), {{"mode", "badjson"}}));
    Watched watched;
    auto &[player, heard, outputs] = watched;

    player.play(QUrl(url));
    ASSERT_TRUE(spinUntil([&] { return !heard.errors.isEmpty() || heard.completed > 0 || !outputs.isEmpty(); }, 20000))
        << "no end within 20 s; states: " << heard.states.join(' ').toStdString();
    settle(1500);
    EXPECT_EQ(heard.errors.size(), 1) << heard.errors.join(", ").toStdString();
    EXPECT_TRUE(outputs.isEmpty());
    EXPECT_FALSE(player.outputMissing());
    EXPECT_EQ(heard.completed, 0);
}

// Run by the test below in a process of its own, which lowers its descriptor limit to leave
// QUORVEL_TEST_FREE_DESCRIPTORS free, makes the cloud player and plays a source that cannot be
// fetched; prints the error it got, then "DONE". Without a guard it may never get that far.
TEST(FewDescriptorsChild, DISABLED_PlaysWithTheDescriptorsLeft)
{
    const int wanted = qEnvironmentVariableIntValue("QUORVEL_TEST_FREE_DESCRIPTORS");
    std::set<int> open;
    DIR *dir = ::opendir("/proc/self/fd");
    ASSERT_NE(dir, nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
            open.insert(std::atoi(entry->d_name));
    }
    ::closedir(dir);
    // The lowest limit under which `wanted` descriptors are free: those inherited above it stay
    // open and count for nothing.
    int limit = 0;
    for (int free = 0; free < wanted; ++limit)
        free += open.count(limit) == 0 ? 1 : 0;
    rlimit low{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &low), 0);
    low.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::unique_ptr<UrlAudioPlayer> player = UrlAudioPlayer::create(QStringLiteral("book_tts"));
    QString error;
    QObject::connect(player.get(), &UrlAudioPlayer::errorOccurred,
                     [&](int code, const QString &message) { error = QString::number(code) + " " + message; });
    // Nothing listens there: the fetch fails at once.
    player->play(QUrl(QStringLiteral("http://127.0.0.1:9/audio.wav")));
    spinUntil([&] { return !error.isEmpty(); }, 20000);
    std::printf("ERROR %s\nDONE\n", qPrintable(error));
    std::fflush(stdout);
}

// Few descriptors left: no player is made, for Qt Multimedia's output would wait for good inside
// GStreamer and hold the window with it; the source fails at once with the reason, which ends
// speech. With enough left the player is made and fails only at the fetch.
TEST(QtUrlAudioPlayerDescriptorsTest, WithTooFewDescriptorsLeftNoPlayerIsMadeAndTheSourceFailsWithWhy)
{
    struct Case {
        int free;
        const char *said;
    };
    const Case cases[] = {
        {6, "ERROR -4 Too many open files: "},
        {QtUrlAudioPlayer::kDescriptorsForAPlayer - 1, "ERROR -4 Too many open files: "},
        {QtUrlAudioPlayer::kDescriptorsForAPlayer + 8, "ERROR 1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.free);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVEL_TEST_FREE_DESCRIPTORS"), QString::number(c.free));
        const test_support::KilledChild child = test_support::killChildAfter(
            QStringLiteral("FewDescriptorsChild.DISABLED_PlaysWithTheDescriptorsLeft"), environment, "DONE", 0);
        ASSERT_TRUE(child.reached) << "the child never got an answer from its player:\n" << child.said.toStdString();
        EXPECT_TRUE(child.said.contains(c.said)) << child.said.toStdString();
    }
}

} // namespace url_audio_output_test
