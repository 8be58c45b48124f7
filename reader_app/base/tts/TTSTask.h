#pragma once

#include "base/tts/TTSSplitText.h"
#include "base/tts/TTSTaskState.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One unit of playback: one utterance of the system synthesiser or one cloud audio file.
// Shared: the engine, a platform's pending load and a player may all hold it.
class TTSTask {
public:
    TTSTask(QList<std::shared_ptr<TTSSplitText>> pieces, int nextIndex);

    // Spoken in order as one text.
    QList<std::shared_ptr<TTSSplitText>> pieces;
    // Length of each piece's text in UTF-16 code units, with the separator that follows it in
    // `spokenText`, so that a position in the spoken text maps to its piece exactly.
    QList<int> pieceLengths;
    // The piece being spoken.
    std::optional<int> speakingIndex;
    // Where in the engine's texts the following task begins.
    int nextIndex = 0;
    // What the platform's load answered: the audio URL (cloud) or an empty text (system).
    std::optional<QString> audioSource;
    TTSTaskState state = TTSTaskState::none;
    // The cloud platform waits 2 s before requesting this task's audio.
    bool delayRequestTTS = true;
    // Set by the cloud platform when a newer task starts loading.
    bool cancel = false;

    // The audio is needed soon: a wait before its request ends now (or is not begun).
    void hurry();
    bool hurried() const { return _hurried; }
    // Set by the cloud platform while it waits before the request; run once by `hurry`.
    std::function<void()> onHurry;

    // The pieces' texts joined.
    QString speakText() const;
    // What the synthesiser speaks: the pieces' texts as made, each followed by the pause a reader
    // makes before the next one (a space between the sentences of a paragraph, a blank line
    // between paragraphs, a heading included), so that neither words nor sentences run together.
    const QString &spokenText() const { return _spokenText; }
    // "TTSTask(<id>): delay:<bool>-cancel:<bool>/<speakText>(<length>)" for log lines.
    QString desc() const;

private:
    QString _spokenText;
    bool _hurried = false;
};
