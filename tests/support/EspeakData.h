#pragma once

// espeak-ng's data folder as a partial install or another version's data package leaves it: a
// folder of links to the installed data (QUORVEL_ESPEAK_DATA, which the build finds) but some files,
// which are missing, empty or damaged. ESPEAK_DATA_PATH points a synthesiser there.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace espeak_data {

inline QString installedFolder()
{
#ifdef QUORVEL_ESPEAK_DATA
    return QStringLiteral(QUORVEL_ESPEAK_DATA);
#else
    return {};
#endif
}

class PartialCopy {
public:
    // Every entry of the installed folder but `missing`, and the files of `emptied` empty.
    explicit PartialCopy(const QStringList &missing, const QStringList &emptied = {})
    {
        const QDir installed(installedFolder());
        if (!_dir.isValid() || installedFolder().isEmpty() || !installed.exists(QStringLiteral("phontab")))
            return;
        const QDir copy(_dir.path());
        for (const QString &entry : installed.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (missing.contains(entry))
                continue;
            if (emptied.contains(entry)) {
                QFile file(copy.filePath(entry));
                if (!file.open(QIODevice::WriteOnly))
                    return;
                continue;
            }
            if (!QFile::link(installed.filePath(entry), copy.filePath(entry)))
                return;
        }
        _made = true;
    }

    bool isValid() const { return _made; }
    QString path() const { return _dir.path(); }
    // Puts a file of its own with `contents` in place of the entry `name` (a damaged copy).
    bool write(const QString &name, const QByteArray &contents) const
    {
        const QString target = QDir(_dir.path()).filePath(name);
        QFile::remove(target);
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }
    // Why the copy could not be made, for a failure message.
    static QString problem()
    {
        return QStringLiteral("no copy of espeak-ng's data folder \"%1\" (the build looks for its phontab)")
            .arg(installedFolder());
    }

private:
    QTemporaryDir _dir;
    bool _made = false;
};

} // namespace espeak_data
