#include "EpubBuilder.h"

#include <QtEndian>

#include <list>
#include <tuple>
#include <zip.h>
#include <zlib.h>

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

namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

struct Entry {
    QByteArray name;
    QByteArray data;
    quint16 method;
    quint32 crc;
    quint32 size;
    quint32 offset = 0;
};

// `data` deflated and flushed so that it stands alone: such pieces joined are one stream.
QByteArray deflatedPiece(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// The raw deflate stream of an inflating entry: its head, one piece of the fill deflated once
// and repeated, its tail. Answers it with its CRC and its size.
std::tuple<QByteArray, quint32, qint64> deflated(const Inflating &entry)
{
    constexpr qint64 kChunk = 16 * 1024 * 1024;
    QByteArray stream;
    quint32 crc = 0;
    qint64 size = 0;
    const auto add = [&](const QByteArray &data, qint64 times = 1) {
        if (data.isEmpty() || times == 0)
            return;
        const QByteArray piece = deflatedPiece(data);
        const quint32 pieceCrc = crcOf(data);
        for (qint64 i = 0; i < times; ++i) {
            stream += piece;
            crc = quint32(crc32_combine(crc, pieceCrc, z_off_t(data.size())));
        }
        size += data.size() * times;
    };
    add(entry.head);
    const QByteArray fill = entry.fill.isEmpty() ? QByteArray(1, '\0') : entry.fill;
    const qint64 units = entry.fillBytes / fill.size();
    const qint64 perChunk = qMax<qint64>(1, kChunk / fill.size());
    add(fill.repeated(qsizetype(qMin(units, perChunk))), units / perChunk);
    add(fill.repeated(qsizetype(units % perChunk)));
    add(entry.tail);
    // An empty final block.
    stream.append("\x03\x00", 2);
    return {stream, crc, size};
}

} // namespace

QByteArray zipInflating(const QList<std::pair<QByteArray, QByteArray>> &entries,
                        const QList<Inflating> &inflating)
{
    QList<Entry> all;
    for (const auto &[entryName, data] : entries)
        all.append({entryName, data, 0, crcOf(data), quint32(data.size())});
    for (const Inflating &entry : inflating) {
        const auto [stream, crc, size] = deflated(entry);
        all.append({entry.name, stream, 8, crc, quint32(entry.declared >= 0 ? entry.declared : size)});
    }
    QByteArray out;
    for (Entry &entry : all) {
        entry.offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, entry.method);
        put32(out, 0); // time and date
        put32(out, entry.crc);
        put32(out, quint32(entry.data.size()));
        put32(out, entry.size);
        put16(out, quint16(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += entry.data;
    }
    const quint32 directory = quint32(out.size());
    for (const Entry &entry : all) {
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, entry.crc);
        put32(out, quint32(entry.data.size()));
        put32(out, entry.size);
        put16(out, quint16(entry.name.size()));
        put32(out, 0); // extra and comment lengths
        put32(out, 0); // disk and internal attributes
        put32(out, 0); // external attributes
        put32(out, entry.offset);
        out += entry.name;
    }
    const quint32 directorySize = quint32(out.size()) - directory;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, quint16(all.size()));
    put16(out, quint16(all.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    return out;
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
