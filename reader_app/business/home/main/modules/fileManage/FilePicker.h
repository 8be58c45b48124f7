#pragma once

#include <QCoroTask>
#include <QStringList>

// The open-file dialog behind an interface, so tests can answer it with paths.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen files (several allowed) of the given extensions in either letter case; empty
    // when the dialog was cancelled or could not open.
    virtual QCoro::Task<QStringList> pickFiles(QString label, QStringList extensions) = 0;
};
