#pragma once

#include "framework/core/BasePage.h"

// The page of "/home/main": the application's frame with the title bar, the reading area, the
// right sidebar and the layer for the guide and dialogs. The window reopens where it was left.
class HomeMainPage : public BasePage {
    Q_OBJECT

public:
    explicit HomeMainPage(QObject *parent = nullptr);

    QString viewPath() const override;
    BasePageState *createState() override;
};
