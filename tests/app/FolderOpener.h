#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the file URLs the desktop would open (a folder shown in its place of a file manager),
// noting them instead; installed as the "file" handler of QDesktopServices while it lives.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    FolderOpener();
    ~FolderOpener() override;

    QStringList opened;

public slots:
    void open(const QUrl &url);
};
