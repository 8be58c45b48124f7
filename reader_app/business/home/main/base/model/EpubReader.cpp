#include "business/home/main/base/model/EpubReader.h"

#include "business/home/main/base/model/BookError.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <zip.h>

#include <mutex>

namespace {

[[noreturn]] void broken(const QString &why)
{
    throw BookError(BookError::Kind::epub, QStringLiteral("cannot read the EPUB: ") + why);
}

// The archive, read entry by entry from memory within the caps.
class Archive {
public:
    explicit Archive(const QByteArray &bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()),
                                                        0, &error);
        if (source)
            _zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!_zip) {
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            if (source)
                zip_source_free(source);
            zip_error_fini(&error);
            broken(why);
        }
        zip_error_fini(&error);
    }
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
        if (zip_stat(_zip, name.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            broken(QStringLiteral("no entry ") + path);
        if (stat.size > zip_uint64_t(EpubReader::kMaxEntryBytes))
            broken(QStringLiteral("the entry %1 is too large").arg(path));
        if (_total + qint64(stat.size) > EpubReader::kMaxTotalBytes)
            broken(QStringLiteral("the book is too large when unpacked"));
        zip_file_t *file = zip_fopen(_zip, name.constData(), 0);
        if (!file)
            broken(QStringLiteral("cannot open ") + path);
        // One byte more than declared: an entry that inflates past its size is refused.
        QByteArray data(qsizetype(stat.size) + 1, Qt::Uninitialized);
        qint64 got = 0;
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
        if (got != qint64(stat.size))
            broken(QStringLiteral("the entry %1 does not have its declared size").arg(path));
        data.truncate(got);
        _total += got;
        return data;
    }

private:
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
    reference = QUrl::fromPercentEncoding(reference.toUtf8());
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/'))
        || reference.contains(QLatin1Char('\\')) || QUrl(href).scheme().size() > 1)
        return {};
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    QStringList parts = slash >= 0 ? base.left(slash).split(QLatin1Char('/')) : QStringList();
    for (const QString &part : reference.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return parts.join(QLatin1Char('/'));
}

bool isNamed(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.name() == name;
}

QString containerRootFile(const QByteArray &xmlBytes)
{
    QXmlStreamReader xml(xmlBytes);
    while (!xml.atEnd()) {
        xml.readNext();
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
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        const bool dc = xml.namespaceUri() == QLatin1String("http://purl.org/dc/elements/1.1/")
            || xml.qualifiedName().startsWith(QLatin1String("dc:"));
        if (dc && name == QLatin1String("title") && !package.title) {
            package.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (dc && name == QLatin1String("creator")) {
            const QString creator = xml.readElementText(QXmlStreamReader::IncludeChildElements);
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
    QXmlStreamReader xml(bytes);
    int depth = 0; // of nested navPoints
    bool inLabel = false;
    while (!xml.atEnd()) {
        xml.readNext();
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
                links.last().title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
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
    if (xml.hasError())
        broken(QStringLiteral("the NCX is not well-formed: ") + xml.errorString());
    return links;
}

void ensureLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

htmlDocPtr parseHtml(const QByteArray &utf8)
{
    ensureLibxml();
    // No network, no entity substitution beyond the built-in character references.
    return htmlReadMemory(utf8.constData(), int(qMin<qsizetype>(utf8.size(), INT_MAX)), nullptr,
                          "UTF-8",
                          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                              | HTML_PARSE_NONET);
}

QString attribute(xmlNodePtr node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

bool named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE
        && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

void collectText(xmlNodePtr node, QByteArray &out)
{
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content)
                out.append(reinterpret_cast<const char *>(child->content));
        } else if (child->type == XML_ELEMENT_NODE) {
            collectText(child, out);
        }
    }
}

xmlNodePtr findElement(xmlNodePtr node, const std::function<bool(xmlNodePtr)> &wanted)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (wanted(child))
            return child;
        if (xmlNodePtr found = findElement(child, wanted))
            return found;
    }
    return nullptr;
}

// The top-level entries of the first list of the navigation document's table of contents.
QList<Link> readNav(const QByteArray &bytes, const QString &navPath)
{
    QList<Link> links;
    htmlDocPtr doc = parseHtml(bytes);
    if (!doc)
        return links;
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc);
    const auto isToc = [](xmlNodePtr node) {
        if (!named(node, "nav"))
            return false;
        const QString type = attribute(node, "epub:type") + QLatin1Char(' ') + attribute(node, "type");
        return type.split(QLatin1Char(' ')).contains(QLatin1String("toc"));
    };
    xmlNodePtr nav = findElement(root, isToc);
    if (!nav)
        nav = findElement(root, [](xmlNodePtr node) { return named(node, "nav"); });
    xmlNodePtr list = findElement(nav, [](xmlNodePtr node) { return named(node, "ol"); });
    for (xmlNodePtr item = list ? list->children : nullptr; item; item = item->next) {
        if (!named(item, "li"))
            continue;
        Link link;
        for (xmlNodePtr child = item->children; child; child = child->next) {
            if (named(child, "a") || named(child, "span")) {
                QByteArray text;
                collectText(child, text);
                link.title = QString::fromUtf8(text);
                link.path = resolve(navPath, attribute(child, "href"));
                break;
            }
        }
        links.append(link);
    }
    xmlFreeDoc(doc);
    return links;
}

} // namespace

EpubReader EpubReader::open(const QByteArray &bytes)
{
    Archive archive(bytes);
    const QString opfPath = containerRootFile(archive.read(QStringLiteral("META-INF/container.xml")));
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
        if (item.mediaType == QLatin1String("application/x-dtbncx+xml")
            && (!ncx || item.id == package.spineToc))
            ncx = &item;
        if (!nav && item.properties.split(QLatin1Char(' ')).contains(QLatin1String("nav")))
            nav = &item;
        const bool isHtml = item.mediaType == QLatin1String("application/xhtml+xml")
            || item.mediaType == QLatin1String("text/html");
        if (!isHtml || item.path.isEmpty() || htmlByPath.contains(item.path))
            continue;
        // A manifest entry without its file counts as an empty document.
        const QByteArray html = archive.contains(item.path) ? archive.read(item.path) : QByteArray();
        htmlByPath.insert(item.path, reader._htmlFiles.size());
        reader._htmlFiles.append(ContentFile{item.path, QString::fromUtf8(html)});
    }

    QList<Link> links;
    if (ncx && !ncx->path.isEmpty() && archive.contains(ncx->path))
        links = readNcx(archive.read(ncx->path), ncx->path);
    else if (nav && !nav->path.isEmpty() && archive.contains(nav->path))
        links = readNav(archive.read(nav->path), nav->path);
    for (const Link &link : std::as_const(links)) {
        TocEntry entry{link.title, std::nullopt, std::nullopt};
        const auto found = htmlByPath.constFind(link.path);
        if (found != htmlByPath.constEnd()) {
            entry.html = reader._htmlFiles.at(*found).html;
            entry.file = *found;
        }
        reader._toc.append(entry);
    }
    return reader;
}

QString EpubReader::bodyText(const QString &html)
{
    htmlDocPtr doc = parseHtml(html.toUtf8());
    if (!doc)
        return {};
    QByteArray text;
    if (xmlNodePtr body = findElement(reinterpret_cast<xmlNodePtr>(doc),
                                      [](xmlNodePtr node) { return named(node, "body"); }))
        collectText(body, text);
    xmlFreeDoc(doc);
    return QString::fromUtf8(text);
}
