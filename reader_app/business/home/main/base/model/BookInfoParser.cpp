#include "business/home/main/base/model/BookInfoParser.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookCopy.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/base/model/EpubReader.h"
#include "framework/utils/Console.h"
#include "framework/utils/EcmaRegExp.h"
#include "framework/utils/NumberText.h"
#include "framework/utils/TextSearch.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

using Matches = QList<std::pair<qsizetype, qsizetype>>;

const QString kTooMany = QStringLiteral("章节划分过多，划分失败");
const QString kFailed = QStringLiteral("章节划分失败");

// The table-of-contents titles into one file, in units, past which a book is refused: their
// search costs memory in proportion, and no real book comes near it.
constexpr qsizetype kMaxTitleUnits = 4 * 1024 * 1024;

// Every match of a built-in rule; a rule that runs past its bound divides nothing.
Matches allMatches(const QString &pattern, bool multiline, QStringView text)
{
    thread_local QHash<QString, std::shared_ptr<EcmaRegExp>> compiled;
    auto &expression = compiled[pattern];
    if (!expression)
        expression = std::make_shared<EcmaRegExp>(pattern, EcmaRegExp::Options{multiline, false});
    Matches matches;
    const auto status = expression->forEachMatch(text, [&](const EcmaRegExp::Match &match) {
        matches.append({match.start, match.length});
        return true;
    });
    if (status == EcmaRegExp::Status::resourceLimit)
        throw BookError::division(kFailed);
    return matches;
}

// A user's expression: invalid syntax is reported, the number of matches and the matching are
// bounded, so a pattern that matches everywhere or backtracks without end cannot exhaust memory
// or hang.
Matches customMatches(const QString &pattern, QStringView text)
{
    const EcmaRegExp expression(pattern, EcmaRegExp::Options{true, false});
    if (!expression.isValid())
        throw BookError(BookError::Kind::expression,
                        QStringLiteral("invalid chapter expression: ") + expression.errorString());
    Matches matches;
    const auto status = expression.forEachMatch(
        text,
        [&](const EcmaRegExp::Match &match) {
            matches.append({match.start, match.length});
            return true;
        },
        BookInfoParser::kMaxCustomMatches + 1);
    if (status == EcmaRegExp::Status::resourceLimit)
        throw BookError::division(kFailed);
    if (matches.size() > BookInfoParser::kMaxCustomMatches)
        throw BookError::division(kTooMany);
    if (matches.isEmpty())
        throw BookError::division(kFailed);
    return matches;
}

struct Flavour {
    bool trimTitles;
    QString openingName;
    QString singleName;
};

// `leadingMark`: the units of a byte-order mark before the text proper, which the first chapter
// takes when a title follows it directly.
BookInfoModel::ChapterList divide(QStringView text, const Matches &matches, const Flavour &flavour,
                                  qsizetype leadingMark = 0)
{
    BookInfoModel::ChapterList chapters;
    std::shared_ptr<ChapterInfoModel> previous;
    const auto close = [](ChapterInfoModel &chapter, qint64 end) {
        chapter.locationEnd = qMax<qint64>(end, 0);
        chapter.contentLength = *chapter.locationEnd - *chapter.locationStart + 1;
    };
    for (const auto &[start, length] : matches) {
        const QStringView match = text.mid(start, length);
        const QStringView title = flavour.trimTitles ? BookText::trimmed(match) : match;
        if (title.isEmpty())
            continue;
        if (!previous && start > leadingMark) {
            auto opening = std::make_shared<ChapterInfoModel>();
            opening->index = 0;
            opening->name = flavour.openingName;
            opening->locationStart = 0;
            opening->locationEnd = start - 1;
            opening->contentLength = start;
            chapters.append(opening);
        }
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = chapters.size();
        chapter->name = title.toString();
        chapter->locationStart = !previous && start == leadingMark ? 0 : start;
        if (previous)
            close(*previous, start - 1);
        chapters.append(chapter);
        previous = chapter;
    }
    if (previous) {
        close(*previous, text.size() - 1);
    } else {
        auto single = std::make_shared<ChapterInfoModel>();
        single->index = 0;
        single->name = flavour.singleName;
        single->locationStart = 0;
        single->locationEnd = text.size() - 1;
        single->contentLength = text.size();
        chapters.append(single);
    }
    return chapters;
}

bool hasCustom(const std::optional<QString> &customRegex)
{
    return customRegex && !customRegex->isEmpty();
}

// Which units of a file's text its table-of-contents entries cut, in entry order: each the
// first occurrence of its title that no entry before it cut into. The first occurrences of all
// titles are found in one pass over the text; a title is looked for again (another entry of the
// same title, or an occurrence already cut into) only onwards from there.
std::vector<bool> titleCuts(const QString &text, const QList<const EpubReader::TocEntry *> &entries)
{
    std::vector<bool> cut(size_t(text.size()), false);
    if (entries.isEmpty())
        return cut;
    QHash<QStringView, qsizetype> ids;
    QList<QStringView> titles;
    QList<qsizetype> idOf;
    qsizetype units = 0;
    for (const EpubReader::TocEntry *entry : entries) {
        const QStringView title = *entry->title;
        auto known = ids.constFind(title);
        if (known == ids.constEnd()) {
            known = ids.insert(title, titles.size());
            titles.append(title);
            if (title.size() <= text.size())
                units += title.size();
        }
        idOf.append(known.value());
    }
    if (units > kMaxTitleUnits)
        throw BookError(BookError::Kind::epub,
                        QStringLiteral("cannot read the EPUB: its table of contents is too large"));
    // Per title, an occurrence to take, or where to look from once one was taken; -1: none left.
    QList<qsizetype> next = TextSearch::firstOccurrences(text, titles);
    QList<bool> taken(titles.size(), false);
    for (const qsizetype id : std::as_const(idOf)) {
        const QStringView title = titles[id];
        qsizetype at = taken[id] && next[id] >= 0 ? text.indexOf(title, next[id]) : next[id];
        const auto whole = [&](qsizetype from) {
            for (qsizetype u = from; u < from + title.size(); ++u) {
                if (cut[size_t(u)])
                    return false;
            }
            return true;
        };
        while (at >= 0 && !whole(at))
            at = text.indexOf(title, at + 1);
        if (at < 0) {
            next[id] = -1;
            continue;
        }
        for (qsizetype u = at; u < at + title.size(); ++u)
            cut[size_t(u)] = true;
        next[id] = at + title.size();
        taken[id] = true;
    }
    return cut;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookError::io(BookError::IoFailure::Access::read, path, file.errorString());
    return file.readAll();
}

// An EPUB book's name: its title and author, else its file's name.
QString bookName(const EpubReader &reader, const QString &path)
{
    if (!reader.title() || reader.title()->isEmpty())
        return BookText::fileName(path);
    QString name = *reader.title();
    if (!reader.author().isEmpty())
        name += QStringLiteral(" - ") + reader.author();
    return name;
}

// A TXT book's record and the text it was divided from; none for an empty text. The copy is
// stamped before it is read: a change while it is read shows at the next opening. A GBK text in
// the book's own copy is stored back as UTF-8 once it is divided.
BookInfoParser::Described describedTxt(const QString &path, const std::optional<QString> &customRegex,
                                       bool ownCopy)
{
    std::optional<QList<CopyStamp>> stamps = CopyStamp::ofAll({path});
    const std::optional<BookImport::FileState> read = ownCopy ? BookImport::fileState(path) : std::nullopt;
    std::optional<TextDecoder::Encoding> encoding;
    std::shared_ptr<const QString> text = BookTextCache::read(path, &encoding);
    if (text->isEmpty())
        return {};
    auto book = BookInfoParser::txtBookInfo(path, *text, QFileInfo(path).size(), customRegex);
    if (encoding == TextDecoder::Encoding::gbk) {
        const std::optional<CopyStamp> stored = read ? BookImport::storeAsUtf8(path, *text, *read) : std::nullopt;
        if (stored) {
            stamps = QList<CopyStamp>{*stored};
            book->bookSize = NumberText::realText(double(stored->bytes.value_or(0)) / 1024.0);
            // The cache the reading queued describes the GBK file, which is gone.
            BookTextCache::writeInBackground(path, text);
        } else if (!read) {
            Console::log(QStringLiteral("[BookInfoParser] read %1 as GBK; not the book's own copy, left as it is").arg(path));
        }
    }
    book->copyStamps = stamps;
    // The book list stores the record on the UI thread as soon as it arrives.
    book->prepareChapterListText();
    return {std::move(book), std::move(text)};
}

// The same for an EPUB, whose extracted text is written anew beside it.
BookInfoParser::Described describedEpub(const QString &path, const std::optional<QString> &customRegex)
{
    const std::optional<CopyStamp> epub = CopyStamp::of(path);
    const QByteArray bytes = readBytes(path);
    if (bytes.isEmpty())
        return {};
    BookInfoParser::Described described = BookInfoParser::epubBookInfo(bytes, path, customRegex);
    const QString textPath = described.book->localPathList->last();
    BookCopy::writeText(textPath, *described.text);
    const std::optional<CopyStamp> text = CopyStamp::of(textPath);
    if (epub && text)
        described.book->copyStamps = QList<CopyStamp>{*epub, *text};
    described.book->prepareChapterListText();
    return described;
}

} // namespace

const QString &BookInfoParser::textChapterPattern()
{
    static const QString pattern = QStringLiteral(
        u"^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ \t]+).{0,30}");
    return pattern;
}

const QString &BookInfoParser::shortTextChapterPattern()
{
    static const QString pattern = QStringLiteral(
        u"^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]");
    return pattern;
}

const QString &BookInfoParser::epubMarkerPattern()
{
    static const QString pattern =
        QStringLiteral(u"(\\u200B\\u200B\\u200B\\u200B).{0,60}(\\u200B\\u200B\\u200B\\u200B)");
    return pattern;
}

QCoro::Task<std::shared_ptr<BookInfoModel>>
BookInfoParser::generateBookInfo(QString path, std::optional<QString> customRegex, bool ownCopy)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".txt")))
        co_return co_await generateTxtBookInfo(path, customRegex, ownCopy);
    if (lower.endsWith(QLatin1String(".epub")))
        co_return co_await generateEpubBookInfo(path, customRegex);
    if (lower.endsWith(QLatin1String(".chm")))
        co_return co_await generateChmBookInfo(path);
    co_return {};
}

QCoro::Task<std::shared_ptr<BookInfoModel>>
BookInfoParser::generateTxtBookInfo(QString path, std::optional<QString> customRegex, bool ownCopy)
{
    auto book = std::make_shared<std::shared_ptr<BookInfoModel>>();
    // The text goes with the job, on the worker.
    const std::function<void()> job = [path, customRegex, ownCopy, book] {
        *book = describedTxt(path, customRegex, ownCopy).book;
    };
    co_await BookWork::run(job);
    co_return *book;
}

std::shared_ptr<BookInfoModel> BookInfoParser::txtBookInfo(const QString &path, QStringView text,
                                                           qint64 fileBytes,
                                                           const std::optional<QString> &customRegex)
{
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = BookText::fileName(path),
        .localPathList = QStringList{path},
        .chapterList = generateChapterInfo(text, customRegex),
        .chapterIndex = 0,
    });
    book->contentLength = text.size();
    book->bookSize = NumberText::realText(double(fileBytes) / 1024.0);
    book->textDigest = TextDigest::of(text);
    return book;
}

QCoro::Task<std::shared_ptr<BookInfoModel>>
BookInfoParser::generateEpubBookInfo(QString path, std::optional<QString> customRegex)
{
    auto book = std::make_shared<std::shared_ptr<BookInfoModel>>();
    const std::function<void()> job = [path, customRegex, book] { *book = describedEpub(path, customRegex).book; };
    co_await BookWork::run(job);
    co_return *book;
}

QCoro::Task<BookInfoParser::Described> BookInfoParser::describe(QString path, std::optional<QString> customRegex,
                                                                 bool ownCopy)
{
    const QString lower = path.toLower();
    const bool epub = lower.endsWith(QLatin1String(".epub"));
    if (!epub && !lower.endsWith(QLatin1String(".txt")))
        co_return Described{};
    auto described = std::make_shared<Described>();
    const std::function<void()> job = [path, customRegex, described, epub, ownCopy] {
        *described = epub ? describedEpub(path, customRegex) : describedTxt(path, customRegex, ownCopy);
    };
    co_await BookWork::run(job);
    co_return std::move(*described);
}

std::optional<QString> BookInfoParser::epubBookName(const QString &path)
{
    try {
        return bookName(EpubReader::open(readBytes(path)), path);
    } catch (const BookError &) {
        return std::nullopt;
    }
}

QString BookInfoParser::epubTextPath(const QString &path)
{
    return path + QStringLiteral(".txt");
}

BookInfoParser::Described BookInfoParser::epubBookInfo(const QByteArray &bytes,
                                                       const QString &path,
                                                       const std::optional<QString> &customRegex)
{
    const EpubReader reader = EpubReader::open(bytes);
    auto text = std::make_shared<QString>(epubText(reader));
    const QString textPath = epubTextPath(path);
    const QString name = bookName(reader, path);
    auto model = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = name,
        .localPathList = QStringList{path, textPath},
        .chapterList = generateEpubChapterInfo(*text, customRegex),
        .chapterIndex = 0,
    });
    model->contentLength = text->size();
    model->textDigest = TextDigest::of(*text);
    return {std::move(model), std::move(text)};
}

QCoro::Task<std::shared_ptr<BookInfoModel>> BookInfoParser::generateChmBookInfo(QString)
{
    co_return {};
}

QString BookInfoParser::epubText(const EpubReader &reader)
{
    static const QString marker = QString(4, QChar(0x200B));
    const QList<EpubReader::ContentFile> &files = reader.htmlFiles();
    // Each file's entries in table order, found by the file's place: a book of many files and
    // entries costs no comparison of every file with every entry.
    std::vector<QList<const EpubReader::TocEntry *>> entriesOf(size_t(files.size()));
    for (const EpubReader::TocEntry &entry : reader.tableOfContents()) {
        if (entry.file && *entry.file >= 0 && *entry.file < files.size() && entry.title
            && !BookText::trimmed(*entry.title).isEmpty())
            entriesOf[size_t(*entry.file)].append(&entry);
    }
    QString book;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString text = BookText::trimmed(EpubReader::bodyText(files.at(i).html)).toString();
        if (text.isEmpty())
            continue;
        const QList<const EpubReader::TocEntry *> &entries = entriesOf[size_t(i)];
        // Each entry puts its title, marked, before the file's text (a later entry before an
        // earlier one) and cuts the first occurrence of its title still whole in that text.
        const std::vector<bool> cut = titleCuts(text, entries);
        for (qsizetype e = entries.size() - 1; e >= 0; --e) {
            book += QStringLiteral("\n\n");
            book += marker;
            book += BookText::trimmed(*entries[e]->title);
            book += marker;
            book += QLatin1Char('\n');
        }
        if (entries.isEmpty()) {
            book += text;
            continue;
        }
        qsizetype kept = 0;
        for (qsizetype at = 0; at <= text.size(); ++at) {
            if (at == text.size() || cut[size_t(at)]) {
                book += QStringView(text).sliced(kept, at - kept);
                kept = at + 1;
            }
        }
    }
    return book;
}

BookInfoModel::ChapterList BookInfoParser::generateChapterInfo(QStringView text,
                                                               const std::optional<QString> &customRegex)
{
    // A byte-order mark kept at the start would hide a title on the first line from "^".
    const qsizetype mark = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QStringView body = text.mid(mark);
    Matches matches =
        hasCustom(customRegex) ? customMatches(*customRegex, body) : defaultTextChapterRegex(body);
    for (auto &match : matches)
        match.first += mark;
    return divide(text, matches, {true, QStringLiteral("前言"), QStringLiteral("正文")}, mark);
}

BookInfoModel::ChapterList
BookInfoParser::generateEpubChapterInfo(QStringView text, const std::optional<QString> &customRegex)
{
    const Matches matches =
        hasCustom(customRegex) ? customMatches(*customRegex, text) : defaultEpubChapterRegex(text);
    return divide(text, matches, {false, QStringLiteral("正文"), QStringLiteral("前言")});
}

QList<std::pair<qsizetype, qsizetype>> BookInfoParser::defaultTextChapterRegex(QStringView text)
{
    Matches matches = allMatches(textChapterPattern(), true, text);
    if (matches.isEmpty())
        matches = allMatches(shortTextChapterPattern(), true, text);
    return matches;
}

QList<std::pair<qsizetype, qsizetype>> BookInfoParser::defaultEpubChapterRegex(QStringView text)
{
    Matches matches = allMatches(epubMarkerPattern(), false, text);
    if (matches.isEmpty())
        matches = defaultTextChapterRegex(text);
    return matches;
}

namespace book_info_parser {

QString parseHtmlString(const QString &html)
{
    return EpubReader::bodyText(html.toUtf8());
}

} // namespace book_info_parser
