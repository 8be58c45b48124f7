#pragma once

// Shared by the tests of the Qt Multimedia player against real audio from devserver: the fixture
// with its null-sink recording and what a player reports, and the fetched files.

#include "AudioRecording.h"
#include "BackendFixture.h"

#include "base/tts/platform/TTSRequestApi.h"
#include "base/tts/player/FetchedAudioFiles.h"
#include "base/tts/player/QtUrlAudioPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaEnum>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace url_audio_test {

// The Qt Multimedia adapter against real audio from devserver.
class QtUrlAudioPlayerTest : public backend::BackendTest {
protected:
    // Why the media backend cannot play here, or nothing.
    static std::optional<QString> noBackend()
    {
        QMediaPlayer probe;
        if (!probe.isAvailable())
            return QStringLiteral("Qt Multimedia has no media backend here");
        if (qgetenv("QT_MEDIA_BACKEND") == "ffmpeg")
            return std::nullopt;
        // The GStreamer backend needs the http source and the decoding bin.
        const QStringList dirs{"/usr/lib/x86_64-linux-gnu/gstreamer-1.0", "/usr/lib/gstreamer-1.0",
                               "/usr/lib64/gstreamer-1.0"};
        for (const char *plugin : {"libgstsoup.so", "libgstplayback.so", "libgstwavparse.so"}) {
            bool found = false;
            for (const QString &dir : dirs)
                found = found || QFileInfo::exists(dir + '/' + plugin);
            if (!found)
                return QStringLiteral("the GStreamer plug-in %1 is not installed").arg(plugin);
        }
        return std::nullopt;
    }

    // Longer than a source takes to load again at its place.
    static constexpr qint64 kStallMs = 4000;
    // Longer than the pauses of the speech and a reload at a new rate together.
    static constexpr qint64 kSilentMs = 2000;

    // No position reported for a while: playing, yet silent and never ending.
    static bool stalled(const QList<QPair<qint64, qint64>> &positions, const QElapsedTimer &clock)
    {
        return !positions.isEmpty() && clock.elapsed() - positions.last().first > kStallMs;
    }

    // What reaches the sound server's null sink (its monitor, recorded), which is what a listener
    // hears: a source can go on reporting positions while nothing of it is heard.
    struct Sink {
        QTemporaryDir dir;
        QString path = dir.filePath("sink.raw");
        audio_recording::Recorder recorder{path};

        qint64 bytes() const { return QFileInfo(path).size(); }
        int audibleTenthsSince(qint64 from) const
        {
            return audio_recording::measure(path, from, bytes()).audibleTenths;
        }
        // Recorded for more than kSilentMs since `from`, and nothing heard in the last kSilentMs.
        bool silentSince(qint64 from) const
        {
            const qint64 now = bytes();
            const qint64 quiet = kSilentMs * audio_recording::kRecordRate * 2 / 1000;
            return now - from > quiet && audio_recording::measure(path, now - quiet, now).audibleTenths == 0;
        }
    };

    // The positions from `from` on never go back: the listeners see no restart of the source.
    static void expectNoJumpBack(const QList<QPair<qint64, qint64>> &positions, qsizetype from)
    {
        for (qsizetype i = std::max<qsizetype>(from, 1); i < positions.size(); ++i)
            ASSERT_GE(positions.at(i).second, positions.at(i - 1).second - 100)
                << "the position jumped back from " << positions.at(i - 1).second << " to " << positions.at(i).second
                << " ms";
    }

    // Audio seconds a wall second from the first position `settleMs` past the one at `from` (the
    // sink takes a while to start) to the last.
    static double speed(const QList<QPair<qint64, qint64>> &positions, qsizetype from, qint64 settleMs = 300)
    {
        qsizetype start = from;
        while (start + 1 < positions.size() && positions.at(start).second < positions.at(from).second + settleMs)
            ++start;
        const auto [wallFrom, audioFrom] = positions.at(start);
        const auto [wallTo, audioTo] = positions.last();
        return double(audioTo - audioFrom) / double(std::max<qint64>(wallTo - wallFrom, 1));
    }

    // The most audio seconds a wall second over any `windowMs` from the first position `settleMs`
    // past the one at `from` on; speed() over a shorter stretch. A starved sound server only slows
    // the audio down, so this tells a rate applied when the machine is loaded as well.
    static double fastestSpeed(const QList<QPair<qint64, qint64>> &positions, qsizetype from, qint64 settleMs = 300,
                               qint64 windowMs = 800)
    {
        qsizetype start = from;
        while (start + 1 < positions.size() && positions.at(start).second < positions.at(from).second + settleMs)
            ++start;
        double fastest = -1;
        for (qsizetype i = start, j = start; i < positions.size(); ++i) {
            j = std::max(j, i);
            while (j < positions.size() && positions.at(j).first - positions.at(i).first < windowMs)
                ++j;
            if (j == positions.size())
                break;
            fastest = std::max(fastest, double(positions.at(j).second - positions.at(i).second)
                                            / double(positions.at(j).first - positions.at(i).first));
        }
        return fastest < 0 ? speed(positions, from, settleMs) : fastest;
    }

    // "wall:audio" pairs, to show in a failure.
    static std::string describe(const QList<QPair<qint64, qint64>> &positions)
    {
        QStringList pairs;
        for (const auto &[wall, audio] : positions)
            pairs << QStringLiteral("%1:%2").arg(wall).arg(audio);
        return pairs.join(' ').toStdString();
    }

    // What a player reports, positions with the wall time they came at.
    struct Heard {
        int completed = 0;
        QStringList errors;
        QStringList states;
        qint64 duration = 0;
        QList<QPair<qint64, qint64>> positions;
        QElapsedTimer clock;

        explicit Heard(QtUrlAudioPlayer &player)
        {
            clock.start();
            QObject::connect(&player, &UrlAudioPlayer::completed, [this] { ++completed; });
            QObject::connect(&player, &UrlAudioPlayer::errorOccurred, [this](int code, const QString &message) {
                errors << QString::number(code) + " " + message;
            });
            QObject::connect(&player, &UrlAudioPlayer::stateChanged, [this](UrlAudioPlayer::State s) {
                states << QMetaEnum::fromType<UrlAudioPlayer::State>().valueToKey(int(s));
            });
            QObject::connect(&player, &UrlAudioPlayer::durationChanged, [this](qint64 ms) { duration = ms; });
            QObject::connect(&player, &UrlAudioPlayer::positionChanged,
                             [this](qint64 ms) { positions.append({clock.elapsed(), ms}); });
        }

        // Waits for the end, an error or a stall; fails on a stall, saying after what. With `sink`,
        // silence there from `heardFrom` on is a stall too.
        void untilEnd(const char *after, const Sink *sink = nullptr, qint64 heardFrom = 0) const
        {
            const auto silent = [&] { return sink && sink->silentSince(heardFrom); };
            ASSERT_TRUE(test_support::spinUntil(
                [&] { return completed > 0 || !errors.isEmpty() || stalled(positions, clock) || silent(); }, 30000))
                << "no end and no error within 30 s";
            if (completed > 0 || !errors.isEmpty())
                return;
            ASSERT_FALSE(silent()) << "the audio stalled after " << after << ": nothing heard for " << kSilentMs
                                   << " ms, the last position " << positions.last().second << " of " << duration
                                   << " ms; states: " << states.join(' ').toStdString();
            ASSERT_FALSE(stalled(positions, clock))
                << "the audio stalled after " << after << ": no position for " << kStallMs << " ms, the last "
                << positions.last().second << " of " << duration << " ms; states: " << states.join(' ').toStdString();
        }
    };

    QString audioUrl(const QString &text)
    {
        std::optional<RequestError> error;
        testing::internal::CaptureStdout();
        const auto url = backend::run(TTSRequestApi::getAudioUrl(text, "aiqi", 1.0), &error, 15000);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(error) << error->text().toStdString();
        return url.value_or(QString());
    }
};

// The files fetched into, by any player: their names, sorted.
inline QStringList fetchedFiles()
{
    QStringList names = QDir(FetchedAudioFiles::folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (QString &name : names)
        name = QDir(FetchedAudioFiles::folder()).filePath(name);
    return names;
}

} // namespace url_audio_test
