#pragma once

// A cloud voice against devserver: the app's own sound server (the test starts it) recorded
// with parec, the catalogue's first cloud voice chosen with a login, and the book read aloud.

#include "AppProcess.h"
#include "AudioRecording.h"
#include "DevServerProcess.h"
#include "LoginSteps.h"
#include "OwnSoundServer.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

class CloudVoiceSteps : public LoginSteps {
protected:
    void SetUp() override
    {
        LoginSteps::SetUp();
        if (HasFatalFailure())
            return;
        const QString missing = app_process::missingForDesktop({"parec", "pactl", "pulseaudio"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        const QString noServer = own_sound_server::missing();
        ASSERT_TRUE(noServer.isEmpty()) << noServer.toStdString();
    }

    // One chapter (no title line before it, which would be a chapter of its own) of sentences
    // that differ, so each task's audio is asked for anew: long enough for a cloud voice to speak
    // on for minutes.
    static QString cloudBookText()
    {
        QStringList lines{QStringLiteral("第一章 远行")};
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("我们走过第%1座山，看见很多很多的树和花。").arg(i);
        return lines.join('\n') + '\n';
    }

    void TearDown() override
    {
        // The app ends before its sound server.
        app.reset();
        pulse.reset();
        sound.reset();
        LoginSteps::TearDown();
    }

    // The test's own sound server for the apps started from now on (started only with
    // `startSound`), devserver, and a home pointed at it in which the voice list was seen before
    // (a cloud voice asks for the login at once), holding `bookName` with cloudBookText(), whose
    // path goes to `book`.
    void prepare(devserver::Process &server, std::optional<app_process::Home> &home, const QString &bookName,
                 QString &book, bool startSound = true)
    {
        sound.emplace();
        if (startSound) {
            ASSERT_TRUE(sound->start()) << "the test's own sound server did not start";
        }
        pulse.emplace("PULSE_SERVER", sound->address().toLocal8Bit());
        pointAt(server, home, {{"kBookVoiceListShowedKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
        if (HasFatalFailure())
            return;
        book = home->addBook(bookName, cloudBookText());
        ASSERT_FALSE(book.isEmpty());
    }

    // Bytes recorded from the sound server so far.
    qint64 recorded() const { return QFileInfo(recording).size(); }

    // The speech engine's and controller's lines, to show what speech did.
    QString speechLog() const
    {
        return app_process::linesStartingWith(app->output(), "[TTS]").join('\n');
    }

    // With the settings panel open: the catalogue's first cloud voice asks for the login, the code
    // devserver printed logs in (`loginShot` is taken on the way), and a second click chooses it.
    void chooseCloudVoiceWithLogin(devserver::Process &server, const QString &loginShot)
    {
        const QImage before = app_process::grabWindow(app->visibleWindow());
        ASSERT_FALSE(before.isNull());
        qsizetype at = app->mark();
        ASSERT_TRUE(app->click(firstCloudVoice.x(), firstCloudVoice.y()));
        ASSERT_TRUE(app->waitForOutput("[Login] show login alert", at, 10000)) << app->output().mid(at).toStdString();
        ASSERT_FALSE(waitForLoginDialog(before).isNull());
        ASSERT_NO_FATAL_FAILURE(typePhone());
        ASSERT_NO_FATAL_FAILURE(logInWithPrintedCode(server, loginShot));
        ASSERT_FALSE(waitForNoLoginDialog().isNull());
        at = app->mark();
        ASSERT_TRUE(app->click(firstCloudVoice.x(), firstCloudVoice.y()));
        ASSERT_TRUE(app->waitForOutput("[TTS]setSpeaker:", at, 10000)) << app->output().mid(at).toStdString();
    }

    // Speech asked for at `at` with a cloud voice ends in what the app promises within its own
    // time: the audio's address, then playing, or the player's error once the fetch's 30 s
    // (README) and the load are over. A failure shows the app's lines from the address on.
    void expectCloudSpeechPlaying(qsizetype at)
    {
        // The address's request (with a synchronisation of the clock and the engine's tries), the
        // fetch, the load: well within, also on a loaded machine.
        constexpr int kOutcomeMs = 90000;
        const QString playing = QStringLiteral("[TTS]:state changed - TTSPlayerState.playing");
        // The player's error, or speech ended by another failure (a request's, with its toast).
        const auto failed = [at](const QString &out) {
            return out.indexOf(QStringLiteral("播放错误"), at) >= 0
                || out.indexOf(QStringLiteral("[TTS]:>>>>>>>>>>>> END"), at) >= 0;
        };
        const bool ended = app->waitUntil(
            [&](const QString &out) { return out.indexOf(playing, at) >= 0 || failed(out); }, kOutcomeMs);
        const QString &out = app->output();
        const qsizetype address = out.indexOf(QStringLiteral("\"url\":\""), at);
        const qsizetype from
            = address < 0 ? at : std::max<qsizetype>(at, out.lastIndexOf(QLatin1Char('\n'), address) + 1);
        const std::string since = (address < 0 ? "no audio address came; the app's lines since speech was asked for:\n"
                                                : "the app's lines since the audio address:\n")
            + out.mid(from).toStdString();
        ASSERT_TRUE(ended) << "neither playing nor an error " << kOutcomeMs / 1000 << " s after speech was asked for; "
                           << since;
        ASSERT_GE(out.indexOf(playing, at), 0) << "the cloud voice did not play; " << since;
    }

    // With the settings panel open: a click on the reading area closes the panel, and Space reads
    // the book aloud. `pressedAt` is where the app's output was at the key.
    void readAloud(qsizetype &pressedAt)
    {
        const qsizetype at = app->mark();
        ASSERT_TRUE(app->click((kWidth - 222) / 2, 500));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] closed", at)) << app->output().mid(at).toStdString();
        pressedAt = app->mark();
        ASSERT_TRUE(app->keys({"space"}));
    }

    // With the settings panel open and `recording` being recorded: the book read aloud, and the
    // cloud voice heard for a second.
    void readAloudAndHear()
    {
        qsizetype at = 0;
        ASSERT_NO_FATAL_FAILURE(readAloud(at));
        ASSERT_NO_FATAL_FAILURE(expectCloudSpeechPlaying(at));
        ASSERT_TRUE(app->waitUntil(
            [&](const QString &) { return audio_recording::measure(recording).audibleTenths >= 10; }, 20000))
            << "the cloud voice was not heard\n" << speechLog().toStdString();
    }

    std::optional<own_sound_server::OwnSoundServer> sound;
    std::optional<own_sound_server::ScopedEnv> pulse;
    // Where the sound server's output is recorded.
    QString recording;
};
