// hostile_input_bench [LARGEST]
// Crafted inputs whose cost must grow linearly with their size: a codec map of int32 keys, a
// codec map of string keys, and an EPUB of many content files each with its table-of-contents
// entry, all files of one length. Each is measured at sizes doubling up to LARGEST items
// (default 100000); the ratio of one size's time to the previous size's stays near 2 for linear
// cost (near 4 would be quadratic). Prints one JSON object per input.

#include "EpubBuilder.h"

#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/EpubReader.h"
#include "embedding/StandardCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    return 0;
}
