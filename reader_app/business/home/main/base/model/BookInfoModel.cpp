#include "business/home/main/base/model/BookInfoModel.h"

#include "business/home/main/base/model/JsonFieldReader.h"

namespace {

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
    JsonOrderedValue chapters;
    if (chapterList) {
        chapters = JsonOrderedValue::array();
        for (const auto &chapter : *chapterList)
            chapters.append(chapter ? chapter->toJson() : JsonOrderedValue());
    }
    json.insert(QStringLiteral("chapterList"), chapters);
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
    return fromJson(JsonFieldReader::parse(text));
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
