#include "base/tts/TTSSplitter.h"

namespace {

bool isCommaLike(QChar c)
{
    switch (c.unicode()) {
    case 0xFF0C: // ，
    case 0x002C: // ,
    case 0xFF1A: // ：
    case 0x201C: // “
    case 0x201D: // ”
    case 0x2026: // …
        return true;
    default:
        return false;
    }
}

// Moves a cut that would split a surrogate pair to before the pair (after it when the pair
// opens the text, so that a cut never yields an empty piece).
int keepPairsWhole(const QString &s, int cut)
{
    if (cut <= 0 || cut >= s.size())
        return cut;
    if (s.at(cut - 1).isHighSurrogate() && s.at(cut).isLowSurrogate())
        return cut > 1 ? cut - 1 : cut + 1;
    return cut;
}

std::shared_ptr<TTSSplitText> pieceOf(const TTSSplitText &from, const QString &text)
{
    auto piece = std::make_shared<TTSSplitText>();
    piece->text = text;
    piece->sentence = from.sentence;
    return piece;
}

} // namespace

int TTSSplitter::_getLastCommaIndexIfExist(const QString &s, int count, int padding)
{
    for (int k = qMin(count, int(s.size()) - 1); k >= 1; --k) {
        if (!isCommaLike(s.at(k)))
            continue;
        // Too far back, or the first character beyond the limit: cut at the limit.
        if (k <= count - padding || k == count)
            return count;
        return k + 1;
    }
    return count;
}

TTSSplitter::Result TTSSplitter::splitOrComposeText(const QList<std::shared_ptr<TTSSplitText>> &texts,
                                                    int start, int maxLength, int padding)
{
    QList<std::shared_ptr<TTSSplitText>> pieces;
    int nextIndex = start;
    int total = 0;
    for (int i = qMax(start, 0); i < texts.size(); ++i) {
        const std::shared_ptr<TTSSplitText> &t = texts.at(i);
        if (!t)
            continue;
        if (t->refresh)
            t->refresh(*t);
        const QString s = t->offset > 0 ? t->text.mid(t->offset) : t->text;
        if (s.isEmpty())
            continue;
        const int length = int(s.size());
        if (i == start) {
            if (length > maxLength) {
                const int cut = keepPairsWhole(s, _getLastCommaIndexIfExist(s, maxLength, padding));
                pieces.append(pieceOf(*t, s.left(cut)));
                t->offset += cut;
                break;
            }
        } else if (total + length > maxLength) {
            const int room = maxLength - total;
            if (room > padding) {
                const int cut = keepPairsWhole(s, _getLastCommaIndexIfExist(s, room, padding));
                pieces.append(pieceOf(*t, s.left(cut)));
                t->offset += cut;
            }
            break;
        }
        if (t->offset > 0) {
            // The rest of a text an earlier task cut.
            pieces.append(pieceOf(*t, s));
            t->offset = 0;
        } else {
            pieces.append(t);
        }
        total += length;
        nextIndex = i + 1;
    }
    return {pieces, nextIndex};
}
