#pragma once

// What every fuzz target shares: an application object (the readers use Qt's event and thread
// machinery), a way to stop at a property that does not hold, and a folder for files.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorvel-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A broken property is a finding like a crash: libFuzzer keeps the input that caused it.
inline void require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// The folder for the files a target writes, in memory where the system has it (an import syncs
// what it writes); removed at exit.
inline const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString pattern = QStringLiteral("quorvel-fuzz-XXXXXX");
        return QTemporaryDir(QDir(shm).exists() ? shm + QLatin1Char('/') + pattern : QDir::temp().filePath(pattern));
    }();
    require(folder.isValid(), "the scratch folder is made");
    return folder;
}

} // namespace fuzz_support
