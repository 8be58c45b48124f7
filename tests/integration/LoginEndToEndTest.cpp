#include "AppProcess.h"
#include "DevServerProcess.h"
#include "LoginSteps.h"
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

// Where the login's traces show in a window of 900 by 700.
class LoginEndToEndTest : public LoginSteps {
protected:
    // The settings panel's top row between its title and the account button: the phone's place.
    const QRect panelPhone{kWidth - 222 + 16 + 40, 52 + 14, 104, 28};
    // The voice list's login banner, right of its avatar and left of its logout icon.
    const QRect bannerPhone{(kWidth - 632) / 2 + 20 + 60, (kHeight - 500) / 2 + 56 + 36, 190, 26};

    QImage windowImage() { return app_process::grabWindow(app->visibleWindow()); }

    // The line of text the window shows at `area`, once it is what `wanted` looks for or 30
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
            30000);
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
    ASSERT_FALSE(waitForNoLoginDialog().isNull());
    screenshot("login_e2e_3_logged_in.png");
    // The top row shows the phone with its middle digits starred out.
    phone = lineAt(panelPhone, masked);
    EXPECT_TRUE(masked(phone)) << "no masked phone in the top row: " << describe(phone).toStdString();

    // "登出" asks first: "取消" keeps the user, "确认" logs out.
    for (const bool confirm : {false, true}) {
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(accountButton.x(), accountButton.y()));
        ASSERT_TRUE(app_process::waitForAlert(*app)) << "no question on the window";
        screenshot(confirm ? "login_e2e_5_confirm.png" : "login_e2e_4_confirm.png");
        ASSERT_TRUE(app->click(kWidth / 2 + (confirm ? -62 : 62), kHeight / 2 + 24));
        if (confirm) {
            ASSERT_TRUE(app->waitForOutput("[User]will dispatch did logout event", from, 10000))
                << app->output().mid(from).toStdString();
        } else {
            ASSERT_TRUE(test_support::spinUntil([&] { return !app_process::alertConfirmButton(app->visibleWindow()); }, 30000))
                << "\"取消\" left the question open";
            // A logout would follow the closed question at once; a second lets a late one show.
            app->runFor(1000);
            EXPECT_EQ(app->output().indexOf("[User]will clear all", from), -1) << "cancelling logged out";
        }
    }
    EXPECT_EQ(server.count("v1/passport/logout"), 1);
    phone = lineAt(panelPhone, blank);
    EXPECT_TRUE(blank(phone)) << "after the logout the top row shows " << describe(phone).toStdString();
    screenshot("login_e2e_6_logged_out.png");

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
    // The catalogue in the views: its voices can be chosen.
    ASSERT_TRUE(app->waitForOutput("[Voice]voice list fetched")) << app->output().toStdString();
    openSettings();

    // The panel's second voice column holds the catalogue's first cloud voice.
    const QImage before = windowImage();
    ASSERT_FALSE(before.isNull());
    qsizetype from = app->mark();
    ASSERT_TRUE(app->click(firstCloudVoice.x(), firstCloudVoice.y()));
    ASSERT_TRUE(app->waitForOutput("[Login] show login alert", from, 10000)) << app->output().mid(from).toStdString();
    ASSERT_FALSE(waitForLoginDialog(before).isNull());
    typePhone();
    logInWithPrintedCode(server, "login_e2e_voice_1_dialog.png");
    ASSERT_FALSE(waitForNoLoginDialog().isNull());

    // "全部" opens the voice list; its login banner shows the masked phone.
    from = app->mark();
    ASSERT_TRUE(app->click(kWidth - 16 - 18, 52 + 56 + 1 + 22));
    ASSERT_TRUE(app->waitForOutput("setting.click.click_voice_all.book-0607", from, 10000))
        << app->output().mid(from).toStdString();
    const TextLine shown = lineAt(bannerPhone, masked);
    EXPECT_TRUE(masked(shown)) << "the banner shows no masked phone: " << describe(shown).toStdString();
    const QRect voiceList((kWidth - 632) / 2, (kHeight - 500) / 2, 632, 500);
    ASSERT_FALSE(waitFor("the voice list at rest", {}, voiceList).isNull());
    screenshot("login_e2e_voice_2_banner.png");

    // Its logout icon, 16 from the banner's right and 45 from its top, asks first.
    const int left = (kWidth - 632) / 2;
    const int top = (kHeight - 500) / 2;
    from = app->mark();
    ASSERT_TRUE(app->click(left + 20 + 288 - 16 - 7, top + 56 + 45 + 7));
    ASSERT_TRUE(app_process::waitForAlert(*app)) << "no question on the window";
    screenshot("login_e2e_voice_3_confirm.png");
    ASSERT_TRUE(app->click(kWidth / 2 - 62, kHeight / 2 + 24));
    ASSERT_TRUE(app->waitForOutput("[User]will dispatch did logout event", from, 10000))
        << app->output().mid(from).toStdString();
    // The banner invites to log in again.
    const TextLine invitation = lineAt(bannerPhone, [](const TextLine &line) { return !masked(line); });
    EXPECT_FALSE(masked(invitation)) << "the banner still shows the phone";
    screenshot("login_e2e_voice_4_logged_out.png");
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
    // Nothing is sent without a server set; the dialog says so in its message line.
    ASSERT_TRUE(app->waitForOutput("[Request]not sent: no server is configured for v2/passport/captchaSend", asked,
                                   10000))
        << app->output().mid(asked).toStdString();
    const QRect message(card.x() + 24, card.y() + 166, 312, 22);
    const QImage image =
        waitFor("the message under the fields", [&](const QImage &shot) { return redIn(shot, message) > 40; }, message);
    ASSERT_FALSE(image.isNull()) << "no message under the fields";
    screenshot("login_e2e_no_server.png");

    // The close icon ends the dialog; the reader still answers the keyboard.
    ASSERT_TRUE(app->click(card.x() + 24, card.y() + 24));
    const QRect dialog(card, QSize(360, 310));
    ASSERT_FALSE(waitFor("the login dialog closed", app_process::changedFrom(image, dialog, 5), dialog).isNull());
    const qsizetype turned = app->mark();
    ASSERT_TRUE(app->click(200, 400));
    ASSERT_TRUE(app->keys({"Right"}));
    EXPECT_TRUE(app->waitForOutput("click_turning", turned, 10000)) << app->output().mid(turned).toStdString();
}

} // namespace
