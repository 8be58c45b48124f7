#include "framework/utils/Utf8.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A lone surrogate stands for one replacement character, so offsets into a text stay offsets
// into its copy (Qt writes '?').
QString replacingLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// The one encoder serves the book copies and, through the one escaper, the preference file and
// the book records: both must give what Qt's own gives, the file formats depend on it.
TEST(Utf8Test, EncodingAndJsonStringsMatchQtsOwn)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral(u"中文，《引号》\u00E9\u07FF\u0800\uFFFF"),
        QStringLiteral(u"a pair \U0001F600 and its end"),
        QString(QChar(0xD800)) + QStringLiteral("lone high"),
        QStringLiteral("lone low ") + QChar(0xDC00),
        QStringLiteral("at the very end ") + QChar(0xD83D),
        QStringLiteral("\"quotes\" \\ slash / \x7F"),
        QStringLiteral("\b\f\n\r\t\x01\x1F"),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        QByteArray encoded(text.size() * Utf8::kMaxBytesPerUnit, Qt::Uninitialized);
        encoded.truncate(Utf8::encode(text, encoded.data()) - encoded.constData());
        EXPECT_EQ(encoded, replacingLoneSurrogates(text).toUtf8());

        QByteArray json = "[";
        Utf8::appendJsonString(json, text);
        json += "]";
        EXPECT_EQ(json, QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    }
}

} // namespace
