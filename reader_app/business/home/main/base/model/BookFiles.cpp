#include "business/home/main/base/model/BookFiles.h"

#include "business/home/main/base/model/BookInfoParser.h"
#include "framework/utils/Console.h"

#include <QDir>
#include <QFileInfo>

namespace {

void leftAlone(const QString &path, const char *why)
{
    Console::log(QStringLiteral("[BookFiles] left alone: ") + path + QStringLiteral(" (") + QString::fromUtf8(why)
                 + QLatin1Char(')'));
}

} // namespace

QString BookFiles::realPath(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return {};
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = QFileInfo(entry.path()).canonicalFilePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QStringList BookFiles::own(const QStringList &localPathList, const QString &documents)
{
    const QString folder = QFileInfo(documents).canonicalFilePath();
    QStringList own;
    QString copy;
    for (qsizetype i = 0; i < localPathList.size(); ++i) {
        const QString &path = localPathList[i];
        const QString real = realPath(path);
        if (i == 0)
            copy = real;
        const bool epubText = i == 1 && copy.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)
            && real == BookInfoParser::epubTextPath(copy);
        if (folder.isEmpty() || real.isEmpty() || QFileInfo(real).path() != folder)
            leftAlone(path, "not in the documents folder");
        else if (i > 0 && !epubText)
            leftAlone(path, "neither the book's copy nor its text");
        else if (QFileInfo(path).isSymLink())
            // What a link leads to is not ours to judge; the import never makes one.
            leftAlone(path, "a link");
        else
            own.append(real);
    }
    return own;
}

bool BookFiles::mayWriteText(const QStringList &localPathList, const std::optional<QString> &documents)
{
    if (localPathList.isEmpty())
        return false;
    const QString copy = localPathList.first();
    if (!copy.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        return true;
    const QString text = realPath(BookInfoParser::epubTextPath(copy));
    return documents && !text.isEmpty() && own(localPathList, *documents).contains(text);
}
