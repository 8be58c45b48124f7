#pragma once

#include "framework/core/BasePage.h"

// The page of "/home/float": the mini window, a 220 by 48 bar on top of other windows with the
// speech controls, on the main window's top-right corner. Its bounds are never saved.
class HomeFloatPage : public BasePage {
    Q_OBJECT

public:
    explicit HomeFloatPage(QObject *parent = nullptr);

    QString viewPath() const override;
    BasePageState *createState() override;
};
