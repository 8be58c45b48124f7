/*
 * Records the local paths of file URLs given to QDesktopServices instead of opening them, while
 * the object lives.
 */
#include "FolderOpener.h"

#include <QDesktopServices>

FolderOpener::FolderOpener()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

FolderOpener::~FolderOpener()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void FolderOpener::open(const QUrl &url)
{
    opened.append(url.toLocalFile());
}
