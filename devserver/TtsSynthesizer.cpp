/*
 * Turns text into WAV bytes with espeak-ng. synthesise hands the job to the serial worker. There
 * synthesiseNow sets the voice and rate, the library delivers samples through collect, and wavFile
 * wraps them in a header. The result or error is posted back through the task queue.
 */
#include "TtsSynthesizer.h"

#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <system_error>

namespace {

// Only touched from the single worker thread.
int g_sampleRate = 0;

// Called by espeak_Synth for each block of samples; user_data is the QByteArray synthesiseNow
// passed, and the samples are appended to it as raw 16-bit bytes.
int collect(short *samples, int count, espeak_EVENT *events)
{
    if (samples && count > 0 && events && events->user_data) {
        auto *buffer = static_cast<QByteArray *>(events->user_data);
        buffer->append(reinterpret_cast<const char *>(samples), count * qsizetype(sizeof(short)));
    }
    return 0; // go on
}

QByteArray synthesiseNow(const TtsSynthesizer::Job &job, QString *error)
{
    // The library starts on the first job and answers its output sample rate; a failed start
    // leaves zero, so the next job tries again.
    if (g_sampleRate <= 0) {
        g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                         espeakINITIALIZE_DONT_EXIT);
        if (g_sampleRate <= 0) {
            *error = QStringLiteral("espeak-ng could not start");
            return {};
        }
        espeak_SetSynthCallback(collect);
    }
    QString voice = TtsSynthesizer::languageFor(job.text);
    if (!job.variant.isEmpty())
        voice += '+' + job.variant;
    // A voice with a variant, such as "cmn+f2", falls back to the bare language; the error names
    // the combined voice.
    if (espeak_SetVoiceByName(voice.toLatin1().constData()) != EE_OK
        && espeak_SetVoiceByName(TtsSynthesizer::languageFor(job.text).toLatin1().constData())
               != EE_OK) {
        *error = QStringLiteral("voice %1 unavailable").arg(voice);
        return {};
    }
    espeak_SetParameter(espeakRATE, qBound(espeakRATE_MINIMUM, job.rateWpm, espeakRATE_MAXIMUM), 0);

    const QByteArray text = job.text.toUtf8();
    QByteArray pcm;
    // The size includes the terminating NUL, and &pcm reaches collect as user_data.
    const espeak_ERROR result = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm);
    // Getting no samples counts as failure, even when the call itself succeeded.
    if (result != EE_OK || pcm.isEmpty()) {
        *error = QStringLiteral("synthesis failed");
        return {};
    }
    return TtsSynthesizer::wavFile(pcm, g_sampleRate);
}

} // namespace

TtsSynthesizer::TtsSynthesizer(QObject *parent) : QObject(parent) {}

TtsSynthesizer::~TtsSynthesizer() = default;

void TtsSynthesizer::synthesise(const Job &job, Done done)
{
    // The worker is joined before the queue goes, so every job finds it.
    try {
        // job and done are copied into the lambda, so the caller's objects need not outlive this
        // call.
        _worker.start([this, job, done] {
            QString error;
            const QByteArray wav = synthesiseNow(job, &error);
            // done runs later from the results queue, not on the worker thread.
            _results.post([done, wav, error] { done(wav, error); });
        });
    } catch (const std::system_error &) {
        // When no thread can be started, the failure still reaches done through the same queue.
        _results.post([done] { done({}, QStringLiteral("no thread for synthesis")); });
    }
}

QString TtsSynthesizer::languageFor(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK Unified Ideographs and Extension A; a single such character anywhere is enough.
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF))
            return QStringLiteral("cmn");
    }
    return QStringLiteral("en");
}

QByteArray TtsSynthesizer::wavFile(const QByteArray &pcm16, int sampleRate)
{
    QByteArray wav(44, '\0');
    char *h = wav.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h + at); };
    memcpy(h, "RIFF", 4);
    // Example: 1000 bytes of PCM at 22050 Hz give a RIFF size of 1036, a byte rate of 44100 and a
    // data size of 1000.
    put32(4, quint32(36 + pcm16.size()));
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);              // fmt chunk size
    put16(20, 1);               // PCM
    put16(22, 1);               // mono
    put32(24, quint32(sampleRate));
    put32(28, quint32(sampleRate * 2));
    put16(32, 2);               // block align
    put16(34, 16);              // bits per sample
    memcpy(h + 36, "data", 4);
    put32(40, quint32(pcm16.size()));
    return wav + pcm16;
}
