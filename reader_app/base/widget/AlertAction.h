#pragma once

#include <QString>

// The button that closed an alert.
enum class AlertAction { confirm, cancel };

inline QString alertActionText(AlertAction action)
{
    return action == AlertAction::confirm ? QStringLiteral("AlertAction.confirm")
                                          : QStringLiteral("AlertAction.cancel");
}
