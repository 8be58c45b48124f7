/*
 * Tests how alerts wait for, queue in and leave the page, and how menu alerts deliver choices, on
 * a WidgetViewHost with virtual time. AlertTest hands the host's state to AlertUtils before each
 * test and withdraws it after. Tests also withdraw it to stand for a page not yet ready: showAlert
 * then returns null and the titles wait in order in fAlert().waiting(). MenuAlertTest checks the
 * menu's items, a choice arriving ten virtual milliseconds after the menu closes, and a second
 * request closing an open menu.
 */
#include "WidgetViewHost.h"

#include "base/widget/AlertUtils.h"
#include "base/widget/MenuAlert.h"
#include "framework/core/VirtualTimeSource.h"

#include <QPointer>
#include <QQmlComponent>

#include <gtest/gtest.h>

namespace {

class AlertTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load());
        AlertUtils::injectContext(&host.state);
    }
    // Withdrawn so no test starts with the previous test's context.
    void TearDown() override { AlertUtils::injectContext(nullptr); }

    // The callback captures the caller's list by reference, so that list must outlive the alert.
    // Each answer appends one action, which lets tests count how often a callback ran.
    AlertOptions answeringInto(QList<AlertAction> &answers, bool dismissible = false)
    {
        AlertOptions options;
        // Markup, checked later to show as plain text.
        options.content = QStringLiteral("<b>kept as it stands</b>");
        options.barrierDismissible = dismissible;
        options.clickCallBack = [&answers](AlertAction action) { answers.append(action); };
        return options;
    }

    VirtualTimeSource time;
    WidgetViewHost host;
};

// `quorvel a/x.txt b/x.txt`: the overwrite question comes before the page can show it.
TEST_F(AlertTest, AlertsAskedForBeforeThePageIsReadyShowOnceItIsOneAfterAnotherInOrder)
{
    // Without a context the page counts as not ready, so the alerts below queue.
    AlertUtils::injectContext(nullptr);
    QList<AlertAction> first, second, third;
    EXPECT_EQ(showAlert(QStringLiteral("一"), answeringInto(first)), nullptr);
    EXPECT_EQ(showAlert(QStringLiteral("二"), answeringInto(second, true)), nullptr);
    EXPECT_TRUE(host.find("overlay")->childItems().isEmpty());
    // Titles wait in the order asked; the dismissible second one waits like the first.
    EXPECT_EQ(AlertUtils::fAlert().waiting(), QStringList({"一", "二"}));

    // The caller's own button went while its alert waited: the standard pair stands in.
    auto *ownButton = new QQmlComponent(&host.engine);
    ownButton->setData("import QtQuick\nItem { objectName: \"ownButton\"; width: 10; height: 10 }", QUrl());
    AlertOptions withOwnButton = answeringInto(third);
    withOwnButton.buttons = {ownButton};
    EXPECT_EQ(showAlert(QStringLiteral("三"), withOwnButton), nullptr);
    // Deleted while its alert still waits, before any dialog could use it.
    delete ownButton;

    // Titles of all dialogs now on the page, in the host's order.
    const auto shownTitles = [this] {
        QStringList titles;
        for (QQuickItem *dialog : host.findAll("alertDialog"))
            titles.append(host.find("alertTitle", dialog)->property("text").toString());
        return titles;
    };
    // Restoring the context shows only the first; the rest keep waiting.
    AlertUtils::injectContext(&host.state);
    EXPECT_EQ(shownTitles(), QStringList{"一"});
    EXPECT_EQ(AlertUtils::fAlert().waiting(), QStringList({"二", "三"}));
    // One asked for now waits behind them.
    QList<AlertAction> fourth;
    EXPECT_EQ(showAlert(QStringLiteral("四"), answeringInto(fourth)), nullptr);

    // Cancelling the first records its answer and brings up the next.
    host.click(host.centreOf(host.find("alertCancel", host.find("alertDialog"))));
    WidgetViewHost::flush();
    EXPECT_EQ(first, QList<AlertAction>{AlertAction::cancel});
    ASSERT_EQ(shownTitles(), QStringList{"二"});
    // Closed without an answer, it hands over to the next all the same.
    host.click({20, 20});
    WidgetViewHost::flush();
    EXPECT_TRUE(second.isEmpty());
    ASSERT_EQ(shownTitles(), QStringList{"三"});
    // The deleted component left no trace; the standard buttons stood in.
    EXPECT_EQ(host.find("ownButton"), nullptr);
    host.click(host.centreOf(host.find("alertConfirm", host.find("alertDialog"))));
    WidgetViewHost::flush();
    ASSERT_EQ(shownTitles(), QStringList{"四"});
    host.click(host.centreOf(host.find("alertConfirm", host.find("alertDialog"))));
    WidgetViewHost::flush();
    EXPECT_EQ(third, QList<AlertAction>{AlertAction::confirm});
    EXPECT_EQ(fourth, QList<AlertAction>{AlertAction::confirm});
    // Later dialogs did not call the earlier callbacks again.
    EXPECT_EQ(first.size(), 1);
    EXPECT_TRUE(second.isEmpty());
    EXPECT_TRUE(shownTitles().isEmpty());
    EXPECT_TRUE(AlertUtils::fAlert().waiting().isEmpty());

    // With none kept, an alert opens at once again.
    QPointer<QQuickItem> now = showAlert(QStringLiteral("五"));
    EXPECT_TRUE(now);
    delete now;
}

// `quorvel new/a.txt new/b.txt new/c.txt` over three stored books: three questions of one wording,
// asked together, whether the page has long been shown or becomes ready just after. They show one
// at a time in the order asked, and each answer reaches its own asker.
TEST_F(AlertTest, AlertsThatWaitTheirTurnShowOneAtATimeInOrderAndEachAnswerGoesToItsOwn)
{
    const QString title = QStringLiteral("此书籍已存在, 是否覆盖?");
    // Both runs must give the same order and answers.
    for (const bool readyBefore : {true, false}) {
        SCOPED_TRACE(readyBefore ? "page long shown" : "page ready just after");
        AlertUtils::injectContext(readyBefore ? &host.state : nullptr);
        QList<QList<AlertAction>> answers(3);
        QList<QQuickItem *> returned;
        for (QList<AlertAction> &answer : answers) {
            AlertOptions options = answeringInto(answer);
            options.waitsItsTurn = true;
            returned.append(showAlert(title, options));
        }
        // With waitsItsTurn, only the first can open at once, and only when the page is ready; the
        // others wait even on a ready page.
        EXPECT_EQ(bool(returned[0]), readyBefore);
        EXPECT_EQ(returned[1], nullptr);
        EXPECT_EQ(returned[2], nullptr);
        if (!readyBefore)
            AlertUtils::injectContext(&host.state);

        // Mixed answers, so a reply sent to the wrong asker would show.
        const QList<AlertAction> given = {AlertAction::confirm, AlertAction::cancel, AlertAction::cancel};
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QList<QQuickItem *> shown = host.findAll("alertDialog");
            ASSERT_EQ(shown.size(), 1) << "question " << i;
            // The queue shrinks 2, 1, 0 as each question is answered.
            EXPECT_EQ(AlertUtils::fAlert().waiting().size(), given.size() - 1 - i);
            const char *button = given[i] == AlertAction::confirm ? "alertConfirm" : "alertCancel";
            host.click(host.centreOf(host.find(button, shown[0])));
            WidgetViewHost::flush();
        }
        EXPECT_TRUE(host.findAll("alertDialog").isEmpty());
        for (qsizetype i = 0; i < given.size(); ++i)
            EXPECT_EQ(answers[i], QList<AlertAction>{given[i]}) << "question " << i;
    }
}

TEST_F(AlertTest, EachDialogAnswersToItsOwnCallbackAndClosesOnlyItself)
{
    QList<AlertAction> first, second;
    // Without waitsItsTurn, a second alert opens on top of the first at once.
    QPointer<QQuickItem> firstDialog = showAlert(QStringLiteral("一"), answeringInto(first));
    QPointer<QQuickItem> secondDialog = showAlert(QStringLiteral("二"), answeringInto(second));
    ASSERT_TRUE(firstDialog && secondDialog);
    // The content is shown verbatim, not rendered as markup.
    EXPECT_EQ(host.find<QQuickItem>("alertContent", firstDialog)->property("text").toString(),
              QStringLiteral("<b>kept as it stands</b>"));
    EXPECT_EQ(host.find<QQuickItem>("alertContent", firstDialog)->property("textFormat").toInt(),
              int(Qt::PlainText));

    // The first dialog, under the second, answers through its own button.
    QMetaObject::invokeMethod(host.find("alertConfirm", firstDialog), "clicked");
    WidgetViewHost::flush();
    EXPECT_EQ(first, QList<AlertAction>{AlertAction::confirm});
    EXPECT_TRUE(second.isEmpty());
    EXPECT_FALSE(firstDialog);
    ASSERT_TRUE(secondDialog);

    host.click(host.centreOf(host.find("alertCancel", secondDialog)));
    WidgetViewHost::flush();
    EXPECT_EQ(second, QList<AlertAction>{AlertAction::cancel});
    EXPECT_FALSE(secondDialog);
    EXPECT_EQ(first.size(), 1);
}

TEST_F(AlertTest, AClickOutsideClosesOnlyADismissibleAlertAndAnswersNothing)
{
    struct Case {
        bool dismissible;
        Qt::MouseButton button;
        bool staysOpen;
    };
    // The not-dismissible case and the right button both keep the alert; only a left click on a
    // dismissible one closes it.
    for (const Case &c : {Case{false, Qt::LeftButton, true}, Case{true, Qt::RightButton, true},
                          Case{true, Qt::LeftButton, false}}) {
        QList<AlertAction> answers;
        QPointer<QQuickItem> dialog = showAlert(QStringLiteral("外"), answeringInto(answers, c.dismissible));
        ASSERT_TRUE(dialog);
        // On the panel itself nothing happens either way.
        host.click(host.centreOf(host.find("alertTitle", dialog)));
        // The second argument chooses the button.
        host.click({20, 20}, c.button);
        WidgetViewHost::flush();
        EXPECT_EQ(bool(dialog), c.staysOpen) << c.dismissible << " " << c.button;
        EXPECT_TRUE(answers.isEmpty());
        // When the dialog has closed, the QPointer is null and the delete does nothing.
        delete dialog;
    }
}

class MenuAlertTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.load("Item { objectName: \"owner\" }")); }
    void TearDown() override
    {
        // A request while the menu is open only closes it, so this leaves none open for the next
        // test.
        if (MenuAlert::instance().isDialogShowing())
            showMenuAlert(owner(), {}, {}, {});
    }
    QQuickItem *owner() { return host.find("owner"); }

    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(MenuAlertTest, AChosenItemArrivesTenMillisecondsAfterTheMenuHasGone)
{
    QList<int> chosen;
    bool closed = false;
    MenuAlertOptions options;
    options.onClosed = [&] { closed = true; };
    showMenuAlert(owner(), {"复制", "删除", "重命名"}, {100, 100}, [&](int i) { chosen.append(i); },
                  options);
    QPointer<QQuickItem> menu = MenuAlert::instance().openMenu();
    ASSERT_TRUE(menu);
    // Three items give three dividers.
    EXPECT_EQ(host.findAll("menuDivider", menu).size(), 3);

    host.click(host.centreOf(host.find("menuItem1", menu)));
    WidgetViewHost::flush();
    EXPECT_FALSE(menu);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(MenuAlert::instance().isDialogShowing());
    EXPECT_TRUE(chosen.isEmpty());
    // At 9 ms the choice is still held back; the tenth millisecond delivers it.
    time.advance(9);
    EXPECT_TRUE(chosen.isEmpty());
    time.advance(1);
    EXPECT_EQ(chosen, QList<int>{1});
}

TEST_F(MenuAlertTest, ARequestWhileOpenOnlyClosesAndTheNextOpensAgain)
{
    showMenuAlert(owner(), {"一"}, {10, 10}, {});
    QPointer<QQuickItem> first = MenuAlert::instance().openMenu();
    // The second request closes the open menu and opens nothing.
    showMenuAlert(owner(), {"二"}, {10, 10}, {});
    WidgetViewHost::flush();
    EXPECT_FALSE(first);
    EXPECT_EQ(MenuAlert::instance().openMenu(), nullptr);
    EXPECT_FALSE(MenuAlert::instance().isDialogShowing());

    // With none open, the next request opens again.
    showMenuAlert(owner(), {"三"}, {10, 10}, {});
    EXPECT_NE(MenuAlert::instance().openMenu(), nullptr);
}

TEST_F(MenuAlertTest, AChoiceNeverReachesAnOwnerThatHasGone)
{
    // The same click with the owner kept is the control: the choice does arrive then.
    struct Case {
        bool ownerGone;
        QList<int> expected;
    };
    for (const Case &c : {Case{false, {0}}, Case{true, {}}}) {
        QList<int> chosen;
        // A fresh owner for each case, parented to the host's root.
        auto *owner = new QQuickItem(host.root.get());
        showMenuAlert(owner, {"一", "二"}, {10, 10}, [&](int i) { chosen.append(i); });
        QQuickItem *menu = MenuAlert::instance().openMenu();
        ASSERT_NE(menu, nullptr);
        host.click(host.centreOf(host.find("menuItem0", menu)));
        // Deleted after the click but before the 10 ms delay runs out.
        if (c.ownerGone)
            delete owner;
        // 20 ms is well past the delay, so a delivery would have happened by now.
        time.advance(20);
        EXPECT_EQ(chosen, c.expected) << "owner gone: " << c.ownerGone;
        if (!c.ownerGone)
            delete owner;
    }
}

} // namespace
