#pragma once

#include "framework/core/PageSettings.h"
#include "framework/core/WindowSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class BasePageState;

// A page the window can show. Each switch builds a new instance; the page itself only says who
// it is, how the window should behave and which view and state it brings.
class BasePage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString desc READ desc CONSTANT)

public:
    explicit BasePage(QObject *parent = nullptr);
    ~BasePage() override;

    const std::optional<PageSettings> &pageSettings() const { return _pageSettings; }
    void setPageSettings(PageSettings settings) { _pageSettings = std::move(settings); }
    // The route name, or empty before the page is switched to.
    QString name() const;

    WindowSettings &windowSettings() { return _windowSettings; }
    const WindowSettings &windowSettings() const { return _windowSettings; }

    // "/home/main(0)", or "uninitialized page" before the switch.
    QString desc() const;

    // The page's view, a QML file relative to the application's QML root; empty: none.
    virtual QString viewPath() const;
    // A new state each time the page is built into the container (owned by the caller).
    virtual BasePageState *createState();

private:
    std::optional<PageSettings> _pageSettings;
    WindowSettings _windowSettings;
};
