#include "base/tts/TTSTask.h"

#include <QHash>

TTSTask::TTSTask(QList<std::shared_ptr<TTSSplitText>> pieces, int nextIndex)
    : pieces(std::move(pieces)), nextIndex(nextIndex)
{
    pieceLengths.reserve(this->pieces.size());
    for (const auto &piece : this->pieces)
        pieceLengths.append(piece ? int(piece->text.size()) : 0);
}

QString TTSTask::speakText() const
{
    QString text;
    for (const auto &piece : pieces) {
        if (piece)
            text += piece->text;
    }
    return text;
}

QString TTSTask::desc() const
{
    const QString text = speakText();
    const auto boolText = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    return QStringLiteral("TTSTask(%1): delay:%2-cancel:%3/%4(%5)")
        .arg(qHash(quintptr(this)) & 0x3fffffff)
        .arg(boolText(delayRequestTTS), boolText(cancel), text)
        .arg(text.size());
}
