#pragma once

#include "business/home/main/modules/fileManage/FilePicker.h"

// The platform open-file dialog (QtQuick.Dialogs) on the main page's overlay layer.
class QmlFilePicker : public FilePicker {
public:
    QCoro::Task<QStringList> pickFiles(QString label, QStringList extensions) override;
};
