// The body text of a book's page, read from the parser's events, is what libxml2's own tree of
// the page holds below its first body element, and a page is refused exactly when that tree
// nests elements deeper than any real book. The page goes through the reader's own handling of a
// content file (`EpubReader::pageUtf8`), so broken UTF-8 and declared encodings reach the parser
// as they do from a book.
//
// libxml2 is not instrumented, so coverage cannot lead the fuzzer into the parser's paths. An
// input whose first byte is odd is therefore a recipe instead of a page (which starts with an
// even byte, as '<' is): each following byte picks a piece of markup (elements opened, closed,
// misnested or left open, nesting past the limit, entities, CDATA, comments, raw text elements,
// broken tags, encoding declarations, byte-order marks, invalid UTF-8), with bytes of the input as
// text between them.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/EpubReader.h"

#include "FuzzSupport.h"
#include "LibxmlBodyText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class Recipe {
public:
    Recipe(const std::uint8_t *data, std::size_t size) : _at(data), _end(data + size) {}

    bool atEnd() const { return _at == _end; }
    std::uint8_t next() { return atEnd() ? 0 : *_at++; }
    QByteArrayView take(std::size_t count)
    {
        count = std::min<std::size_t>(count, std::size_t(_end - _at));
        const QByteArrayView bytes(reinterpret_cast<const char *>(_at), qsizetype(count));
        _at += count;
        return bytes;
    }
    template <std::size_t N>
    QByteArrayView pick(const std::string_view (&choices)[N])
    {
        const std::string_view chosen = choices[next() % N];
        return QByteArrayView(chosen.data(), qsizetype(chosen.size()));
    }

private:
    const std::uint8_t *_at;
    const std::uint8_t *_end;
};

const std::string_view kElements[] = {"body", "p", "div", "span", "html", "head", "title", "script", "style",
                                 "table", "tr", "td", "br", "img", "nav", "ol", "li", "a", "textarea",
                                 "pre", "frameset", "noscript", "svg", "math", "template", "select",
                                 "option", "xmp", "plaintext", "iframe", "b", "BODY", "h1", "ruby", "rt"};
const std::string_view kAttributes[] = {"", " class=\"c\"", " id=x", " title='&amp;&lt;'", " href=\"a.xhtml#b\"",
                                   " epub:type=\"toc\"", " a=\"unclosed", " lang=zh xml:lang='zh'"};
const std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;", "&copy;", "&#20013;",
                                 "&#x4E2D;", "&#X4e2d;", "&#0;", "&#xD800;", "&#1114112;", "&#x110000;",
                                 "&#128512;", "&unknown;", "&amp", "&#;", "&#x;", "&ldquo;", "&hellip;",
                                 "&AElig", "&#65", "&", "&#9999999999;", "&mdash;", "&#x3000;"};
const std::string_view kMarkup[] = {"<", "</", "<>", "</>", "<p", "<!DOCTYPE html>",
                               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">",
                               "<?xml version=\"1.0\" encoding=\"GBK\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                               "<meta charset=\"gbk\">", "<meta charset=\"ISO-8859-1\"/>",
                               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">",
                               "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xC3", "\xE4\xB8", "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xC0\xAF", std::string_view("\0", 1), "<![CDATA[",
                               "]]>", "<!--", "-->", "--!>", "<!- x ->", "<?php x ?>", "<br/>", "</br>", "<p/>",
                               "<a <b>", "<img src=x", "\r\n", "\t", "\xE3\x80\x80", "<body><body>", "</body></html>"};

QByteArray page(Recipe &recipe)
{
    QByteArray html;
    QList<QByteArrayView> open;
    bool deep = false;
    while (!recipe.atEnd()) {
        switch (recipe.next() % 12) {
        case 0:
        case 1: {
            const QByteArrayView name = recipe.pick(kElements);
            html += '<';
            html += name;
            html += recipe.pick(kAttributes);
            html += '>';
            open.append(name);
            break;
        }
        case 2: // closed in order
            if (!open.isEmpty())
                html += "</" + open.takeLast().toByteArray() + '>';
            break;
        case 3: // closed out of order, or one never opened
            html += "</" + recipe.pick(kElements).toByteArray() + '>';
            break;
        case 4:
        case 5:
            html += recipe.take(recipe.next() % 24);
            break;
        case 6:
            html += recipe.pick(kEntities);
            break;
        case 7: {
            html += "<![CDATA[";
            html += recipe.take(recipe.next() % 16);
            if (recipe.next() & 1)
                html += "]]>";
            break;
        }
        case 8:
            html += "<!--";
            html += recipe.take(recipe.next() % 16);
            html += recipe.next() & 1 ? "-->" : "->";
            break;
        case 9:
        case 10:
            html += recipe.pick(kMarkup);
            break;
        case 11: { // deep: around the limit a book may nest to, once (the reference parses all)
            if (deep)
                break;
            deep = true;
            const int depth = EpubReader::kMaxDepth - 8 + recipe.next() % 16;
            const QByteArray tag = '<' + recipe.pick(kElements).toByteArray() + '>';
            html += tag.repeated(depth);
            break;
        }
        }
    }
    return html;
}

// How deep libxml2's tree of the page nests its elements, as the parser nested them. Content
// after the root element ends opens a root of its own, which the tree hangs below the first root:
// such an `html` element (the parser drops a misplaced one) counts as a root again.
int treeDepth(const QByteArray &html)
{
    htmlDocPtr doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                        | HTML_PARSE_NONET);
    if (!doc)
        return 0;
    // Without recursion: the tree may be far deeper than the stack allows. Only elements have
    // children below the document.
    int depth = 0;
    int deepest = 0;
    int grafted = 0;
    for (xmlNodePtr node = doc->children; node;) {
        if (node->type == XML_ELEMENT_NODE) {
            if (++depth <= 2)
                grafted = depth == 2 && xmlStrEqual(node->name, BAD_CAST "html") ? 1 : 0;
            deepest = std::max(deepest, depth - grafted);
            if (node->children) {
                node = node->children;
                continue;
            }
            --depth;
        }
        while (node && !node->next) {
            node = node->parent;
            if (node == reinterpret_cast<xmlNodePtr>(doc))
                node = nullptr;
            else if (node)
                --depth;
        }
        if (node)
            node = node->next;
    }
    xmlFreeDoc(doc);
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Recipe recipe(data + 1, size - 1);
    const QByteArray raw =
        data[0] & 1 ? page(recipe) : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray html = EpubReader::pageUtf8(raw);
    fuzz_support::require(html.isValidUtf8() && (html == raw) == raw.isValidUtf8(),
                          "the parser is given the page as valid UTF-8, a valid page as it is");
    const bool tooDeep = treeDepth(html) > EpubReader::kMaxDepth;
    try {
        fuzz_support::require(EpubReader::bodyText(html) == test_support::libxmlBodyText(html),
                              "the body text is what the parser's tree holds below the body");
        fuzz_support::require(!tooDeep, "a page nested past the limit is refused");
    } catch (const BookError &) {
        fuzz_support::require(tooDeep, "a page is refused only when nested past the limit");
    }
    return 0;
}
