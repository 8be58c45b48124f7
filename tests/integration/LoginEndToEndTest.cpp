#include "AppProcess.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using app_process::xdotool;
using screen_regions::TextLine;
using test_support::envPath;

namespace {

const QString kPhone = QStringLiteral("13800000077");

// Whether `secret` stands in `text` as a whole word (not inside a longer number or hash).
bool holds(const QString &text, const QString &secret)
{
    return QRegularExpression("(?<![0-9A-Za-z])" + QRegularExpression::escape(secret) + "(?![0-9A-Za-z])")
        .match(text)
        .hasMatch();
}

// Pixels of `area` that are clearly red: the login dialog's message line.
int redIn(const QImage &image, const QRect &area)
{
    int red = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 140 && c.blue() < 140 ? 1 : 0;
        }
    }
    return red;
}

// The app on the X server, its settings panel opened by a click; where the login dialog's
// parts lie in a window of 900 by 700.
class LoginEndToEndTest : public testing::Test {
protected:
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 700;
    // The login card, centred in the window.
    const QPoint card{(kWidth - 360) / 2, (kHeight - 310) / 2};
    const QPoint accountButton{kWidth - 16 - 22, 52 + 28};
    // The settings panel's top row between its title and the account button: the phone's place.
    const QRect panelPhone{kWidth - 222 + 16 + 40, 52 + 14, 104, 28};
    // The voice list's login banner, right of its avatar and left of its logout icon.
    const QRect bannerPhone{(kWidth - 632) / 2 + 20 + 60, (kHeight - 500) / 2 + 56 + 36, 190, 26};

    std::optional<App> app;

    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    void start(const Home &home)
    {
        const QString book = home.addBook(
            QStringLiteral("登录小书.txt"),
            Home::oneChapterText(QStringLiteral("登录小书"), QStringLiteral("第一章 开始"),
                                 QStringLiteral("我们先登录，再听书。"), 20));
        ASSERT_FALSE(book.isEmpty());
        app.emplace(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        const QString window = app->visibleWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(xdotool({"windowsize", "--sync", window, QString::number(kWidth), QString::number(kHeight)}));
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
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
        app->runFor(800);
        ASSERT_TRUE(app->click(kWidth - 222 - 10 - 107, 197 + 71));
        app->runFor(400);
    }

    // "登录" in the panel's top row opens the dialog; the phone is typed into its field.
    void openLoginAndTypePhone()
    {
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(accountButton.x(), accountButton.y()));
        ASSERT_TRUE(app->waitForOutput("[Login] show login alert", from, 10000)) << app->output().mid(from).toStdString();
        EXPECT_TRUE(app->waitForOutput("setting.click.click_sign_in.book-0607", from, 10000));
        app->runFor(400);
        ASSERT_TRUE(app->click(card.x() + 200, card.y() + 82));
        ASSERT_TRUE(app->type(kPhone));
    }

    void clickCodeField() { ASSERT_TRUE(app->click(card.x() + 100, card.y() + 138)); }

    // A home whose development server set is `server`, which offers no update; `entries` adds
    // preferences.
    static void pointAt(devserver::Process &server, std::optional<Home> &home, QJsonObject entries = {})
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
        ASSERT_TRUE(Home::write(home->configFile("settings.json"),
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
        EXPECT_TRUE(app->type(code));
        EXPECT_TRUE(app->click(card.x() + 75, card.y() + 273));
        app->runFor(300);
        screenshot(shot);
        const qsizetype loggingIn = app->mark();
        EXPECT_TRUE(app->click(card.x() + 180, card.y() + 216));
        EXPECT_TRUE(app->waitForOutput("[User]will dispatch did login event", loggingIn, 10000))
            << app->output().mid(loggingIn).toStdString();
        EXPECT_TRUE(app->waitForOutput("sign_in.click.click_sign_in.book-0607 {ev: 1}", loggingIn, 10000))
            << app->output().mid(loggingIn).toStdString();
        return code;
    }
    QImage windowImage() { return app_process::grabWindow(app->visibleWindow()); }

    // The line of text the window shows at `area`, once it is what `wanted` looks for or five
    // seconds have passed.
    TextLine lineAt(const QRect &area, const std::function<bool(const TextLine &)> &wanted)
    {
        TextLine line;
        test_support::spinUntil(
            [&] {
                const QImage image = windowImage();
                line = image.isNull() ? TextLine() : screen_regions::textLineIn(image, area);
                return wanted(line);
            },
            5000);
        return line;
    }
    static bool masked(const TextLine &line) { return line.isMaskedNumber(); }
    static bool blank(const TextLine &line) { return line.width == 0; }
    static QString describe(const TextLine &line)
    {
        return QStringLiteral("a line %1 wide and %2 high, %3 of it starred")
            .arg(line.width)
            .arg(line.height)
            .arg(line.starredWidth);
    }
};

TEST_F(LoginEndToEndTest, FromTheSettingsPanelAUserLogsInWithThePrintedCodeSeesTheMaskedPhoneAndLogsOut)
{
    devserver::Process server;
    std::optional<Home> home;
    pointAt(server, home);
    if (HasFatalFailure())
        return;
    start(*home);
    ASSERT_TRUE(app->waitForOutput("[Injection] is in dev domain:true")) << app->output().toStdString();
    openSettings();
    screenshot("login_e2e_1_panel.png");
    TextLine phone = lineAt(panelPhone, blank);
    EXPECT_TRUE(blank(phone)) << "before the login the top row shows " << describe(phone).toStdString();
    openLoginAndTypePhone();

    // The first click into the code field asks for the code, which devserver prints.
    const QString code = logInWithPrintedCode(server, "login_e2e_2_dialog.png");
    EXPECT_EQ(server.requests("v1/passport/captchaLogin").back().error(), 0);
    app->runFor(600);
    screenshot("login_e2e_3_logged_in.png");
    // The dialog is gone with its green button.
    const QImage in = windowImage();
    ASSERT_FALSE(in.isNull());
    EXPECT_NE(in.pixelColor(card.x() + 180, card.y() + 216), QColor("#00B86F")) << "the login dialog is still open";
    // The top row shows the phone with its middle digits starred out.
    phone = lineAt(panelPhone, masked);
    EXPECT_TRUE(masked(phone)) << "no masked phone in the top row: " << describe(phone).toStdString();

    // "登出" asks first: "取消" keeps the user, "确认" logs out.
    for (const bool confirm : {false, true}) {
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(accountButton.x(), accountButton.y()));
        app->runFor(500);
        screenshot(confirm ? "login_e2e_5_confirm.png" : "login_e2e_4_confirm.png");
        ASSERT_TRUE(app->click(kWidth / 2 + (confirm ? -62 : 62), kHeight / 2 + 24));
        if (confirm) {
            ASSERT_TRUE(app->waitForOutput("[User]will dispatch did logout event", from, 10000))
                << app->output().mid(from).toStdString();
        } else {
            app->runFor(1000);
            EXPECT_EQ(app->output().indexOf("[User]will clear all", from), -1) << "cancelling logged out";
        }
    }
    EXPECT_EQ(server.count("v1/passport/logout"), 1);
    app->runFor(500);
    screenshot("login_e2e_6_logged_out.png");
    phone = lineAt(panelPhone, blank);
    EXPECT_TRUE(blank(phone)) << "after the logout the top row shows " << describe(phone).toStdString();

    // Nothing the user typed, and no token, reached the log.
    const QString log = app->output();
    EXPECT_FALSE(holds(log, kPhone)) << "the phone number in the log";
    EXPECT_FALSE(holds(log, code)) << "the captcha in the log";
    const QString codeToken = server.requests("v1/passport/captchaLogin").back().field("codeToken");
    ASSERT_FALSE(codeToken.isEmpty());
    EXPECT_FALSE(log.contains(codeToken)) << "the code token in the log";
}

TEST_F(LoginEndToEndTest, ACloudVoiceAsksForTheLoginAndTheVoiceListsBannerShowsTheUserAndLogsOut)
{
    devserver::Process server;
    std::optional<Home> home;
    // The voice list was seen before: a cloud voice now asks for the login at once.
    pointAt(server, home, {{"kBookVoiceListShowedKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    if (HasFatalFailure())
        return;
    start(*home);
    ASSERT_TRUE(app->waitForOutput("[Injection] is in dev domain:true")) << app->output().toStdString();
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v1/book/skuList") > 0; }, 20000));
    app->runFor(1000);
    openSettings();

    // The panel's second voice column holds the catalogue's first cloud voice.
    qsizetype from = app->mark();
    ASSERT_TRUE(app->click(kWidth - 222 + 16 + 68 + 34, 52 + 56 + 44 + 6 + 26));
    ASSERT_TRUE(app->waitForOutput("[Login] show login alert", from, 10000)) << app->output().mid(from).toStdString();
    app->runFor(400);
    ASSERT_TRUE(app->click(card.x() + 200, card.y() + 82));
    ASSERT_TRUE(app->type(kPhone));
    logInWithPrintedCode(server, "login_e2e_voice_1_dialog.png");
    app->runFor(600);

    // "全部" opens the voice list; its login banner shows the masked phone.
    from = app->mark();
    ASSERT_TRUE(app->click(kWidth - 16 - 18, 52 + 56 + 1 + 22));
    ASSERT_TRUE(app->waitForOutput("setting.click.click_voice_all.book-0607", from, 10000))
        << app->output().mid(from).toStdString();
    app->runFor(1000);
    screenshot("login_e2e_voice_2_banner.png");
    const TextLine shown = lineAt(bannerPhone, masked);
    EXPECT_TRUE(masked(shown)) << "the banner shows no masked phone: " << describe(shown).toStdString();

    // Its logout icon, 16 from the banner's right and 45 from its top, asks first.
    const int left = (kWidth - 632) / 2;
    const int top = (kHeight - 500) / 2;
    from = app->mark();
    ASSERT_TRUE(app->click(left + 20 + 288 - 16 - 7, top + 56 + 45 + 7));
    app->runFor(500);
    screenshot("login_e2e_voice_3_confirm.png");
    ASSERT_TRUE(app->click(kWidth / 2 - 62, kHeight / 2 + 24));
    ASSERT_TRUE(app->waitForOutput("[User]will dispatch did logout event", from, 10000))
        << app->output().mid(from).toStdString();
    app->runFor(600);
    screenshot("login_e2e_voice_4_logged_out.png");
    // The banner invites to log in again.
    const TextLine invitation = lineAt(bannerPhone, [](const TextLine &line) { return !masked(line); });
    EXPECT_FALSE(masked(invitation)) << "the banner still shows the phone";
    EXPECT_FALSE(holds(app->output(), kPhone)) << "the phone number in the log";
}

TEST_F(LoginEndToEndTest, WithoutAServerTheCodeRequestFailsInPlainWordsAndTheAppGoesOn)
{
    Home home;
    ASSERT_TRUE(home.isValid());
    start(home);
    openSettings();
    openLoginAndTypePhone();
    const qsizetype asked = app->mark();
    clickCodeField();
    ASSERT_TRUE(app->waitForOutput("[Login] no answer from the server", asked, 10000))
        << app->output().mid(asked).toStdString();
    app->runFor(400);
    screenshot("login_e2e_no_server.png");
    const QImage image = windowImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(redIn(image, QRect(card.x() + 24, card.y() + 166, 312, 22)), 40) << "no message under the fields";

    // The close icon ends the dialog; the reader still answers the keyboard.
    ASSERT_TRUE(app->click(card.x() + 24, card.y() + 24));
    app->runFor(400);
    const qsizetype turned = app->mark();
    ASSERT_TRUE(app->click(200, 400));
    ASSERT_TRUE(app->keys({"Right"}));
    EXPECT_TRUE(app->waitForOutput("click_turning", turned, 10000)) << app->output().mid(turned).toStdString();
}

} // namespace
