#include "business/home/main/base/model/BookInfoModel.h"

#include "business/home/main/base/model/ChapterListReader.h"
#include "business/home/main/base/model/JsonFieldReader.h"

#include <charconv>
#include <iterator>

namespace {

const QString kChapterListKey = QStringLiteral("chapterList");

template <typename T>
JsonOrderedValue orNull(const std::optional<T> &value)
{
    return value ? JsonOrderedValue(*value) : JsonOrderedValue();
}

template <typename T>
JsonOrderedValue recordOrNull(const std::optional<T> &value)
{
    return value ? value->toJson() : JsonOrderedValue();
}

void appendInteger(QByteArray &out, const std::optional<qint64> &value)
{
    if (!value) {
        out.append("null");
        return;
    }
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), *value).ptr;
    out.append(digits, end - digits);
}

// The text of a chapter list, each chapter as ChapterInfoModel::toJson writes it, made without
// the JSON tree: for thousands of chapters the tree costs several times the text.
QByteArray chapterListText(const QList<std::optional<ChapterInfoModel>> &list)
{
    QByteArray out;
    out.reserve(list.size() * 160 + 2);
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(',');
        const ChapterInfoModel *chapter = list.at(i) ? &*list.at(i) : nullptr;
        if (!chapter) {
            out.append("null");
            continue;
        }
        out.append("{\"index\":");
        appendInteger(out, chapter->index);
        out.append(",\"name\":");
        out.append(chapter->name ? JsonOrderedValue(*chapter->name).toJsonText() : "null");
        out.append(",\"locationStart\":");
        appendInteger(out, chapter->locationStart);
        out.append(",\"locationEnd\":");
        appendInteger(out, chapter->locationEnd);
        out.append(",\"contentLength\":");
        appendInteger(out, chapter->contentLength);
        out.append(",\"paragraphLength\":");
        appendInteger(out, chapter->paragraphLength);
        out.append('}');
    }
    out.append(']');
    return out;
}

} // namespace

BookInfoModel::BookInfoModel(Init init)
    : name(std::move(init.name)),
      customName(std::move(init.customName)),
      pathExtension(std::move(init.pathExtension)),
      localPathList(std::move(init.localPathList)),
      chapterList(std::move(init.chapterList)),
      chapterIndex(init.chapterIndex),
      paragraphIndex(init.paragraphIndex),
      sentenceIndex(init.sentenceIndex),
      progress(init.progress),
      filterTextList(std::move(init.filterTextList))
{
}

JsonOrderedValue BookInfoModel::toJson() const
{
    return _toJson(_chapterListJson());
}

JsonOrderedValue BookInfoModel::_chapterListJson() const
{
    JsonOrderedValue chapters;
    if (chapterList) {
        chapters = JsonOrderedValue::array();
        for (const auto &chapter : *chapterList)
            chapters.append(chapter ? chapter->toJson() : JsonOrderedValue());
    }
    return chapters;
}

JsonOrderedValue BookInfoModel::_toJson(const JsonOrderedValue &chapters) const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("name"), orNull(name));
    json.insert(QStringLiteral("customName"), orNull(customName));
    json.insert(QStringLiteral("pathExtension"), orNull(pathExtension));
    JsonOrderedValue paths;
    if (localPathList) {
        paths = JsonOrderedValue::array();
        for (const QString &path : *localPathList)
            paths.append(path);
    }
    json.insert(QStringLiteral("localPathList"), paths);
    json.insert(kChapterListKey, chapters);
    json.insert(QStringLiteral("contentLength"), orNull(contentLength));
    json.insert(QStringLiteral("chapterIndex"), orNull(chapterIndex));
    json.insert(QStringLiteral("paragraphIndex"), orNull(paragraphIndex));
    json.insert(QStringLiteral("sentenceIndex"), orNull(sentenceIndex));
    json.insert(QStringLiteral("progress"), orNull(progress));
    json.insert(QStringLiteral("speechChapterIndex"), orNull(speechChapterIndex));
    json.insert(QStringLiteral("speechParagraphIndex"), orNull(speechParagraphIndex));
    json.insert(QStringLiteral("speechSentenceIndex"), orNull(speechSentenceIndex));
    json.insert(QStringLiteral("speechProgress"), orNull(speechProgress));
    json.insert(QStringLiteral("bookSize"), orNull(bookSize));
    JsonOrderedValue filters;
    if (filterTextList) {
        filters = JsonOrderedValue::array();
        for (const FilterTextModel &filter : *filterTextList)
            filters.append(filter.toJson());
    }
    json.insert(QStringLiteral("filterTextList"), filters);
    json.insert(QStringLiteral("chapterRegex"), recordOrNull(chapterRegex));
    json.insert(QStringLiteral("customChapterRegex"), recordOrNull(customChapterRegex));
    return json;
}

BookInfoModel::StoredText &BookInfoModel::_storedChapters() const
{
    const ChapterList &list = *chapterList;
    bool same = _stored && _stored->chapters.size() == list.size();
    for (qsizetype i = 0; same && i < list.size(); ++i) {
        const std::optional<ChapterInfoModel> &kept = _stored->chapters.at(i);
        const std::shared_ptr<ChapterInfoModel> &chapter = list.at(i);
        same = chapter ? kept && *kept == *chapter : !kept;
    }
    if (same)
        return *_stored;

    QList<std::optional<ChapterInfoModel>> chapters;
    chapters.reserve(list.size());
    for (const auto &chapter : list)
        chapters.append(chapter ? std::optional<ChapterInfoModel>(*chapter) : std::nullopt);
    keepChapterListText(chapterListTextOf(std::move(chapters)));
    return *_stored;
}

void BookInfoModel::keepChapterListText(ChapterListText text) const
{
    const qsizetype length = text.text.size();
    _stored = StoredText{std::move(text.chapters), std::move(text.text), 0, length, std::nullopt};
}

void BookInfoModel::prepareChapterListText() const
{
    if (chapterList)
        _storedChapters();
}

BookInfoModel::ChapterListText
BookInfoModel::chapterListTextOf(QList<std::optional<ChapterInfoModel>> chapters)
{
    ChapterListText text;
    text.text = QString::fromUtf8(chapterListText(chapters));
    text.chapters = std::move(chapters);
    return text;
}

QByteArray BookInfoModel::toJsonText() const
{
    return toJsonString().toUtf8();
}

QString BookInfoModel::toJsonString() const
{
    if (!chapterList) {
        _stored.reset();
        return QString::fromUtf8(toJson().toJsonText());
    }
    StoredText &stored = _storedChapters();
    const JsonOrderedValue json = _toJson(JsonOrderedValue());
    const QByteArray others = json.toJsonText();
    if (stored.others == others)
        return stored.text;
    const QStringView chapters = QStringView(stored.text).sliced(stored.from, stored.length);
    // The object written member by member, the chapter list's text put in as it is. Every other
    // piece ends at a token's end, so each is whole UTF-8.
    const QStringList keys = json.keys();
    QByteArray piece("{");
    QString out;
    out.reserve(chapters.size() + others.size() + 16);
    qsizetype from = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            piece.append(',');
        piece.append(JsonOrderedValue(keys.at(i)).toJsonText());
        piece.append(':');
        if (keys.at(i) == kChapterListKey) {
            out += QString::fromUtf8(piece);
            from = out.size();
            out += chapters;
            piece.clear();
        } else {
            piece.append(json.value(keys.at(i)).toJsonText());
        }
    }
    piece.append('}');
    out += QString::fromUtf8(piece);
    stored = StoredText{std::move(stored.chapters), std::move(out), from, chapters.size(), others};
    return stored.text;
}

std::shared_ptr<BookInfoModel> BookInfoModel::fromJson(const QJsonObject &json)
{
    auto book = std::make_shared<BookInfoModel>();
    book->name = JsonFieldReader::text(json, QStringLiteral("name"));
    book->customName = JsonFieldReader::text(json, QStringLiteral("customName"));
    book->pathExtension = JsonFieldReader::text(json, QStringLiteral("pathExtension"));
    const QString pathsKey = QStringLiteral("localPathList");
    if (const auto paths = JsonFieldReader::array(json, pathsKey)) {
        QStringList list;
        for (const QJsonValue &entry : *paths)
            list.append(JsonFieldReader::textEntry(entry, pathsKey));
        book->localPathList = list;
    }
    const QString chaptersKey = QStringLiteral("chapterList");
    if (const auto chapters = JsonFieldReader::array(json, chaptersKey)) {
        ChapterList list;
        for (const QJsonValue &entry : *chapters)
            list.append(ChapterInfoModel::fromJson(JsonFieldReader::objectEntry(entry, chaptersKey)));
        book->chapterList = list;
    }
    book->contentLength = JsonFieldReader::integer(json, QStringLiteral("contentLength"));
    book->chapterIndex = JsonFieldReader::integer(json, QStringLiteral("chapterIndex"));
    book->paragraphIndex = JsonFieldReader::integer(json, QStringLiteral("paragraphIndex"));
    book->sentenceIndex = JsonFieldReader::integer(json, QStringLiteral("sentenceIndex"));
    book->progress = JsonFieldReader::real(json, QStringLiteral("progress"));
    book->speechChapterIndex = JsonFieldReader::integer(json, QStringLiteral("speechChapterIndex"));
    book->speechParagraphIndex =
        JsonFieldReader::integer(json, QStringLiteral("speechParagraphIndex"));
    book->speechSentenceIndex =
        JsonFieldReader::integer(json, QStringLiteral("speechSentenceIndex"));
    book->speechProgress = JsonFieldReader::real(json, QStringLiteral("speechProgress"));
    book->bookSize = JsonFieldReader::text(json, QStringLiteral("bookSize"));
    const QString filtersKey = QStringLiteral("filterTextList");
    if (const auto filters = JsonFieldReader::array(json, filtersKey)) {
        QList<FilterTextModel> list;
        for (const QJsonValue &entry : *filters)
            list.append(FilterTextModel::fromJson(JsonFieldReader::objectEntry(entry, filtersKey)));
        book->filterTextList = list;
    }
    if (const auto rule = JsonFieldReader::object(json, QStringLiteral("chapterRegex")))
        book->chapterRegex = ChapterRegexModel::fromJson(*rule);
    if (const auto rule = JsonFieldReader::object(json, QStringLiteral("customChapterRegex")))
        book->customChapterRegex = ChapterRegexModel::fromJson(*rule);
    return book;
}

std::shared_ptr<BookInfoModel> BookInfoModel::fromJsonText(const QByteArray &text)
{
    const std::optional<ChapterListReader> cut = ChapterListReader::cut(text);
    if (!cut)
        return fromJson(JsonFieldReader::parse(text));
    std::shared_ptr<BookInfoModel> book = fromJson(JsonFieldReader::parse(cut->rest()));
    book->chapterList = cut->chapters();
    return book;
}

std::shared_ptr<ChapterInfoModel> BookInfoModel::currentChapterInfo() const
{
    if (!chapterList || chapterList->isEmpty())
        return nullptr;
    if (chapterIndex && *chapterIndex >= 0 && *chapterIndex < chapterList->size())
        return chapterList->at(*chapterIndex);
    return chapterList->first();
}

bool BookInfoModel::operator==(const BookInfoModel &other) const
{
    const auto sameChapters = [](const std::optional<ChapterList> &a,
                                 const std::optional<ChapterList> &b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        if (a->size() != b->size())
            return false;
        for (qsizetype i = 0; i < a->size(); ++i) {
            const auto &x = a->at(i);
            const auto &y = b->at(i);
            if (bool(x) != bool(y) || (x && !(*x == *y)))
                return false;
        }
        return true;
    };
    return name == other.name && customName == other.customName
        && pathExtension == other.pathExtension && localPathList == other.localPathList
        && sameChapters(chapterList, other.chapterList) && contentLength == other.contentLength
        && chapterIndex == other.chapterIndex && paragraphIndex == other.paragraphIndex
        && sentenceIndex == other.sentenceIndex && progress == other.progress
        && speechChapterIndex == other.speechChapterIndex
        && speechParagraphIndex == other.speechParagraphIndex
        && speechSentenceIndex == other.speechSentenceIndex
        && speechProgress == other.speechProgress && bookSize == other.bookSize
        && filterTextList == other.filterTextList && chapterRegex == other.chapterRegex
        && customChapterRegex == other.customChapterRegex;
}
