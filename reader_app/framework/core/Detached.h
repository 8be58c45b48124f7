#pragma once

#include <QCoroTask>
#include <QString>

// Runs `task` to its end with nobody waiting for it. A failure is logged as `failureLine`
// followed by its reason, and goes no further.
void runDetached(QCoro::Task<void> task, QString failureLine);
