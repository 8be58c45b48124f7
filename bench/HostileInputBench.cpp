// hostile_input_bench [LARGEST]
// hostile_input_bench --books FOLDER
// Crafted inputs whose cost must grow linearly with their size: a codec map of int32 keys, a
// codec map of string keys, an EPUB of many content files each with its table-of-contents
// entry, all files of one length, and EPUBs whose entries all point into one file, their titles
// in its text or not. Each is measured at sizes doubling up to LARGEST items (default 100000);
// the ratio of one size's time to the previous size's stays near 2 for linear cost (near 4
// would be quadratic). Prints one JSON object per input.
// With --books, writes the hostile books that bench/hostile_books.sh imports through book_bench
// into FOLDER instead.

#include "EpubBuilder.h"

#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/EpubReader.h"
#include "embedding/StandardCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <string>

namespace {

host::Bytes intKeyMap(int n)
{
    host::ValueMap map;
    for (int i = 0; i < n; ++i)
        map.appendNew(host::Value(std::int32_t(i)), host::Value(true));
    return host::codec::encodeValue(host::Value(std::move(map)));
}

host::Bytes stringKeyMap(int n)
{
    host::ValueMap map;
    for (int i = 0; i < n; ++i)
        map.appendNew(host::Value("key-" + std::to_string(1000000 + i)), host::Value(nullptr));
    return host::codec::encodeValue(host::Value(std::move(map)));
}

// Every file the same length, so no comparison of two files' HTML ends early.
QByteArray manyFileEpub(int n)
{
    QList<QByteArray> bodies;
    for (int i = 0; i < n; ++i)
        bodies.append("<p>Part " + QByteArray::number(1000000 + i) + "</p>");
    return epub_build::book("Many", "Parts", bodies);
}

// Every entry points into one file; its text holds each entry's title, or none of them.
QByteArray oneFileEpub(int n, bool titlesInText)
{
    QByteArray body;
    QByteArray points;
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(1000000 + i);
        body += (titlesInText ? "<p>Part " : "<p>Text ") + number + "</p>\n";
        points += epub_build::navPoint("Part " + number, "a.xhtml#p" + number);
    }
    return epub_build::zipOf({
        {"META-INF/container.xml", epub_build::kContainer},
        {"OEBPS/content.opf",
         epub_build::package("<dc:title>One file</dc:title>",
                             R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
                                <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)",
                             R"(<spine toc="ncx"><itemref idref="a"/></spine>)")},
        {"OEBPS/a.xhtml", epub_build::page(body)},
        {"OEBPS/toc.ncx", epub_build::ncx(points)},
    });
}

// The books that broke or swamped the import, and the largest text a small archive may hold.
QList<std::pair<QString, QByteArray>> hostileBooks()
{
    constexpr qint64 kMB = 1024 * 1024;
    const QByteArray item = R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)";
    const auto opened = [](const QByteArray &metadata, const QByteArray &manifest) {
        return QList<std::pair<QByteArray, QByteArray>>{
            {"META-INF/container.xml", epub_build::kContainer},
            {"OEBPS/content.opf", epub_build::package(metadata, manifest, "")}};
    };
    constexpr int kDepth = 1000000;
    const auto nested = [](const QByteArray &inner) {
        return QByteArray("<i>").repeated(kDepth) + inner + QByteArray("</i>").repeated(kDepth);
    };
    const QByteArray pageHead = "<html><body><p>";
    const QByteArray pageTail = "</p></body></html>";

    QByteArray noise(30 * kMB, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QList<epub_build::Inflating> manyFiles;
    QByteArray manyItems;
    for (int i = 0; i < 20; ++i) {
        const QByteArray name = "f" + QByteArray::number(i) + ".xhtml";
        manyItems += "<item id=\"f" + QByteArray::number(i) + "\" href=\"" + name
            + "\" media-type=\"application/xhtml+xml\"/>";
        manyFiles.append({.name = "OEBPS/" + name, .fillBytes = 60 * kMB, .fill = "a", .head = pageHead,
                          .tail = pageTail});
    }
    // Lines of a sentence each, so the text makes paragraphs as a book's does.
    const QByteArray line = QByteArray(78, 'a') + ".\n";
    const qint64 allowed = EpubReader::unpackLimit(2 * kMB) - 64 * 1024;
    return {
        {"container-names-no-package-30mb.epub",
         epub_build::zipInflating(
             {{"META-INF/container.xml", "<container><rootfiles/></container>"}, {"noise", noise}}, {})},
        {"content-file-1gib.epub", epub_build::zipInflating(opened("", item), {{"OEBPS/a.xhtml", 1024 * kMB}})},
        {"content-file-1gib-declares-1kb.epub",
         epub_build::zipInflating(opened("", item),
                                  {{.name = "OEBPS/a.xhtml", .fillBytes = 1024 * kMB, .declared = 1024}})},
        {"content-files-20x60mb.epub", epub_build::zipInflating(opened("", manyItems), manyFiles)},
        {"title-nested-1000000.epub",
         epub_build::zipOf(opened("<dc:title>" + nested("Deep") + "</dc:title>", item)
                           + QList<std::pair<QByteArray, QByteArray>>{{"OEBPS/a.xhtml", epub_build::page("<p>text</p>")}})},
        {"ncx-label-nested-1000000.epub",
         epub_build::zipOf(opened("", item + R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)")
                           + QList<std::pair<QByteArray, QByteArray>>{
                               {"OEBPS/a.xhtml", epub_build::page("<p>text</p>")},
                               {"OEBPS/toc.ncx", epub_build::ncx(epub_build::navPoint(nested("Deep"), "a.xhtml"))}})},
        {"page-nested-1000000.epub",
         epub_build::zipOf(opened("", item)
                           + QList<std::pair<QByteArray, QByteArray>>{{"OEBPS/a.xhtml", epub_build::page(nested("text"))}})},
        {"nav-nested-1000000.epub",
         epub_build::zipOf(
             opened("", item + R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)")
             + QList<std::pair<QByteArray, QByteArray>>{
                 {"OEBPS/a.xhtml", epub_build::page("<p>text</p>")},
                 {"OEBPS/nav.xhtml",
                  epub_build::page("<nav epub:type=\"toc\"><ol><li><a href=\"a.xhtml\">" + nested("A")
                                   + "</a></li></ol></nav>")}})},
        {"toc-25000-into-one-file.epub", oneFileEpub(25000, true)},
        {"toc-100000-into-one-file.epub", oneFileEpub(100000, true)},
        {"largest-text-under-2mb.epub",
         epub_build::zipInflating(opened("<dc:title>Largest</dc:title>", item),
                                  {{.name = "OEBPS/a.xhtml",
                                    .fillBytes = (allowed - pageHead.size() - pageTail.size()) / line.size() * line.size(),
                                    .fill = line, .head = pageHead, .tail = pageTail}})},
    };
}

void measure(const char *name, int largest, const std::function<void(int)> &prepare,
             const std::function<bool()> &run)
{
    std::printf("{\"input\": \"%s\", \"runs\": [", name);
    double previous = 0;
    bool first = true;
    for (int n = std::max(1, largest / 16); n <= largest; n *= 2) {
        prepare(n);
        QElapsedTimer timer;
        timer.start();
        const bool ok = run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s{\"items\": %d, \"ms\": %.1f, \"ok\": %s", first ? "" : ", ", n, ms,
                    ok ? "true" : "false");
        if (previous > 0)
            std::printf(", \"ratio\": %.2f", ms / previous);
        std::printf("}");
        std::fflush(stdout);
        previous = ms;
        first = false;
    }
    std::printf("]}\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--books") {
        const QDir folder(QString::fromLocal8Bit(argv[2]));
        for (const auto &[name, bytes] : hostileBooks()) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
            std::printf("%s %lld\n", qPrintable(name), static_cast<long long>(bytes.size()));
        }
        return 0;
    }
    const int largest = argc > 1 ? std::max(16, std::atoi(argv[1])) : 100000;

    host::Bytes bytes;
    const auto decode = [&] {
        host::Value out;
        return host::codec::decodeValue(bytes, out);
    };
    measure("codec map of int32 keys", largest, [&](int n) { bytes = intKeyMap(n); }, decode);
    measure("codec map of string keys", largest, [&](int n) { bytes = stringKeyMap(n); }, decode);

    QByteArray epub;
    measure("EPUB with one entry per file", largest, [&](int n) { epub = manyFileEpub(n); }, [&] {
        const EpubReader reader = EpubReader::open(epub);
        return !BookInfoParser::epubText(reader).isEmpty();
    });
    for (const bool inText : {true, false}) {
        measure(inText ? "EPUB with every entry into one file, the titles in its text"
                       : "EPUB with every entry into one file, the titles not in its text",
                largest, [&](int n) { epub = oneFileEpub(n, inText); }, [&] {
                    const EpubReader reader = EpubReader::open(epub);
                    return !BookInfoParser::epubText(reader).isEmpty();
                });
    }
    return 0;
}
