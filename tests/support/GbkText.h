#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <stdexcept>

namespace test_support {

// The GBK form of `text`, as the system's iconv encodes it: a book as a serialised novel's site
// serves it. Throws when a character has none.
inline QByteArray gbkBytes(const QString &text)
{
    const iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        throw std::runtime_error("no converter from UTF-8 to GBK");
    QByteArray utf8 = text.toUtf8();
    QByteArray gbk(utf8.size() + 4, '\0');
    char *in = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char *out = gbk.data();
    size_t outLeft = size_t(gbk.size());
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1) || inLeft != 0)
        throw std::runtime_error("the text has no GBK form");
    gbk.truncate(out - gbk.constData());
    return gbk;
}

} // namespace test_support
