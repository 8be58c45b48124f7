/*
 * Opens an EPUB held in memory. `Archive` reads entries through libzip under a cap per entry and a
 * cap on the total. container.xml names the package document, and `readPackage` takes from it the
 * title, the creators, the manifest and the spine's toc id. Every HTML manifest item becomes a
 * content file, in manifest order. The table of contents comes from the NCX when there is one,
 * else from the navigation document, and each link is matched to a content file by its resolved
 * path. XML is read with QXmlStreamReader and HTML with libxml2's SAX events, both under the same
 * depth cap. Every failure throws a `BookError` of kind epub.
 */
#include "business/home/main/base/model/EpubReader.h"

#include "business/home/main/base/model/BookError.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <zip.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace {

// Every EPUB failure goes through here, so all carry the same kind and prefix.
[[noreturn]] void broken(const QString &why)
{
    throw BookError(BookError::Kind::epub, QStringLiteral("cannot read the EPUB: ") + why);
}

// The archive, read entry by entry from memory within the caps.
class Archive {
public:
    // The total cap comes from the archive's size through `unpackLimit`. libzip reads `bytes` in
    // place, without freeing it, so the array must outlive the archive.
    explicit Archive(const QByteArray &bytes) : _limit(EpubReader::unpackLimit(bytes.size()))
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()),
                                                        0, &error);
        if (source)
            _zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!_zip) {
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            // When opening fails, the source is still ours to free; once opened, it belongs to the
            // archive.
            if (source)
                zip_source_free(source);
            zip_error_fini(&error);
            broken(why);
        }
        zip_error_fini(&error);
    }
    // zip_discard closes without writing anything back.
    ~Archive() { zip_discard(_zip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool contains(const QString &path) const
    {
        return zip_name_locate(_zip, path.toUtf8().constData(), 0) >= 0;
    }

    QByteArray read(const QString &path)
    {
        const QByteArray name = path.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry whose size is not declared is refused, since both caps are checked against that
        // size.
        if (zip_stat(_zip, name.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            broken(QStringLiteral("no entry ") + path);
        if (stat.size > zip_uint64_t(EpubReader::kMaxEntryBytes))
            broken(QStringLiteral("the entry %1 is too large").arg(path));
        // Before inflating, by what the archive declares; while inflating, nothing past it is read.
        if (_total + qint64(stat.size) > _limit)
            broken(QStringLiteral("the book is too large when unpacked"));
        zip_file_t *file = zip_fopen(_zip, name.constData(), 0);
        if (!file)
            broken(QStringLiteral("cannot open ") + path);
        // One byte more than declared: an entry that inflates past its size is refused.
        QByteArray data(qsizetype(stat.size) + 1, Qt::Uninitialized);
        qint64 got = 0;
        // Reads until the buffer is full or the entry ends; one call may return fewer bytes than
        // asked.
        while (got < data.size()) {
            const zip_int64_t n = zip_fread(file, data.data() + got, zip_uint64_t(data.size() - got));
            if (n < 0) {
                const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
                zip_fclose(file);
                broken(path + QStringLiteral(": ") + why);
            }
            if (n == 0)
                break;
            got += n;
        }
        zip_fclose(file);
        // This catches both a short entry and a long one. Declared 100: the buffer holds 101, so
        // an entry that inflates to 101 or more gives 101 and is refused.
        if (got != qint64(stat.size))
            broken(QStringLiteral("the entry %1 does not have its declared size").arg(path));
        data.truncate(got);
        // The running total counts against the limit for every later entry of this archive.
        _total += got;
        return data;
    }

private:
    const qint64 _limit;
    zip_t *_zip = nullptr;
    qint64 _total = 0;
};

// A reference from the document at `base` resolved inside the archive; empty when it leaves the
// archive, is absolute or names another scheme.
QString resolve(const QString &base, const QString &href)
{
    QString reference = href;
    const qsizetype hash = reference.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        reference.truncate(hash);
    // Percent escapes are decoded only after the fragment is cut off.
    reference = QUrl::fromPercentEncoding(reference.toUtf8());
    // A scheme of two or more characters, such as http, refuses the reference, as does a leading
    // slash or a backslash.
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/'))
        || reference.contains(QLatin1Char('\\')) || QUrl(href).scheme().size() > 1)
        return {};
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    // A base without a slash sits at the archive root. The empty base used for the container's
    // path also gives no folders.
    QStringList parts = slash >= 0 ? base.left(slash).split(QLatin1Char('/')) : QStringList();
    for (const QString &part : reference.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Climbing above the archive root refuses the reference.
            if (parts.isEmpty())
                return {};
            parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return parts.join(QLatin1Char('/'));
}

[[noreturn]] void refuseTooDeep()
{
    broken(QStringLiteral("a document nests elements more than %1 deep").arg(EpubReader::kMaxDepth));
}

// An XML document of the book read token by token, never deeper than `kMaxDepth`.
class XmlDocument {
public:
    explicit XmlDocument(const QByteArray &bytes) : xml(bytes) {}

    bool atEnd() const { return xml.atEnd(); }
    QXmlStreamReader::TokenType next()
    {
        // Depth goes up on each start element and down on each end element, so it is the number of
        // open elements.
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > EpubReader::kMaxDepth)
            refuseTooDeep();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        return token;
    }
    // The text of the element at hand and of all its descendants, as
    // readElementText(IncludeChildElements) gives it but in a loop instead of a call per level.
    QString elementText()
    {
        QString text;
        // Called just after a start element, so `depth` already counts it. The loop ends when that
        // element's end token brings the depth back to `outside`; for example, at depth 3 it stops
        // on the end that returns to 2.
        const int outside = depth - 1;
        while (depth > outside && !xml.atEnd()) {
            switch (next()) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                // Text of nested elements is appended in document order, and their tags are
                // dropped.
                text += xml.text();
                break;
            default:
                break;
            }
        }
        return text;
    }

    QXmlStreamReader xml;

private:
    int depth = 0;
};

bool isNamed(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.name() == name;
}

// Takes the first rootfile with a non-empty full-path. Errors in container.xml are not reported:
// an empty answer is refused by `open`.
QString containerRootFile(const QByteArray &xmlBytes)
{
    XmlDocument document(xmlBytes);
    const QXmlStreamReader &xml = document.xml;
    while (!document.atEnd()) {
        document.next();
        if (xml.isStartElement() && isNamed(xml, QLatin1String("rootfile"))) {
            const QString path = xml.attributes().value(QLatin1String("full-path")).toString();
            if (!path.isEmpty())
                return path;
        }
    }
    return {};
}

struct ManifestItem {
    QString id;
    QString path;
    QString mediaType;
    QString properties;
};

struct Package {
    std::optional<QString> title;
    QStringList creators;
    QList<ManifestItem> manifest;
    QString spineToc;
};

Package readPackage(const QByteArray &bytes, const QString &opfPath)
{
    Package package;
    XmlDocument document(bytes);
    const QXmlStreamReader &xml = document.xml;
    while (!document.atEnd()) {
        document.next();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        // A Dublin Core element is known either by its namespace URI or by a "dc:" prefix.
        const bool dc = xml.namespaceUri() == QLatin1String("http://purl.org/dc/elements/1.1/")
            || xml.qualifiedName().startsWith(QLatin1String("dc:"));
        // Only the first title is kept, even an empty one; later titles are skipped whole by the
        // branches below.
        if (dc && name == QLatin1String("title") && !package.title) {
            package.title = document.elementText();
        } else if (dc && name == QLatin1String("creator")) {
            const QString creator = document.elementText();
            if (!creator.isEmpty())
                package.creators.append(creator);
        } else if (name == QLatin1String("item")) {
            const auto attributes = xml.attributes();
            package.manifest.append(
                {attributes.value(QLatin1String("id")).toString(),
                 resolve(opfPath, attributes.value(QLatin1String("href")).toString()),
                 attributes.value(QLatin1String("media-type")).toString().toLower(),
                 attributes.value(QLatin1String("properties")).toString()});
        } else if (name == QLatin1String("spine")) {
            package.spineToc = xml.attributes().value(QLatin1String("toc")).toString();
        }
    }
    // Well-formedness is checked only after the loop, so a broken package throws and everything
    // gathered so far is dropped.
    if (xml.hasError())
        broken(QStringLiteral("the package document is not well-formed: ") + xml.errorString());
    return package;
}

struct Link {
    std::optional<QString> title;
    QString path;
};

// The top-level navigation points of an NCX.
QList<Link> readNcx(const QByteArray &bytes, const QString &ncxPath)
{
    QList<Link> links;
    XmlDocument document(bytes);
    const QXmlStreamReader &xml = document.xml;
    // Only depth 1, the outermost navPoints, makes links; the labels and contents of nested points
    // are passed over.
    int depth = 0; // of nested navPoints
    bool inLabel = false;
    while (!document.atEnd()) {
        document.next();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("navPoint")) {
                ++depth;
                if (depth == 1)
                    links.append(Link{});
            } else if (depth == 1 && name == QLatin1String("navLabel")) {
                inLabel = true;
            } else if (depth == 1 && inLabel && name == QLatin1String("text")
                       && !links.last().title) {
                links.last().title = document.elementText();
            } else if (depth == 1 && name == QLatin1String("content")
                       && links.last().path.isEmpty()) {
                links.last().path =
                    resolve(ncxPath, xml.attributes().value(QLatin1String("src")).toString());
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("navPoint"))
                --depth;
            else if (xml.name() == QLatin1String("navLabel"))
                inLabel = false;
        }
    }
    // As with the package, a malformed NCX throws after the walk.
    if (xml.hasError())
        broken(QStringLiteral("the NCX is not well-formed: ") + xml.errorString());
    return links;
}

void ensureLibxml()
{
    static std::once_flag once;
    // call_once runs libxml2's global setup once, even when several threads open books at the same
    // time.
    std::call_once(once, [] { xmlInitParser(); });
}

bool named(const xmlChar *name, const char *wanted)
{
    // HTML element names are compared without regard to case.
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar *>(wanted)) == 0;
}

// The value of the attribute `name` among libxml2's name/value pairs; empty when absent.
QString attribute(const xmlChar **attributes, const char *name)
{
    // libxml2 passes attributes as a null-terminated array of name, value pairs. Names are
    // compared case-sensitively here.
    for (const xmlChar **at = attributes; at && *at; at += 2) {
        if (xmlStrcmp(at[0], reinterpret_cast<const xmlChar *>(name)) == 0)
            return at[1] ? QString::fromUtf8(reinterpret_cast<const char *>(at[1])) : QString();
    }
    return {};
}

// What an HTML document's parse tells as it goes: `start(name, attributes, depth)` and
// `end(depth)` of each element (depth 1 for the outermost), `text(bytes, length)` of each piece
// of text or CDATA. Events instead of a tree: a page of tiny elements would cost many times its
// size as nodes. Parsed exactly as htmlReadMemory parses: recover mode, UTF-8, no network.
template <typename Handler>
void parseHtml(QByteArrayView utf8, Handler &handler)
{
    ensureLibxml();
    struct State {
        htmlParserCtxtPtr context;
        Handler &handler;
        int depth = 0;
        bool tooDeep = false;
    };
    htmlParserCtxtPtr context =
        htmlCreateMemoryParserCtxt(utf8.data(), int(qMin<qsizetype>(utf8.size(), INT_MAX)));
    if (!context)
        return;
    State state{context, handler};
    htmlSAXHandler *sax = context->sax;
    // The handler is cleared so that only the three callbacks set below run.
    std::memset(sax, 0, sizeof *sax);
    sax->startElement = [](void *data, const xmlChar *name, const xmlChar **attributes) {
        auto *state = static_cast<State *>(data);
        // Past the cap the parser is stopped and the rest is ignored. The exception is thrown only
        // after the context is freed, since throwing from inside libxml2's callback would skip its
        // cleanup.
        if (++state->depth > EpubReader::kMaxDepth) {
            state->tooDeep = true;
            xmlStopParser(state->context);
            return;
        }
        state->handler.start(name, attributes, state->depth);
    };
    sax->endElement = [](void *data, const xmlChar *) {
        auto *state = static_cast<State *>(data);
        if (!state->tooDeep)
            state->handler.end(state->depth);
        // The depth still drops on a suppressed end, so it stays paired with `startElement`.
        --state->depth;
    };
    const auto text = [](void *data, const xmlChar *bytes, int length) {
        auto *state = static_cast<State *>(data);
        if (!state->tooDeep)
            state->handler.text(reinterpret_cast<const char *>(bytes), length);
    };
    sax->characters = text;
    sax->cdataBlock = text;
    context->userData = &state;
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                    | HTML_PARSE_NONET);
    context->html = 1;
    // The input is parsed as UTF-8 whatever charset the page declares; callers pass UTF-8, as
    // `pageUtf8` makes it.
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(context, utf8Handler);
        // The input's encoding name is replaced; the old copy is freed first so it does not leak.
        if (context->input->encoding)
            xmlFree(const_cast<xmlChar *>(context->input->encoding));
        context->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    }
    htmlParseDocument(context);
    // Read before the context and the state it points to are freed.
    const bool tooDeep = state.tooDeep;
    htmlFreeParserCtxt(context);
    if (tooDeep)
        refuseTooDeep();
}

// The text below the document's first body element.
struct BodyText {
    QByteArray body;
    int bodyDepth = 0;
    bool done = false;

    // Only the first body counts: `done` keeps a later body from starting the collection again.
    void start(const xmlChar *name, const xmlChar **, int depth)
    {
        if (!bodyDepth && !done && named(name, "body"))
            bodyDepth = depth;
    }
    void end(int depth)
    {
        // The body ends at the end event with its own depth, so nested elements inside it do not
        // end it.
        if (depth == bodyDepth) {
            bodyDepth = 0;
            done = true;
        }
    }
    void text(const char *bytes, int length)
    {
        if (bodyDepth)
            body.append(bytes, length);
    }
};

// The top-level entries of the first list of one navigation element: each list item's first
// link or label child gives its title (all the text below it) and its target.
struct NavList {
    QString navPath;
    QList<Link> links;
    bool started = false;
    bool done = false;
    int navDepth = 0;
    int listDepth = 0;
    bool listDone = false;
    bool inItem = false;
    bool labelled = false;
    int labelDepth = 0;
    QByteArray title;

    // A list takes events only between the start of its nav element and that element's end.
    bool active() const { return started && !done; }
    void begin(int depth)
    {
        started = true;
        navDepth = depth;
    }

    void start(const xmlChar *name, const xmlChar **attributes, int depth)
    {
        // Before the list is found, the first ol anywhere inside the nav is taken. `listDone`
        // keeps a second ol from being read.
        if (!listDepth) {
            if (!listDone && named(name, "ol"))
                listDepth = depth;
            return;
        }
        // Only the list's direct children count as items. A child that is not an li clears
        // `inItem`, so nothing inside it is taken.
        if (depth == listDepth + 1) {
            inItem = named(name, "li");
            if (inItem) {
                links.append(Link{});
                labelled = false;
            }
        } else if (depth == listDepth + 2 && inItem && !labelled
                   && (named(name, "a") || named(name, "span"))) {
            labelled = true;
            labelDepth = depth;
            title.clear();
            links.last().path = resolve(navPath, attribute(attributes, "href"));
        }
    }
    void end(int depth)
    {
        // The title is closed at the label's own end, after every text below it has been gathered.
        if (labelDepth && depth == labelDepth) {
            links.last().title = QString::fromUtf8(title);
            labelDepth = 0;
        } else if (listDepth && depth == listDepth + 1) {
            inItem = false;
        } else if (listDepth && depth == listDepth) {
            listDepth = 0;
            listDone = true;
        }
        // The nav's end stops this list even when no ol was found in it.
        if (depth == navDepth)
            done = true;
    }
    void text(const char *bytes, int length)
    {
        if (labelDepth)
            title.append(bytes, length);
    }
};

// The navigation document's table of contents: the first navigation element typed "toc", else
// the first navigation element.
struct Navigation {
    NavList anyNav;
    NavList tocNav;

    void start(const xmlChar *name, const xmlChar **attributes, int depth)
    {
        // Both lists get every event. Each one ignores events outside its own nav through
        // `active`.
        for (NavList *list : {&anyNav, &tocNav}) {
            if (list->active())
                list->start(name, attributes, depth);
        }
        if (!named(name, "nav"))
            return;
        if (!anyNav.started)
            anyNav.begin(depth);
        if (!tocNav.started) {
            // epub:type and type are joined into one set of words. For example, epub:type="toc
            // landmarks" contains toc.
            const QString type = attribute(attributes, "epub:type") + QLatin1Char(' ')
                + attribute(attributes, "type");
            if (type.split(QLatin1Char(' ')).contains(QLatin1String("toc")))
                tocNav.begin(depth);
        }
    }
    void end(int depth)
    {
        for (NavList *list : {&anyNav, &tocNav}) {
            if (list->active())
                list->end(depth);
        }
    }
    void text(const char *bytes, int length)
    {
        for (NavList *list : {&anyNav, &tocNav}) {
            if (list->active())
                list->text(bytes, length);
        }
    }
};

QList<Link> readNav(const QByteArray &bytes, const QString &navPath)
{
    Navigation navigation;
    navigation.anyNav.navPath = navPath;
    navigation.tocNav.navPath = navPath;
    parseHtml(bytes, navigation);
    // A nav typed toc wins even when it comes after another nav; otherwise the first nav's links
    // are used.
    return navigation.tocNav.started ? navigation.tocNav.links : navigation.anyNav.links;
}

} // namespace

EpubReader EpubReader::open(const QByteArray &bytes)
{
    Archive archive(bytes);
    // A missing container.xml fails inside `Archive::read`.
    const QString opfPath = containerRootFile(archive.read(QStringLiteral("META-INF/container.xml")));
    // A package path that leaves the archive, or is absolute, is refused the same way as a missing
    // one.
    if (opfPath.isEmpty() || resolve(QString(), opfPath).isEmpty())
        broken(QStringLiteral("the container names no package document"));
    const Package package = readPackage(archive.read(resolve(QString(), opfPath)),
                                        resolve(QString(), opfPath));

    EpubReader reader;
    reader._title = package.title;
    reader._author = package.creators.join(QStringLiteral(", "));

    QHash<QString, qsizetype> htmlByPath;
    const ManifestItem *ncx = nullptr;
    const ManifestItem *nav = nullptr;
    for (const ManifestItem &item : package.manifest) {
        // The first NCX is taken, then replaced by the one whose id the spine names. With items
        // ncx1 and ncx2 and a spine toc of "ncx2", ncx2 is used; with no match, ncx1 is used.
        if (item.mediaType == QLatin1String("application/x-dtbncx+xml")
            && (!ncx || item.id == package.spineToc))
            ncx = &item;
        // The first item whose properties include "nav" is the navigation document.
        if (!nav && item.properties.split(QLatin1Char(' ')).contains(QLatin1String("nav")))
            nav = &item;
        const bool isHtml = item.mediaType == QLatin1String("application/xhtml+xml")
            || item.mediaType == QLatin1String("text/html");
        // An item with an empty path or an already seen path is skipped, so each path maps to
        // exactly one content file.
        if (!isHtml || item.path.isEmpty() || htmlByPath.contains(item.path))
            continue;
        // A manifest entry without its file counts as an empty document.
        const QByteArray html = archive.contains(item.path) ? archive.read(item.path) : QByteArray();
        // The index is taken before the append, so it is the position the file gets.
        htmlByPath.insert(item.path, reader._htmlFiles.size());
        reader._htmlFiles.append(ContentFile{item.path, pageUtf8(html)});
    }

    QList<Link> links;
    // The NCX is preferred over the navigation document. When neither is in the archive, the
    // contents stay empty.
    if (ncx && !ncx->path.isEmpty() && archive.contains(ncx->path))
        links = readNcx(archive.read(ncx->path), ncx->path);
    else if (nav && !nav->path.isEmpty() && archive.contains(nav->path))
        links = readNav(archive.read(nav->path), nav->path);
    for (const Link &link : std::as_const(links)) {
        // `resolve` has cut off fragments, so "ch1.xhtml#s2" matches ch1. A link to a file that is
        // not a content file keeps no file index.
        TocEntry entry{link.title, std::nullopt};
        const auto found = htmlByPath.constFind(link.path);
        if (found != htmlByPath.constEnd())
            entry.file = *found;
        reader._toc.append(entry);
    }
    return reader;
}

QByteArray EpubReader::pageUtf8(const QByteArray &bytes)
{
    // Invalid UTF-8 goes through QString and back, which replaces the bad sequences, so libxml2
    // always gets valid UTF-8.
    return bytes.isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8();
}

qint64 EpubReader::unpackLimit(qint64 archiveBytes)
{
    // The ratio applied to the archive's size is held between the minimum and the total cap.
    return qBound(kMinUnpackBytes, kMaxUnpackRatio * archiveBytes, kMaxTotalBytes);
}

QString EpubReader::bodyText(QByteArrayView utf8Html)
{
    BodyText body;
    // Only text below the first body element is gathered, and markup is dropped.
    parseHtml(utf8Html, body);
    return QString::fromUtf8(body.body);
}
