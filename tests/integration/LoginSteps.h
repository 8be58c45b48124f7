#pragma once

// The app against devserver on the X server, in a window of 900 by 700, and the clicks and keys
// of a user who opens the settings panel and logs in with the code devserver prints.

#include "AppProcess.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

class LoginSteps : public testing::Test {
protected:
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 700;
    static inline const QString kPhone = QStringLiteral("13800000077");
    // The login card, centred in the window.
    const QPoint card{(kWidth - 360) / 2, (kHeight - 310) / 2};
    const QPoint accountButton{kWidth - 16 - 22, 52 + 28};
    // The settings panel's voice grid: the second column holds the catalogue's first cloud voice.
    const QPoint firstCloudVoice{kWidth - 222 + 16 + 68 + 34, 52 + 56 + 44 + 6 + 26};

    std::optional<app_process::App> app;

    // The window's picture once `region` of it (all of it when empty) has come to rest and `ready`
    // holds; a null one, with the failure reported, when that did not happen.
    QImage waitFor(const QString &what, const std::function<bool(const QImage &)> &ready, QRect region = {})
    {
        const app_process::Seen seen = app_process::waitForPicture(
            *app, {.what = what, .ready = ready, .still = region.isEmpty() ? QRect(0, 0, kWidth, kHeight) : region});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    }

    // The login dialog drawn over what `before` showed, and at rest.
    QImage waitForLoginDialog(const QImage &before)
    {
        const QRect dialog(card, QSize(360, 310));
        return waitFor("the login dialog drawn", app_process::changedFrom(before, dialog, 5), dialog);
    }

    // The login dialog gone: its green button no longer shows.
    QImage waitForNoLoginDialog()
    {
        return waitFor("the login dialog closed", [this](const QImage &shot) {
            return shot.pixelColor(card.x() + 180, card.y() + 216) != QColor("#00B86F");
        });
    }

    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // The app with `book` (a new one when empty), its window resized and focused.
    void start(const app_process::Home &home, QString book = {})
    {
        if (book.isEmpty())
            book = home.addBook(QStringLiteral("登录小书.txt"),
                                app_process::Home::oneChapterText(QStringLiteral("登录小书"), QStringLiteral("第一章 开始"),
                                                                  QStringLiteral("我们先登录，再听书。"), 20));
        ASSERT_FALSE(book.isEmpty());
        app.emplace(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        const QString window = app->visibleWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(app_process::xdotool(
            {"windowsize", "--sync", window, QString::number(kWidth), QString::number(kHeight)}));
        ASSERT_TRUE(app_process::xdotool({"windowfocus", "--sync", window}));
        const std::optional<QSize> size = app->windowSize();
        ASSERT_TRUE(size && size->width() == kWidth && size->height() == kHeight);
    }

    // The settings button, then the guide's picture that the first tap shows.
    void openSettings()
    {
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(kWidth - 190 - 12, 26));
        ASSERT_TRUE(app->waitForOutput("top_menu.click.click_setting.book-0607", from, 10000))
            << app->output().mid(from).toStdString();
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened settings", from)) << app->output().mid(from).toStdString();
        ASSERT_FALSE(waitFor("the settings guide dimming the window", app_process::settingsGuideShown).isNull());
        ASSERT_TRUE(app->click(kWidth - 222 - 10 - 107, 197 + 71));
        ASSERT_FALSE(waitFor("the settings guide closed", [](const QImage &shot) { return !app_process::settingsGuideShown(shot); }).isNull());
    }

    // "登录" in the panel's top row opens the dialog; the phone is typed into its field.
    void openLoginAndTypePhone()
    {
        const QImage before = app_process::grabWindow(app->visibleWindow());
        ASSERT_FALSE(before.isNull());
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(accountButton.x(), accountButton.y()));
        ASSERT_TRUE(app->waitForOutput("[Login] show login alert", from, 10000)) << app->output().mid(from).toStdString();
        EXPECT_TRUE(app->waitForOutput("setting.click.click_sign_in.book-0607", from, 10000));
        ASSERT_FALSE(waitForLoginDialog(before).isNull());
        typePhone();
    }

    // Into the open login dialog's phone field.
    void typePhone()
    {
        ASSERT_TRUE(app->click(card.x() + 200, card.y() + 82));
        ASSERT_TRUE(app->type(kPhone)) << app->typingProblem().toStdString();
    }

    void clickCodeField() { ASSERT_TRUE(app->click(card.x() + 100, card.y() + 138)); }

    // A home whose development server set is `server`, which offers no update; `entries` adds
    // preferences.
    static void pointAt(devserver::Process &server, std::optional<app_process::Home> &home, QJsonObject entries = {})
    {
        const QByteArray key = QByteArray("a-test-signing-key-of-32-bytes!!").toBase64();
        const std::optional<QString> problem = server.start(key);
        ASSERT_FALSE(problem) << problem->toStdString();
        ASSERT_TRUE(server.config({{"enable", "0"}}));
        entries.insert("kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}});
        home.emplace(entries);
        ASSERT_TRUE(home->isValid());
        const QJsonObject set{{"apiBaseUrl", server.baseUrl()}, {"dotBaseUrl", server.baseUrl()},
                              {"signingKey", QString::fromLatin1(key)}};
        ASSERT_TRUE(app_process::Home::write(home->configFile("settings.json"),
                                             QJsonDocument(QJsonObject{{"development", set}}).toJson()));
    }

    // With the login dialog open and the phone typed: the code as devserver prints it, the
    // agreement, "登录". Answers the code.
    QString logInWithPrintedCode(devserver::Process &server, const QString &shot)
    {
        const qsizetype mark = server.outputMark();
        const qsizetype asked = app->mark();
        clickCodeField();
        EXPECT_TRUE(app->waitForOutput("[User]request captcha succeed", asked, 10000)) << app->output().mid(asked).toStdString();
        const QString code = server.captcha(kPhone, mark);
        EXPECT_EQ(code.size(), 6);
        clickCodeField();
        EXPECT_TRUE(app->type(code)) << app->typingProblem().toStdString();
        const QRect agreement(card.x() + 75 - 8, card.y() + 273 - 8, 16, 16);
        const QImage unticked = app_process::grabWindow(app->visibleWindow());
        EXPECT_TRUE(app->click(card.x() + 75, card.y() + 273));
        // The agreement's circle drawn ticked.
        EXPECT_FALSE(waitFor("the agreement ticked", app_process::changedFrom(unticked, agreement, 10), agreement).isNull());
        app_process::screenshot(shot);
        const qsizetype loggingIn = app->mark();
        EXPECT_TRUE(app->click(card.x() + 180, card.y() + 216));
        EXPECT_TRUE(app->waitForOutput("[User]will dispatch did login event", loggingIn, 10000))
            << app->output().mid(loggingIn).toStdString();
        EXPECT_TRUE(app->waitForOutput("sign_in.click.click_sign_in.book-0607 {ev: 1}", loggingIn, 10000))
            << app->output().mid(loggingIn).toStdString();
        return code;
    }
};
