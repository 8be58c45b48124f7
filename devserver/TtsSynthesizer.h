#pragma once

#include "embedding/UiTaskQueue.h"
#include "framework/utils/Workers.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Speech synthesis with espeak-ng into 16-bit mono WAV bytes. The library keeps global state,
// so all synthesis runs on one worker thread; results come back on the owner's thread. Jobs and
// results cross over through the standard library's mutexes, which ThreadSanitizer sees.
class TtsSynthesizer : public QObject {
    Q_OBJECT
public:
    struct Job {
        QString text;
        QString variant;  // espeak voice variant such as "f2"; empty for the default
        int rateWpm = 175;
    };
    using Done = std::function<void(const QByteArray &wav, const QString &error)>;

    explicit TtsSynthesizer(QObject *parent = nullptr);
    ~TtsSynthesizer() override;

    void synthesise(const Job &job, Done done);

    // "cmn" for text with Chinese characters, "en" otherwise.
    static QString languageFor(const QString &text);
    static QByteArray wavFile(const QByteArray &pcm16, int sampleRate);

private:
    host::UiTaskQueue _results;
    // Joined before the queue it hands results to goes.
    SerialWorker _worker;
};
