#pragma once

// The real app on one book in a home of its own, started anew for each case of a reading view's
// end-to-end test.

#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace app_process {

class OneBookApp {
public:
    // A new home with these further preference entries, the book file `fileName` of `text` in it,
    // and the app started on it, its book imported and shown.
    void start(const QString &fileName, const QString &text, const QJsonObject &preferences = {})
    {
        app.reset();
        home = std::make_unique<Home>(preferences);
        ASSERT_TRUE(home->isValid());
        const QString book = home->addBook(fileName, text);
        ASSERT_FALSE(book.isEmpty());
        app.emplace(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home->path(),
                    QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        window = app->visibleWindow();
    }

    QSize size()
    {
        const std::optional<QSize> found = app->windowSize();
        EXPECT_TRUE(found);
        return found.value_or(QSize());
    }

    std::unique_ptr<Home> home;
    std::optional<App> app;
    QString window;
};

} // namespace app_process
