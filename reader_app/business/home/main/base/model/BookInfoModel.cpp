/*
 * Turns a book record into stored JSON and back, and keeps the chapter list's encoded text between
 * saves so that a large book is not encoded again each time. toJson builds an ordered JSON tree of
 * every field. toJsonText writes the chapter list straight to bytes with chapterListText and
 * fingerprints its values with chapterValuesOf. It then splices that text between the other
 * members and caches the result in _stored. _storedChapters checks the fingerprint on every use,
 * and keepChapterListText lets a worker supply the list's text ahead of time. fromJsonText lets
 * ChapterListReader take out the chapter list before the rest is parsed.
 */
#include "business/home/main/base/model/BookInfoModel.h"

#include "business/home/main/base/model/ChapterListReader.h"
#include "business/home/main/base/model/JsonFieldReader.h"
#include "framework/utils/Utf8.h"

#include <QHashFunctions>

#include <charconv>
#include <cstring>
#include <iterator>

namespace {

// Used both where _toJson inserts the list and where toJsonText finds the list's place among the
// keys, so the two must stay the same key.
const QString kChapterListKey = QStringLiteral("chapterList");

template <typename T>
JsonOrderedValue orNull(const std::optional<T> &value)
{
    // A set value becomes itself and an unset one becomes JSON null, so every key is written even
    // when its field is empty.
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
    // 24 characters hold any qint64: the widest, the minimum value, takes 20. to_chars writes no
    // terminator, so the length comes from the returned end pointer.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), *value).ptr;
    out.append(digits, end - digits);
}

// The paragraph count a chapter is stored with: its own, or the one about to be written.
std::optional<qint64> paragraphCount(const ChapterInfoModel &chapter, const QList<qsizetype> &counts,
                                     qsizetype at)
{
    // A negative count, or an index past the end of `counts`, falls back on the chapter's own
    // value; an empty `counts` always does. For example, with counts {12, -1}, chapter 0 is
    // written with 12, while chapters 1 and 2 keep their paragraphLength.
    if (at < counts.size() && counts.at(at) >= 0)
        return counts.at(at);
    return chapter.paragraphLength;
}

// The text of a chapter list, each chapter as ChapterInfoModel::toJson writes it, made without
// the JSON tree: for thousands of chapters the tree costs several times the text.
QByteArray chapterListText(const BookInfoModel::ChapterList &list, const QList<qsizetype> &counts)
{
    QByteArray out;
    // 160 bytes per chapter plus the two brackets is only an estimate; the buffer grows past it if
    // needed.
    out.reserve(list.size() * 160 + 2);
    out.append('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(',');
        const ChapterInfoModel *chapter = list.at(i).get();
        // A null entry writes null, as _chapterListJson does, so both paths give the same text.
        if (!chapter) {
            out.append("null");
            continue;
        }
        // The keys and their order here must match what ChapterInfoModel::toJson writes, or
        // toJsonText would differ from toJson().toJsonText().
        out.append("{\"index\":");
        appendInteger(out, chapter->index);
        out.append(",\"name\":");
        if (chapter->name)
            Utf8::appendJsonString(out, *chapter->name);
        else
            out.append("null");
        out.append(",\"locationStart\":");
        appendInteger(out, chapter->locationStart);
        out.append(",\"locationEnd\":");
        appendInteger(out, chapter->locationEnd);
        out.append(",\"contentLength\":");
        appendInteger(out, chapter->contentLength);
        out.append(",\"paragraphLength\":");
        appendInteger(out, paragraphCount(*chapter, counts, i));
        out.append('}');
    }
    out.append(']');
    // The reserve is a guess; what is kept is the text.
    out.squeeze();
    return out;
}

} // namespace

// contentLength, the speech fields, bookSize, the regex rules, copyStamps and textDigest are not
// in Init and start null.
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

// Builds the whole tree, every chapter included; toJsonText avoids this tree for the list.
JsonOrderedValue BookInfoModel::toJson() const
{
    return _toJson(_chapterListJson());
}

JsonOrderedValue BookInfoModel::_chapterListJson() const
{
    // An unset list stays null, while a set but empty list becomes [].
    JsonOrderedValue chapters;
    if (chapterList) {
        chapters = JsonOrderedValue::array();
        for (const auto &chapter : *chapterList)
            chapters.append(chapter ? chapter->toJson() : JsonOrderedValue());
    }
    return chapters;
}

// The chapters' value comes in from the caller so that toJsonText can pass null and splice its own
// text at that key. The insertion order here is the stored key order.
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
    JsonOrderedValue stamps;
    if (copyStamps) {
        stamps = JsonOrderedValue::array();
        for (const CopyStamp &stamp : *copyStamps)
            stamps.append(stamp.toJson());
    }
    json.insert(QStringLiteral("copyStamps"), stamps);
    json.insert(QStringLiteral("textDigest"), textDigest ? textDigest->toJson() : JsonOrderedValue());
    return json;
}

// Requires chapterList to be set. Hashing the list on every call costs less than encoding it, and
// the text is encoded again only when the hash differs from the kept one. A text kept with other
// paragraph counts is reused only if its values come out the same.
BookInfoModel::StoredText &BookInfoModel::_storedChapters() const
{
    const ChapterValues values = chapterValuesOf(*chapterList, {});
    if (!_stored || _stored->chapters != values)
        keepChapterListText({chapterListText(*chapterList, {}), values});
    return *_stored;
}

// The kept text is the list alone, with no `others`, so the next toJsonText call must build the
// surrounding members again.
void BookInfoModel::keepChapterListText(ChapterListText text) const
{
    const qsizetype length = text.text.size();
    _stored = StoredText{text.values, std::move(text.text), 0, length, std::nullopt};
}

void BookInfoModel::prepareChapterListText() const
{
    // Without a chapter list there is nothing to encode.
    if (chapterList)
        _storedChapters();
}

void BookInfoModel::forgetStoredText() const
{
    _stored.reset();
}

BookInfoModel::ChapterListText BookInfoModel::chapterListTextOf(const ChapterList &chapters,
                                                                const QList<qsizetype> &paragraphCounts)
{
    // Text and values are made from the same counts, so the pair matches exactly when
    // _storedChapters later hashes chapters that already hold those counts.
    return {chapterListText(chapters, paragraphCounts), chapterValuesOf(chapters, paragraphCounts)};
}

BookInfoModel::ChapterValues BookInfoModel::chapterValuesOf(const ChapterList &chapters,
                                                            const QList<qsizetype> &paragraphCounts)
{
    // Every field with whether it is set, and each name with its length, so that no two lists of
    // other values lay out the same bytes; hashed a buffer at a time with two seeds.
    ChapterValues values{1, 2};
    // 64 KiB on the stack. Each flush seeds the next with the previous result, so input longer
    // than the buffer still yields one hash that depends only on the bytes and their order.
    char buffer[1 << 16];
    qsizetype used = 0;
    const auto hash = [&] {
        values.first = qHashBits(buffer, size_t(used), values.first);
        values.second = qHashBits(buffer, size_t(used), values.second ^ 0x9e3779b97f4a7c15u);
        used = 0;
    };
    const auto put = [&](const void *data, qsizetype size) {
        const char *bytes = static_cast<const char *>(data);
        while (size > 0) {
            // The buffer is flushed only when it is full, so a part larger than the buffer is
            // copied across several flushes.
            if (used == qsizetype(sizeof buffer))
                hash();
            const qsizetype part = std::min(size, qsizetype(sizeof buffer) - used);
            std::memcpy(buffer + used, bytes, size_t(part));
            used += part;
            bytes += part;
            size -= part;
        }
    };
    const auto putNumber = [&](const std::optional<qint64> &number) {
        // A flag and then the value (0 when unset), so a null field and a zero field lay out
        // different bytes.
        const qint64 fields[2] = {number.has_value(), number.value_or(0)};
        put(fields, sizeof fields);
    };
    const qint64 count = chapters.size();
    // The count comes first, so a list and a longer list that begins with it differ from the first
    // bytes on.
    put(&count, sizeof count);
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const ChapterInfoModel *chapter = chapters.at(i).get();
        const qint64 present = chapter ? 1 : 0;
        put(&present, sizeof present);
        if (!chapter)
            continue;
        putNumber(chapter->index);
        putNumber(chapter->locationStart);
        putNumber(chapter->locationEnd);
        putNumber(chapter->contentLength);
        putNumber(paragraphCount(*chapter, paragraphCounts, i));
        // The name's length comes before its UTF-16 units, so names "ab","c" and "a","bc" are not
        // the same bytes.
        putNumber(chapter->name ? std::optional<qint64>(chapter->name->size()) : std::nullopt);
        if (chapter->name)
            put(chapter->name->utf16(), chapter->name->size() * qsizetype(sizeof(char16_t)));
    }
    // Hashes whatever is left in the buffer after the last chapter.
    hash();
    return values;
}

QByteArray BookInfoModel::toJsonText() const
{
    // Without a list there is nothing to reuse, and any kept text is dropped.
    if (!chapterList) {
        _stored.reset();
        return toJson().toJsonText();
    }
    StoredText &stored = _storedChapters();
    // The tree holds null for the chapters. Its text is compared with the kept `others`, and its
    // members are written around the list's text.
    const JsonOrderedValue json = _toJson(JsonOrderedValue());
    const QByteArray others = json.toJsonText();
    // The other fields are unchanged too, so the whole kept text is returned; the QByteArray
    // shares its buffer rather than copying it.
    if (stored.others == others)
        return stored.text;
    // The object written member by member around the chapter list's text, which is put in as
    // it is.
    const QStringList keys = json.keys();
    // For example, the keys name … localPathList go to `before` together with `"chapterList":`,
    // and `after` starts with the comma before "contentLength".
    QByteArray before = QByteArrayLiteral("{");
    QByteArray after;
    bool listSeen = false;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QByteArray &out = listSeen ? after : before;
        if (i > 0)
            out.append(',');
        // The key is written through JsonOrderedValue so that its escaping matches the tree's
        // text.
        out.append(JsonOrderedValue(keys.at(i)).toJsonText());
        out.append(':');
        if (keys.at(i) == kChapterListKey)
            listSeen = true;
        else
            out.append(json.value(keys.at(i)).toJsonText());
    }
    after.append('}');
    const qsizetype length = stored.length;
    // Without `others`, the text is the list alone starting at 0. When it is detached, nothing
    // else shares its buffer, so it can be grown in place. memmove is needed because the list's
    // old and new places overlap. For example, with 120 bytes before and 10000 of list, the list
    // moves to offset 120 and `after` begins at 10120.
    if (!stored.others && stored.text.isDetached()) {
        // The list's text alone, held only here: the rest goes around it in its own buffer,
        // which a large list's copy would otherwise double for a moment.
        QByteArray &text = stored.text;
        text.resize(before.size() + length + after.size());
        char *data = text.data();
        std::memmove(data + before.size(), data, size_t(length));
        std::memcpy(data, before.constData(), size_t(before.size()));
        std::memcpy(data + before.size() + length, after.constData(), size_t(after.size()));
    } else {
        // A buffer that is shared (for instance one returned earlier), or one already holding a
        // whole text, is left untouched; only the list's slice at `from` is copied.
        QByteArray out;
        out.reserve(before.size() + length + after.size());
        out.append(before);
        out.append(QByteArrayView(stored.text).sliced(stored.from, length));
        out.append(after);
        stored.text = std::move(out);
    }
    // The list now sits right after `before`. Recording `others` lets the next call with the same
    // fields return the text unchanged.
    stored = StoredText{stored.chapters, std::move(stored.text), before.size(), length, others};
    return stored.text;
}

QString BookInfoModel::toJsonString() const
{
    // Decoded anew on each call from the UTF-8 text.
    return QString::fromUtf8(toJsonText());
}

std::shared_ptr<BookInfoModel> BookInfoModel::fromJson(const QJsonObject &json)
{
    auto book = std::make_shared<BookInfoModel>();
    book->name = JsonFieldReader::text(json, QStringLiteral("name"));
    book->customName = JsonFieldReader::text(json, QStringLiteral("customName"));
    book->pathExtension = JsonFieldReader::text(json, QStringLiteral("pathExtension"));
    const QString pathsKey = QStringLiteral("localPathList");
    // An absent list leaves the field unset, which is different from an empty list.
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
    const QString stampsKey = QStringLiteral("copyStamps");
    if (const auto stamps = JsonFieldReader::array(json, stampsKey)) {
        QList<CopyStamp> list;
        for (const QJsonValue &entry : *stamps)
            list.append(CopyStamp::fromJson(JsonFieldReader::objectEntry(entry, stampsKey)));
        book->copyStamps = list;
    }
    if (const auto digest = JsonFieldReader::object(json, QStringLiteral("textDigest")))
        book->textDigest = TextDigest::fromJson(*digest);
    return book;
}

std::shared_ptr<BookInfoModel> BookInfoModel::fromJsonText(const QByteArray &text)
{
    // When the chapter list can be cut out, the other fields are parsed from what remains and the
    // chapters come straight from the reader. Otherwise the whole text is parsed.
    const std::optional<ChapterListReader> cut = ChapterListReader::cut(text);
    if (!cut)
        return fromJson(JsonFieldReader::parse(text));
    std::shared_ptr<BookInfoModel> book = fromJson(JsonFieldReader::parse(cut->rest()));
    book->chapterList = cut->chapters();
    return book;
}

std::shared_ptr<ChapterInfoModel> BookInfoModel::currentChapterInfo() const
{
    // An unset or empty list gives null.
    if (!chapterList || chapterList->isEmpty())
        return nullptr;
    // An index that is unset, negative or too large falls back on the first chapter. For example,
    // with 5 chapters, chapterIndex 7 or -1 both give chapter 0.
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
            // A null entry equals only a null entry, and set entries are compared by their values
            // rather than their pointers.
            if (bool(x) != bool(y) || (x && !(*x == *y)))
                return false;
        }
        return true;
    };
    // The kept `_stored` text plays no part in equality.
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
        && customChapterRegex == other.customChapterRegex && copyStamps == other.copyStamps
        && textDigest == other.textDigest;
}
