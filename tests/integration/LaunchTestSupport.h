#pragma once

// Shared by the tests that start the real app several times on one home: the lines they wait for,
// a small book's text, the books the stored library lists, and a fixture with a home of its own.

#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

namespace launch_test {

using app_process::App;
using app_process::Home;
using app_process::kStartMs;
using test_support::spinUntil;

inline const QString kShown = QStringLiteral("[ReaderApp] main window shown");
inline const QString kImported = QStringLiteral("[FileManageViewModel] import local file, convert finished");

inline QString bookText(const QString &name)
{
    return name + "\n第一章\n" + name + "的第一句。第二句。\n";
}

// The books the library stored in `home` lists, sorted.
inline QStringList listedBooks(const app_process::Home &home)
{
    QStringList names;
    for (const QJsonValue &name : home.preferences()["kBookListKey"].toObject()["value"].toArray())
        names.append(name.toString());
    names.sort();
    return names;
}

inline void sendSignal(const app_process::App &app, int number)
{
    ::kill(pid_t(app.pid()), number);
}

} // namespace launch_test

class SecondLaunchTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(_home.isValid());
        _program = QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
        ASSERT_TRUE(QFileInfo(_program).isExecutable()) << _program.toStdString();
    }

    QString book(const QString &name) { return _home.addBook(name + ".txt", launch_test::bookText(name)); }

    // The books the stored library lists, sorted.
    QStringList storedBooks() const { return launch_test::listedBooks(_home); }

    // Written after the app has taken the books, as the store's writes reach the disk.
    bool storedBooksAre(const QStringList &expected) const
    {
        return test_support::spinUntil([&] { return storedBooks() == expected; }, 30000);
    }

    app_process::Home _home;
    QString _program;
};
