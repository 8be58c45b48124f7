#pragma once

// What libxml2's own tree of an HTML page holds below its first body element: the reference the
// body text read from the parser's events is held against.

#include <QByteArray>
#include <QString>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

namespace test_support {

inline QString libxmlBodyText(const QByteArray &html)
{
    htmlDocPtr doc = htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                        | HTML_PARSE_NONET);
    if (!doc)
        return {};
    QString text;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>("(//body)[1]"), context);
    if (found && found->nodesetval && found->nodesetval->nodeNr > 0) {
        xmlChar *content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
        text = QString::fromUtf8(reinterpret_cast<const char *>(content));
        xmlFree(content);
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return text;
}

} // namespace test_support
