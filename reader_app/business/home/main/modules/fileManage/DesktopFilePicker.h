#pragma once

#include "business/home/main/modules/fileManage/FilePicker.h"

// The desktop's own open-file dialog where the platform theme or the XDG portal offers one, and
// Qt's own widget dialog otherwise. Needs a QApplication; without one it answers nothing.
class DesktopFilePicker : public FilePicker {
public:
    QCoro::Task<QStringList> pickFiles(QString label, QStringList extensions) override;

    // "label (*.ext *.EXT ...)": native dialogs match patterns case-sensitively.
    static QString nameFilter(const QString &label, const QStringList &extensions);
};
