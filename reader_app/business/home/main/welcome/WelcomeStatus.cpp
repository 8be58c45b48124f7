#include "business/home/main/welcome/WelcomeStatus.h"

QString welcomeStatusText(WelcomeStatus status)
{
    switch (status) {
    case WelcomeStatus::import:
        return QStringLiteral("WelcomeStatus.import");
    case WelcomeStatus::loading:
        return QStringLiteral("WelcomeStatus.loading");
    case WelcomeStatus::hide:
        return QStringLiteral("WelcomeStatus.hide");
    }
    return {};
}
