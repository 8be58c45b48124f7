#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "LibxmlBodyText.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/EpubReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using book_test::await;

const QString kMarker = QString(4, QChar(0x200B));

using epub_build::kContainer;
using epub_build::navPoint;
using epub_build::ncx;
using epub_build::package;
using epub_build::page;
using epub_build::zipOf;

const QByteArray kLongTitle = QByteArray(61, 'L');

// Manifest order ch2, ch1, empty, ch3, ch4 differs from the spine order; ch1's entry has a
// nested entry; ch3's title is too long for the marker rule; ch4 has no entry.
QByteArray sampleBook()
{
    return zipOf({
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         package(R"(<dc:title>Test Book</dc:title><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>)",
                 R"(<item id="c2" href="text/ch2.xhtml" media-type="application/xhtml+xml"/>
                    <item id="css" href="style.css" media-type="text/css"/>
                    <item id="c1" href="text/ch1.xhtml" media-type="application/xhtml+xml"/>
                    <item id="e" href="text/empty.xhtml" media-type="application/xhtml+xml"/>
                    <item id="c3" href="text/ch3.xhtml" media-type="application/xhtml+xml"/>
                    <item id="c4" href="text/ch4.xhtml" media-type="application/xhtml+xml"/>
                    <item id="out" href="../../outside.xhtml" media-type="application/xhtml+xml"/>
                    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)",
                 R"(<spine toc="ncx"><itemref idref="c1"/><itemref idref="c2"/></spine>)")},
        {"OEBPS/style.css", "body{}"},
        {"OEBPS/text/ch1.xhtml",
         page("<h1>Chapter One</h1><p>First text</p><p id=\"sub\">Sub part</p>")},
        {"OEBPS/text/ch2.xhtml", page("<h1>Chapter Two</h1>\n<p>Second &amp; text</p>")},
        {"OEBPS/text/empty.xhtml", page("<img src=\"x.png\"/> ")},
        {"OEBPS/text/ch3.xhtml", page("<p>Long part</p>")},
        {"OEBPS/text/ch4.xhtml", page("<p>tail line</p>")},
        {"outside.xhtml", page("<p>never read</p>")},
        {"OEBPS/toc.ncx",
         ncx(navPoint("Chapter One", "text/ch1.xhtml",
                      navPoint("Sub part", "text/ch1.xhtml#sub"))
             + navPoint("Chapter Two", "text/ch2.xhtml#top") + navPoint(kLongTitle, "text/ch3.xhtml"))},
    });
}

QString wrapped(const QString &title, const QString &rest)
{
    return u"\n\n"_qs + kMarker + title + kMarker + u"\n"_qs + rest;
}

TEST(EpubReaderTest, ReadsThePackageInManifestOrderAndTheTopLevelContents)
{
    const EpubReader reader = EpubReader::open(sampleBook());
    EXPECT_EQ(reader.title(), u"Test Book"_qs);
    EXPECT_EQ(reader.author(), u"Ann, Bob"_qs);
    QStringList paths;
    for (const auto &file : reader.htmlFiles())
        paths.append(file.path);
    EXPECT_EQ(paths, (QStringList{"OEBPS/text/ch2.xhtml", "OEBPS/text/ch1.xhtml",
                                  "OEBPS/text/empty.xhtml", "OEBPS/text/ch3.xhtml",
                                  "OEBPS/text/ch4.xhtml"}));
    ASSERT_EQ(reader.tableOfContents().size(), 3);
    EXPECT_EQ(reader.tableOfContents()[0].title, u"Chapter One"_qs);
    EXPECT_EQ(reader.tableOfContents()[0].file, 1);

    EXPECT_EQ(BookInfoParser::epubText(reader),
              wrapped(u"Chapter Two"_qs, u"\nSecond & text"_qs)
                  + wrapped(u"Chapter One"_qs, u"First textSub part"_qs)
                  + wrapped(QString::fromLatin1(kLongTitle), u"Long part"_qs) + u"tail line"_qs);
}

// An entry titles the file it points to, not every file with the same HTML (two pages of one
// template, a repeated separator page).
TEST(EpubReaderTest, AnEntryTitlesOnlyTheFileItPointsTo)
{
    const QByteArray same = page("<p>Same page</p>");
    const EpubReader reader = EpubReader::open(zipOf({
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         package("<dc:title>Twins</dc:title>",
                 R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
                    <item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>
                    <item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>
                    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)",
                 R"(<spine toc="ncx"><itemref idref="a"/><itemref idref="b"/><itemref idref="c"/></spine>)")},
        {"OEBPS/a.xhtml", same},
        {"OEBPS/b.xhtml", same},
        {"OEBPS/c.xhtml", same},
        {"OEBPS/toc.ncx", ncx(navPoint("Second", "b.xhtml") + navPoint("Again", "b.xhtml#x"))},
    }));
    ASSERT_EQ(reader.tableOfContents().size(), 2);
    EXPECT_EQ(reader.tableOfContents()[0].file, 1);
    EXPECT_EQ(BookInfoParser::epubText(reader),
              u"Same page"_qs + wrapped(u"Again"_qs, wrapped(u"Second"_qs, u"Same page"_qs))
                  + u"Same page"_qs);
}

TEST(EpubReaderTest, AnEpubBookIsNamedDividedAndItsTextWrittenBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sample.epub");
    book_test::writeFile(path, sampleBook());
    const auto book = await(BookInfoParser::generateBookInfo(path));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->name, u"Test Book - Ann, Bob"_qs);
    EXPECT_EQ(book->localPathList, (QStringList{path, path + ".txt"}));
    EXPECT_FALSE(book->bookSize.has_value());
    QFile text(path + ".txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    EXPECT_EQ(book->contentLength, written.size());
    ASSERT_EQ(book->chapterList->size(), 3);
    EXPECT_EQ(book->chapterList->at(0)->name, u"正文"_qs);
    EXPECT_EQ(book->chapterList->at(0)->contentLength, 2);
    EXPECT_EQ(book->chapterList->at(1)->name, kMarker + u"Chapter Two"_qs + kMarker);
    EXPECT_EQ(book->chapterList->at(2)->name, kMarker + u"Chapter One"_qs + kMarker);
    EXPECT_EQ(book->chapterList->at(2)->locationEnd, written.size() - 1);

    const auto tree = await(BookDataParser::generateBookDataModel(book));
    ASSERT_TRUE(tree);
    // The two-unit opening chapter holds only line feeds and makes no paragraph.
    EXPECT_EQ(book->chapterList->at(0)->paragraphLength, 0);
    EXPECT_EQ(tree->paragraphList.last()->sentenceList.last().originContent(), u"Long parttail line");
}

TEST(EpubReaderTest, ABookWithoutTextYieldsOneEmptyChapter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blank.epub");
    book_test::writeFile(
        path, zipOf({{"META-INF/container.xml", kContainer},
                     {"OEBPS/content.opf",
                      package("<dc:title></dc:title>",
                              R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)",
                              "")},
                     {"OEBPS/a.xhtml", page(" \n ")}}));
    const auto book = await(BookInfoParser::generateBookInfo(path));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->name, u"blank.epub"_qs);
    EXPECT_EQ(QFileInfo(path + ".txt").size(), 0);
    ASSERT_EQ(book->chapterList->size(), 1);
    EXPECT_EQ(book->chapterList->at(0)->name, u"前言"_qs);
    EXPECT_EQ(book->chapterList->at(0)->locationEnd, -1);
    EXPECT_EQ(await(BookDataParser::generateBookDataModel(book)), nullptr);
}

TEST(EpubReaderTest, BrokenAndHostileBooksFailCleanly)
{
    const QByteArray billionLaughs = R"(<?xml version="1.0"?><!DOCTYPE package [
<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
]><package xmlns="http://www.idpf.org/2007/opf"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>&e;&e;&e;&e;</dc:title></metadata><manifest/></package>)";
    const QByteArray externalEntity = R"(<?xml version="1.0"?><!DOCTYPE package [
<!ENTITY x SYSTEM "file:///etc/passwd">]><package xmlns="http://www.idpf.org/2007/opf"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>&x;</dc:title></metadata><manifest/></package>)";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not a ZIP", "this is no archive"},
        {"no container", zipOf({{"mimetype", "application/epub+zip"}})},
        {"a container without a package",
         zipOf({{"META-INF/container.xml", "<container><rootfiles/></container>"}})},
        {"a package path that leaves the archive",
         zipOf({{"META-INF/container.xml",
                 R"(<container><rootfiles><rootfile full-path="../content.opf"/></rootfiles></container>)"}})},
        {"a package that is not XML",
         zipOf({{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<package"}})},
        {"entity expansion", zipOf({{"META-INF/container.xml", kContainer},
                                    {"OEBPS/content.opf", billionLaughs}})},
        {"an entry past the size cap",
         zipOf({{"META-INF/container.xml", kContainer},
                {"OEBPS/content.opf",
                 package("", R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)", "")},
                {"OEBPS/a.xhtml", QByteArray(EpubReader::kMaxEntryBytes + 1, ' ')}})},
        // Each entry within its cap, all together past what so small an archive may unpack.
        {"a small archive that unpacks to 40 MB",
         epub_build::zipInflating(
             {{"META-INF/container.xml", kContainer},
              {"OEBPS/content.opf",
               package("", R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)", "")}},
             {{"OEBPS/a.xhtml", 40LL * 1024 * 1024}})},
    };
    for (const auto &c : cases) {
        try {
            EpubReader::open(c.bytes);
            ADD_FAILURE() << c.name;
        } catch (const BookError &error) {
            EXPECT_EQ(error.kind(), BookError::Kind::epub) << c.name;
        }
    }
    // An external entity is never fetched.
    try {
        const EpubReader reader = EpubReader::open(
            zipOf({{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", externalEntity}}));
        EXPECT_FALSE(reader.title().value_or(QString()).contains(u"root:"_qs));
    } catch (const BookError &error) {
        EXPECT_EQ(error.kind(), BookError::Kind::epub);
    }
}

TEST(EpubReaderTest, BodyTextIsEveryTextNodeInOrder)
{
    const struct {
        QString html;
        QString text;
    } cases[] = {
        {u"<html><body><p>a &amp; b</p>\n<p>c<b>d</b></p></body></html>"_qs, u"a & b\ncd"_qs},
        {u"<html><head><title>x</title></head></html>"_qs, QString()},
        {u"<p>no  body   tag</p>"_qs, u"no  body   tag"_qs},
        {u"<body>&#x4E2D;&nbsp;<!-- note -->文</body>"_qs, u"中\u00A0文"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(book_info_parser::parseHtmlString(c.html), c.text) << c.html.toStdString();
}

TEST(EpubReaderTest, TheFixtureBooksRead)
{
    const QString georgia = book_test::fixture("books/georgia-cfi.epub");
    const QString trees = book_test::fixture("books/trees.epub");
    if (georgia.isEmpty() || trees.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/georgia-cfi.epub, books/trees.epub";
    QTemporaryDir dir;
    for (const QString &source : {georgia, trees}) {
        const QString path = dir.filePath(QFileInfo(source).fileName());
        ASSERT_TRUE(QFile::copy(source, path));
        const auto book = await(BookInfoParser::generateBookInfo(path));
        ASSERT_TRUE(book);
        EXPECT_FALSE(book->name->isEmpty());
        EXPECT_GT(*book->contentLength, 0);
        EXPECT_EQ(book->chapterList->last()->locationEnd, *book->contentLength - 1);
        const auto tree = await(BookDataParser::generateBookDataModel(book));
        ASSERT_TRUE(tree);
        EXPECT_FALSE(tree->paragraphList.isEmpty());
    }
    // The navigation document (no NCX) gives the titles.
    const auto book = await(BookInfoParser::generateBookInfo(dir.filePath("georgia-cfi.epub")));
    QStringList names;
    for (const auto &chapter : *book->chapterList)
        names.append(*chapter->name);
    EXPECT_TRUE(names.contains(kMarker + u"GEORGIA"_qs + kMarker)) << names.join('|').toStdString();
}

// A page of one content file, its table-of-contents entries all pointing into it.
QString oneFileText(const QByteArray &body, const QList<QByteArray> &titles)
{
    QByteArray points;
    for (qsizetype i = 0; i < titles.size(); ++i)
        points += navPoint(titles[i], "a.xhtml#p" + QByteArray::number(i));
    const EpubReader reader = EpubReader::open(zipOf({
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         package("<dc:title>One</dc:title>",
                 R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
                    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)",
                 R"(<spine toc="ncx"><itemref idref="a"/></spine>)")},
        {"OEBPS/a.xhtml", page(body)},
        {"OEBPS/toc.ncx", ncx(points)},
    }));
    return BookInfoParser::epubText(reader);
}

// Entries into one file: each puts its title before the file's text and cuts its title once out
// of the file's own text, the first occurrence that no entry before it cut into; the markers of
// earlier entries are never cut into.
TEST(EpubReaderTest, EntriesIntoOneFileEachCutTheirTitleOnceFromTheText)
{
    const struct {
        const char *name;
        QByteArray body;
        QList<QByteArray> titles;
        QString text;
    } cases[] = {
        {"titles in order", "<p>Alpha one</p><p>Beta two</p>", {"Alpha", "Beta"},
         wrapped(u"Beta"_qs, QString()) + wrapped(u"Alpha"_qs, u" one two"_qs)},
        {"titles out of order", "<p>Alpha one</p><p>Beta two</p>", {"Beta", "Alpha"},
         wrapped(u"Alpha"_qs, QString()) + wrapped(u"Beta"_qs, u" one two"_qs)},
        {"one title twice takes two occurrences", "<p>Notes a</p><p>Notes b</p><p>Notes c</p>",
         {"Notes", "Notes"}, wrapped(u"Notes"_qs, QString()) + wrapped(u"Notes"_qs, u" a bNotes c"_qs)},
        {"an absent title cuts nothing", "<p>Alpha one</p>", {"Gamma"},
         wrapped(u"Gamma"_qs, u"Alpha one"_qs)},
        {"a title inside an earlier entry's title", "<p>Chapter 1 first</p><p>Chapter 10 tenth</p>",
         {"Chapter 10", "Chapter 1"},
         wrapped(u"Chapter 1"_qs, QString()) + wrapped(u"Chapter 10"_qs, u" first tenth"_qs)},
        {"an occurrence already cut into is passed over", "<p>abc</p><p>bc</p>", {"ab", "bc"},
         wrapped(u"bc"_qs, QString()) + wrapped(u"ab"_qs, u"c"_qs)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oneFileText(c.body, c.titles), c.text);
    }
}

// Nesting that recursion would follow to the end of the stack: refused in every document of the
// book; nesting of a real book is read, the text of all its levels gathered.
TEST(EpubReaderTest, DeepNestingIsRefusedWithoutRecursion)
{
    const auto nested = [](int depth, const QByteArray &inner) {
        return QByteArray("<i>").repeated(depth) + inner + QByteArray("</i>").repeated(depth);
    };
    const QByteArray manifest =
        R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
           <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
    const QByteArray navManifest =
        R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
           <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
    const auto book = [&](const QByteArray &title, const QByteArray &label, const QByteArray &pageBody) {
        return zipOf({
            {"META-INF/container.xml", kContainer},
            {"OEBPS/content.opf", package("<dc:title>" + title + "</dc:title>", manifest, "")},
            {"OEBPS/a.xhtml", page(pageBody)},
            {"OEBPS/toc.ncx", ncx(navPoint(label, "a.xhtml"))},
        });
    };
    {
        SCOPED_TRACE("nested as a real book may be");
        const EpubReader reader =
            EpubReader::open(book("The " + nested(100, "Title"), nested(100, "La") + "bel", nested(100, "text")));
        EXPECT_EQ(reader.title(), u"The Title"_qs);
        ASSERT_EQ(reader.tableOfContents().size(), 1);
        EXPECT_EQ(reader.tableOfContents()[0].title, u"Label"_qs);
        EXPECT_EQ(BookInfoParser::epubText(reader), wrapped(u"Label"_qs, u"text"_qs));
    }
    constexpr int kDeep = 300000;
    const struct {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"the package's title", book(nested(kDeep, "Title"), "Label", "<p>text</p>")},
        {"a label of the table of contents", book("Title", nested(kDeep, "Label"), "<p>text</p>")},
        {"a content page", book("Title", "Label", nested(kDeep, "text"))},
        {"the navigation document",
         zipOf({
             {"META-INF/container.xml", kContainer},
             {"OEBPS/content.opf", package("<dc:title>T</dc:title>", navManifest, "")},
             {"OEBPS/a.xhtml", page("<p>text</p>")},
             {"OEBPS/nav.xhtml", page("<nav epub:type=\"toc\"><ol><li><a href=\"a.xhtml\">"
                                      + nested(kDeep, "A") + "</a></li></ol></nav>")},
         })},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        try {
            BookInfoParser::epubText(EpubReader::open(c.bytes));
            ADD_FAILURE() << "read";
        } catch (const BookError &error) {
            EXPECT_EQ(error.kind(), BookError::Kind::epub);
            EXPECT_TRUE(error.message().contains(u"deep"_qs)) << error.message().toStdString();
        }
    }
}

// The body's text from the parser's events is what libxml2's own tree of the page holds below
// its first body element.
TEST(EpubReaderTest, BodyTextIsWhatTheParsersTreeHoldsBelowTheBody)
{
    const QByteArray pages[] = {
        "<html><body><p>a &amp; b</p>\n<p>c<b>d</b></p></body></html>",
        "text before any element, then <b>bold</b>",
        "<html><head><title>not body</title><style>p{}</style></head>\n<body>\n<section>\n<h1>T</h1>\n</section>\n"
        "<table>\n<tr><td>cell</td></tr>\n</table></body></html>",
        "<body>inside</body>after the body<p>and a paragraph</p>",
        "<body>first</body><body>second body</body>",
        "<div><body>a body start inside a div</body></div>",
        "<body><script>var x = '<p>';</script><!-- a comment --><![CDATA[cdata]]>&nbsp;&#x4E2D;&unknown;</body>",
        "<body><b><i>crossed</b> tags</i><br/><img src='x'/>tail<p>unclosed<li>item",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><body> \n <p>x</p> \n </body></html>",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>xhtml</p> <p>two</p></body></html>",
        "<head><p>a paragraph in the head</p></head><body>b</body>",
        "",
    };
    for (const QByteArray &html : pages) {
        SCOPED_TRACE(html.toStdString());
        EXPECT_EQ(EpubReader::bodyText(html), test_support::libxmlBodyText(html));
    }
}

// The navigation document gives the entries of the first list of its "toc" navigation, wherever
// that stands: each item's first link or label, its whole text.
TEST(EpubReaderTest, TheNavigationDocumentsTableOfContentsIsItsTocList)
{
    const QByteArray nav = page(R"(<nav epub:type="landmarks"><ol><li><a href="b.xhtml">Landmark</a></li></ol></nav>
        <nav epub:type="toc"><h2>Contents</h2><div><ol>
          <li><a href="a.xhtml#x">One <b>bold</b></a><a href="b.xhtml">second link</a></li>
          <li><span>Label</span><ol><li><a href="b.xhtml">Nested</a></li></ol></li>
          <p><a href="b.xhtml">not an item</a></p>
          <li>no link</li>
        </ol></div><ol><li><a href="b.xhtml">second list</a></li></ol></nav>)");
    const EpubReader reader = EpubReader::open(zipOf({
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         package("<dc:title>Nav</dc:title>",
                 R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>
                    <item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>
                    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)",
                 "")},
        {"OEBPS/a.xhtml", page("<p>a</p>")},
        {"OEBPS/b.xhtml", page("<p>b</p>")},
        {"OEBPS/nav.xhtml", nav},
    }));
    const QList<EpubReader::TocEntry> &toc = reader.tableOfContents();
    ASSERT_EQ(toc.size(), 3);
    EXPECT_EQ(toc[0].title, u"One bold"_qs);
    EXPECT_EQ(toc[0].file, 0);
    EXPECT_EQ(toc[1].title, u"Label"_qs);
    EXPECT_EQ(toc[1].file, std::nullopt);
    EXPECT_EQ(toc[2].title, std::nullopt);
}

} // namespace
