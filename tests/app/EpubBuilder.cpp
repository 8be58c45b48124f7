#include "EpubBuilder.h"

#include <list>
#include <zip.h>

namespace epub_build {

QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    std::list<QByteArray> kept;
    for (const auto &[name, data] : entries) {
        kept.push_back(data);
        zip_source_t *source = zip_source_buffer(archive, kept.back().constData(),
                                                 zip_uint64_t(kept.back().size()), 0);
        zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    QByteArray bytes;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(qsizetype(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

const QByteArray kContainer =
    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";

QByteArray page(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
           "<head><title>t</title></head><body>"
        + body + "</body></html>";
}

QByteArray package(const QByteArray &metadata, const QByteArray &manifest, const QByteArray &spine)
{
    return R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">)"
        + metadata + "</metadata><manifest>" + manifest + "</manifest>" + spine + "</package>";
}

QByteArray navPoint(const QByteArray &title, const QByteArray &src, const QByteArray &inner)
{
    return "<navPoint><navLabel><text>" + title + "</text></navLabel><content src=\"" + src + "\"/>"
        + inner + "</navPoint>";
}

QByteArray ncx(const QByteArray &points)
{
    return R"(<?xml version="1.0"?><!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd"><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>)"
        + points + "</navMap></ncx>";
}

QByteArray book(const QByteArray &title, const QByteArray &author, const QList<QByteArray> &chapterBodies)
{
    QByteArray manifest = R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
    QByteArray spine = R"(<spine toc="ncx">)";
    QByteArray points;
    QList<std::pair<QByteArray, QByteArray>> entries = {{"mimetype", "application/epub+zip"},
                                                        {"META-INF/container.xml", kContainer}};
    for (qsizetype i = 0; i < chapterBodies.size(); ++i) {
        const QByteArray id = "c" + QByteArray::number(i);
        const QByteArray href = "text/" + id + ".xhtml";
        manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        points += navPoint("Chapter " + QByteArray::number(i + 1), href);
        entries.append({"OEBPS/" + href, page(chapterBodies.at(i))});
    }
    spine += "</spine>";
    entries.append({"OEBPS/content.opf",
                    package("<dc:title>" + title + "</dc:title><dc:creator>" + author + "</dc:creator>",
                            manifest, spine)});
    entries.append({"OEBPS/toc.ncx", ncx(points)});
    return zipOf(entries);
}

} // namespace epub_build
