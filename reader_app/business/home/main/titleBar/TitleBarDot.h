#pragma once

#include <QString>

// The tracking events of the title bar's buttons. `ev` is "1" when the right sidebar is shown
// after the click, "0" when it is hidden.
class TitleBarDot {
public:
    static void evtkClickBookselfInTopMenu(const QString &ev);
    static void evtkClickSettingInTopMenu(const QString &ev);
    static void evtkClickSearchInTopMenu(const QString &ev);
    static void evtkClickMiniInTopMenu();
};
