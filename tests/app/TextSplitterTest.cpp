#include "base/tts/TTSSplitter.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TextList = QList<std::shared_ptr<TTSSplitText>>;

// `n` speakable characters with `mark` placed at each of `marks`.
QString textOf(int n, std::initializer_list<int> marks = {}, QChar mark = QChar(0xFF0C))
{
    QString text(n, QChar(0x4E00));
    for (int at : marks)
        text[at] = mark;
    return text;
}

TextList listOf(const QStringList &texts)
{
    TextList list;
    for (const QString &text : texts) {
        auto piece = std::make_shared<TTSSplitText>();
        piece->text = text;
        list.append(piece);
    }
    return list;
}

QList<int> lengthsOf(const TextList &pieces)
{
    QList<int> lengths;
    for (const auto &piece : pieces)
        lengths << int(piece->text.size());
    return lengths;
}

TEST(TextSplitterTest, CommaSearchFindsTheMarkNearestTheLimitWithinThePadding)
{
    struct Case {
        const char *name;
        QString s;
        int count;
        int padding;
        int expected;
    };
    const Case cases[] = {
        {"no mark", textOf(120), 100, 100, 100},
        {"mark inside", textOf(120, {60}), 100, 100, 61},
        {"nearest of two", textOf(120, {30, 70}), 100, 100, 71},
        {"mark right at the limit", textOf(120, {100}), 100, 100, 100},
        {"mark beyond the limit is not seen", textOf(120, {101}), 100, 100, 100},
        {"position 0 is never looked at", textOf(120, {0}), 100, 100, 100},
        {"cloud: too far back", textOf(120, {85}), 100, 15, 100},
        {"cloud: just within", textOf(120, {86}), 100, 15, 87},
        {"cloud: last before the limit", textOf(120, {99}), 100, 15, 100},
        {"ascii comma", textOf(60, {20}, QLatin1Char(',')), 45, 45, 21},
        {"colon", textOf(60, {20}, QChar(0xFF1A)), 45, 45, 21},
        {"opening quote", textOf(60, {20}, QChar(0x201C)), 45, 45, 21},
        {"closing quote", textOf(60, {20}, QChar(0x201D)), 45, 45, 21},
        {"ellipsis", textOf(60, {20}, QChar(0x2026)), 45, 45, 21},
        {"full stop is no comma", textOf(60, {20}, QChar(0x3002)), 45, 45, 45},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTSSplitter::_getLastCommaIndexIfExist(c.s, c.count, c.padding), c.expected) << c.name;
}

TEST(TextSplitterTest, TasksJoinWholeTextsAndCutOnlyWhereTheLimitsSay)
{
    struct Case {
        const char *name;
        QStringList texts;
        int start;
        int maxLength;
        int padding;
        QList<int> pieceLengths;
        int nextIndex;
        QList<int> offsetsAfter;
    };
    const Case cases[] = {
        {"exactly the maximum is taken whole", {textOf(100), textOf(5)}, 0, 100, 100, {100}, 1, {0, 0}},
        {"whole texts join while they fit", {textOf(40), textOf(40), textOf(40)}, 0, 100, 100, {40, 40}, 2, {0, 0, 0}},
        {"system: a later text that does not fit is never cut",
         {textOf(60), textOf(50, {20})}, 0, 100, 100, {60}, 1, {0, 0}},
        {"long first text cut after its comma", {textOf(150, {60}), textOf(5)}, 0, 100, 100, {61}, 0, {61, 0}},
        {"only mark at the limit: cut at the limit", {textOf(150, {100})}, 0, 100, 100, {100}, 0, {100}},
        {"cloud: later text filled to the maximum", {textOf(40), textOf(90)}, 0, 100, 15, {40, 60}, 1, {0, 60}},
        {"cloud: later text cut after a near comma", {textOf(40), textOf(90, {55})}, 0, 100, 15, {40, 56}, 1, {0, 56}},
        {"cloud: a comma too far back is passed over", {textOf(40), textOf(90, {30})}, 0, 100, 15, {40, 60}, 1, {0, 60}},
        {"cloud: no room beyond the padding", {textOf(86), textOf(30)}, 0, 100, 15, {86}, 1, {0, 0}},
        {"first cloud task", {textOf(60, {10}), textOf(5)}, 0, 45, 45, {11}, 0, {11, 0}},
        {"first cloud task, later text never cut", {textOf(30), textOf(30, {5})}, 0, 45, 45, {30}, 1, {0, 0}},
        {"empty texts are passed over", {textOf(10), QString(), textOf(10)}, 0, 100, 100, {10, 10}, 3, {0, 0, 0}},
        {"trailing empty texts leave the next index before them", {textOf(10), QString(), QString()}, 0, 100, 100, {10}, 1, {0, 0, 0}},
        {"empty start makes a long next text a later one", {QString(), textOf(150)}, 0, 100, 100, {}, 0, {0, 0}},
        {"start past the end", {textOf(10)}, 1, 100, 100, {}, 1, {0}},
    };
    for (const Case &c : cases) {
        TextList texts = listOf(c.texts);
        const auto [pieces, nextIndex] = TTSSplitter::splitOrComposeText(texts, c.start, c.maxLength, c.padding);
        EXPECT_EQ(lengthsOf(pieces), c.pieceLengths) << c.name;
        EXPECT_EQ(nextIndex, c.nextIndex) << c.name;
        QList<int> offsets;
        for (const auto &text : texts)
            offsets << text->offset;
        EXPECT_EQ(offsets, c.offsetsAfter) << c.name;
    }
}

TEST(TextSplitterTest, ALongSentenceContinuesAsANewPieceAndItsOffsetReturnsToZero)
{
    TextList texts = listOf({textOf(150, {60}), textOf(5)});
    texts[0]->text[0] = QLatin1Char('A');
    const auto first = TTSSplitter::splitOrComposeText(texts, 0, 100, 100);
    ASSERT_EQ(first.first.size(), 1);
    EXPECT_NE(first.first[0], texts[0]); // a new piece, the sentence keeps its text
    EXPECT_TRUE(first.first[0]->text.startsWith('A'));
    EXPECT_EQ(texts[0]->text.size(), 150);

    const auto second = TTSSplitter::splitOrComposeText(texts, first.second, 100, 100);
    EXPECT_EQ(lengthsOf(second.first), (QList<int>{89, 5}));
    EXPECT_NE(second.first[0], texts[0]);
    EXPECT_EQ(second.first[0]->text, texts[0]->text.mid(61));
    EXPECT_EQ(second.first[1], texts[1]); // a whole text joins as itself
    EXPECT_EQ(second.second, 2);
    EXPECT_EQ(texts[0]->offset, 0);
}

TEST(TextSplitterTest, PiecesKeepTheirSentence)
{
    TextList texts = listOf({textOf(150, {60})});
    const auto *sentence = reinterpret_cast<const SentenceDataModel *>(0x1000);
    texts[0]->sentence = sentence;
    const auto result = TTSSplitter::splitOrComposeText(texts, 0, 100, 100);
    ASSERT_EQ(result.first.size(), 1);
    EXPECT_EQ(result.first[0]->sentence, sentence);
    EXPECT_FALSE(result.first[0]->refresh);
}

TEST(TextSplitterTest, SurrogatePairsAreNeverSplit)
{
    const QString pair = QString::fromUtf8("\xF0\xA0\x80\x80"); // U+20000, two code units
    struct Case {
        const char *name;
        QStringList texts;
        int maxLength;
        int padding;
    };
    // Each text puts a pair across the limit the cut would fall on.
    const Case cases[] = {
        {"first text at the maximum", {textOf(99) + pair + textOf(20)}, 100, 100},
        {"first text after a comma", {textOf(50, {48}) + pair + textOf(60)}, 100, 100},
        {"first cloud task", {textOf(44) + pair + textOf(20)}, 45, 45},
        {"later text at the room", {textOf(40), textOf(59) + pair + textOf(40)}, 100, 15},
        {"text of pairs only", {pair.repeated(80)}, 100, 100},
    };
    for (const Case &c : cases) {
        TextList texts = listOf(c.texts);
        int start = 0;
        QString spoken;
        for (int guard = 0; guard < 10 && start < texts.size(); ++guard) {
            const auto [pieces, next] = TTSSplitter::splitOrComposeText(texts, start, c.maxLength, c.padding);
            ASSERT_FALSE(pieces.isEmpty()) << c.name;
            for (const auto &piece : pieces) {
                EXPECT_LE(piece->text.size(), c.maxLength) << c.name;
                EXPECT_FALSE(piece->text.back().isHighSurrogate()) << c.name;
                EXPECT_FALSE(piece->text.front().isLowSurrogate()) << c.name;
                spoken += piece->text;
            }
            start = next;
        }
        EXPECT_EQ(spoken, c.texts.join(QString())) << c.name << ": nothing lost or repeated";
    }
}

TEST(TextSplitterTest, RefreshRunsOnEveryReadAndChangesOnlyTextsNotYetTaken)
{
    TextList texts = listOf({textOf(30), textOf(30), textOf(80)});
    int reads = 0;
    for (const auto &text : texts) {
        text->refresh = [&reads](TTSSplitText &t) {
            ++reads;
            t.text.replace(QChar(0x4E00), QChar(0x4E8C));
        };
    }
    const auto first = TTSSplitter::splitOrComposeText(texts, 0, 100, 100);
    EXPECT_EQ(reads, 3); // the third was read, found too long, and left for the next task
    EXPECT_EQ(first.second, 2);
    EXPECT_EQ(first.first[0]->text, QString(30, QChar(0x4E8C)));

    texts[2]->refresh = [](TTSSplitText &t) { t.text = QStringLiteral("新的句子"); };
    const auto second = TTSSplitter::splitOrComposeText(texts, 2, 100, 100);
    ASSERT_EQ(second.first.size(), 1);
    EXPECT_EQ(second.first[0]->text, QStringLiteral("新的句子"));
    EXPECT_EQ(first.first[1]->text, QString(30, QChar(0x4E8C))); // taken earlier: unchanged
}

} // namespace
