#pragma once

// libfaketime steps the wall clock of one process (and its children) as a file of the test says,
// while its monotonic and boot-time clocks, and the times of files, stay real.

#include "TestSupport.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace fake_time {

// What a process started with these runs under: its wall clock reads the real time moved by the
// offset in `stampFile`, read anew at every reading.
inline QList<QPair<QString, QString>> environment(const QString &library, const QString &stampFile)
{
    return {{QStringLiteral("LD_PRELOAD"), library},
            {QStringLiteral("FAKETIME_TIMESTAMP_FILE"), stampFile},
            {QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1")},
            {QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1")},
            // Otherwise the times that stat reports move too.
            {QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1")}};
}

// The processes started while it lives (and only those) run under `library` with `stampFile`.
class ScopedEnvironment {
public:
    ScopedEnvironment(const QString &library, const QString &stampFile)
    {
        for (const auto &[name, value] : environment(library, stampFile))
            _set.push_back(std::make_unique<test_support::ScopedEnv>(name.toLatin1(), value.toLocal8Bit()));
    }

private:
    std::vector<std::unique_ptr<test_support::ScopedEnv>> _set;
};

// Why `library` cannot step a clock, or empty.
inline QString missing(const QString &library)
{
    return QFileInfo(library).isFile() ? QString()
                                       : library + QStringLiteral(" is missing (the Debian package libfaketime)");
}

// Sets the offset: "+0", "+365d", "-1d", "+90m". Replaced whole, never read half written.
inline bool step(const QString &stampFile, const QByteArray &offset)
{
    QSaveFile file(stampFile);
    return file.open(QIODevice::WriteOnly) && file.write(offset + '\n') == offset.size() + 1 && file.commit();
}

} // namespace fake_time
