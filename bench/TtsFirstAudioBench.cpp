// Press-to-first-audio of the system voice: the time from the application's "play" call on the
// "tts_plugin" channel to the first audible sample handed to the audio output. The output is a
// stand-in that records that moment, so the figure covers the channel, the synthesis thread and
// the hand-over to the UI thread, not the sound server's own latency.
#include "AudioOutput.h"
#include "TtsengineBridge.h"

#include "embedding/HostContext.h"
#include "embedding/MethodChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 150.0;
constexpr int kAudible = 64; // a sample above this is not silence

std::optional<Clock::time_point> g_firstAudio;
// Only the stream opened for the measured "play" counts: the utterance before it may still
// be writing until the stop reaches it.
bool g_pressed = false;
bool g_streamOfPress = false;

class TimingOutput final : public tts_plugin::AudioOutput {
public:
    bool start(int) override
    {
        g_streamOfPress = g_pressed;
        return true;
    }
    void write(const std::int16_t *samples, std::size_t count) override
    {
        if (g_firstAudio || !g_streamOfPress)
            return;
        for (std::size_t i = 0; i < count; ++i) {
            if (std::abs(samples[i]) > kAudible) {
                g_firstAudio = Clock::now();
                return;
            }
        }
    }
    void pause() override {}
    void resume() override {}
    void stop() override { g_streamOfPress = false; }
    std::int64_t playedSamples() const override { return 0; }
    void setProgressHandler(std::function<void()>) override {}
    bool available() const override { return true; }
    void setAvailabilityHandler(std::function<void(bool)>) override {}
};

double playOnce(host::HostContext &host, const char *text)
{
    host::MethodChannel channel(host.messenger(), "tts_plugin");
    bool stopped = false;
    channel.invokeMethod("stop", host::ValueMap{}, [&](const host::MethodResponse &) { stopped = true; });
    while (!stopped)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    g_firstAudio.reset();
    g_pressed = true;
    const Clock::time_point pressed = Clock::now();
    channel.invokeMethod("play", host::ValueMap{{"text", text}});
    QDeadlineTimer deadline(10000);
    while (!g_firstAudio && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    g_pressed = false;
    if (!g_firstAudio)
        return -1;
    return std::chrono::duration<double, std::milli>(*g_firstAudio - pressed).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *sentences[] = {
        "第一章　风起。天色将晚，城门外的官道上还有几辆马车。",
        "他停下脚步，回头看了一眼，轻声说道：“我们走吧。”",
        "Chapter one: the wind rose before dawn.",
        "好。",
    };
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

    tts_plugin::TtsengineBridge::setOutputFactory([] { return std::make_unique<TimingOutput>(); });
    host::HostContext host;
    const Clock::time_point registering = Clock::now();
    tts_plugin::TtsengineBridge::RegisterWithRegistrar(&host.registrar());
    const double registrationMs =
        std::chrono::duration<double, std::milli>(Clock::now() - registering).count();

    const double cold = playOnce(host, sentences[0]);
    std::vector<double> warm;
    for (int i = 0; i < rounds; ++i)
        warm.push_back(playOnce(host, sentences[i % std::size(sentences)]));
    if (cold < 0 || std::find(warm.begin(), warm.end(), -1.0) != warm.end()) {
        std::printf("tts_first_audio: no audible sample arrived within 10 s\n");
        return 1;
    }
    std::sort(warm.begin(), warm.end());
    const double median = warm[warm.size() / 2];
    const double p90 = warm[warm.size() * 9 / 10];
    const double worst = warm.back();
    std::printf("tts_first_audio registration_ms=%.2f cold_ms=%.2f median_ms=%.2f p90_ms=%.2f "
                "max_ms=%.2f rounds=%d target_ms=%.0f ratio_cold=%.3f ratio_max=%.3f\n",
                registrationMs, cold, median, p90, worst, rounds, kTargetMs, cold / kTargetMs,
                worst / kTargetMs);
    return std::max(cold, worst) <= kTargetMs ? 0 : 2;
}
