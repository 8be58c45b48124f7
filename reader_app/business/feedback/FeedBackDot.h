#pragma once

#include <QString>

// Usage events of the rating and feedback guide.
class FeedBackDot {
public:
    static void evtkExposeCommentInApp();
    // "1" rate, "2" feedback, "3" declined.
    static void evtkChooseCommentInApp(const QString &ev);
};
