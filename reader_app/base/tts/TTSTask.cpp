#include "base/tts/TTSTask.h"

#include "business/home/main/base/model/SentenceDataModel.h"

#include <QHash>

namespace {

// Two pieces of one task are always two sentences (only a task's first and last piece can be
// part of a cut sentence). Without a sentence to ask, they count as sentences of one paragraph.
QString separatorBetween(const TTSSplitText &before, const TTSSplitText &after)
{
    if (before.sentence && after.sentence
        && before.sentence->bookParagraphIndex() != after.sentence->bookParagraphIndex())
        return QStringLiteral("\n\n");
    return QStringLiteral(" ");
}

} // namespace

TTSTask::TTSTask(QList<std::shared_ptr<TTSSplitText>> pieces, int nextIndex)
    : pieces(std::move(pieces)), nextIndex(nextIndex)
{
    pieceLengths.reserve(this->pieces.size());
    int previous = -1;
    for (const auto &piece : this->pieces) {
        if (!piece || piece->text.isEmpty()) {
            pieceLengths.append(0);
            continue;
        }
        if (previous >= 0) {
            const QString separator = separatorBetween(*this->pieces.at(previous), *piece);
            _spokenText += separator;
            pieceLengths[previous] += int(separator.size());
        }
        previous = int(pieceLengths.size());
        _spokenText += piece->text;
        pieceLengths.append(int(piece->text.size()));
    }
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

void TTSTask::hurry()
{
    _hurried = true;
    // Taken out first: the wait it ends may clear it while it runs.
    const std::function<void()> endWait = std::move(onHurry);
    onHurry = nullptr;
    if (endWait)
        endWait();
}
