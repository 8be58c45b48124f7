#include "BackendFixture.h"
#include "FeedbackFailures.h"
#include "fakes/FakeWindowManager.h"
#include "Screenshots.h"
#include "WidgetViewHost.h"

#include "base/track/EventTrackService.h"
#include "base/utils/UrlOpener.h"
#include "base/widget/SimpleTextFieldState.h"
#include "base/widget/ToastUtils.h"
#include "business/feedback/FeedbackService.h"
#include "business/feedback/FeedbackViewModel.h"
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"
#include "framework/core/PageManager.h"
#include "framework/core/GlobalContext.h"
#include "log_plugin/LogPlugin.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using backend::BackendTest;

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// A software centre of the test's own: the desktop's handler of "appstream" links, which writes
// the link it is started with into a file.
class StoreHandler {
public:
    StoreHandler()
    {
        const QString applications =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString script = applications + "/quorvel-test-store.sh";
        output = applications + "/opened.txt";
        QFile::remove(output);
        valid = QDir().mkpath(applications) && QDir().mkpath(config)
            && writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + output.toUtf8() + ".part\" && mv \""
                                     + output.toUtf8() + ".part\" \"" + output.toUtf8() + "\"\n",
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && writeFile(applications + "/quorvel-test-store.desktop",
                         "[Desktop Entry]\nType=Application\nName=Test store\nNoDisplay=true\nExec=" + script.toUtf8()
                             + " %u\nMimeType=x-scheme-handler/appstream;\n")
            // Ours, whatever the machine has installed for these links.
            && writeFile(config + "/mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/appstream=quorvel-test-store.desktop\n");
    }
    // The link the handler was started with, once it has written it.
    QString opened(int timeoutMs = 10000) const
    {
        test_support::spinUntil([this] { return QFile::exists(output); }, timeoutMs);
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool valid = false;
    QString output;
};

// Made before the first lookup of a handler, so the desktop's application list holds it.
StoreHandler &storeHandler()
{
    static StoreHandler handler;
    return handler;
}

QList<EventTracker::Params> tracked(const QString &ea)
{
    QList<EventTracker::Params> found;
    for (const DotModel &dot : EventTrackService::instance().dotList) {
        if (dot.ea == ea)
            found.append(dot.params.value_or(EventTracker::Params{}));
    }
    return found;
}

// The feedback dialog and the guide on a page of the test's own, against the real devserver, on
// virtual time.
class FeedbackViewTest : public BackendTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(storeHandler().valid);
        QFile::remove(storeHandler().output);
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        ASSERT_TRUE(host.load());
        GlobalContext::publish(&host.state);
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&host.state);
        RequestAuthUtil::instance().packageName = QStringLiteral("quorvel");
        ASSERT_TRUE(QDir().mkpath(documents.path() + "/log"));
        ASSERT_TRUE(writeFile(documents.path() + "/log/today.xlog", "a log line\n"));
        LogPlugin::setDocumentsDirectory(documents.path());
    }
    void TearDown() override
    {
        FeedbackService::reset();
        WidgetViewHost::flush();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        GlobalContext::publish(nullptr);
        LogPlugin::setDocumentsDirectory({});
        BackendTest::TearDown();
    }

    QQuickItem *dialog() { return host.find("feedbackDialog"); }
    QQuickItem *guide() { return host.find("feedbackGuideDialog"); }
    QQuickItem *item(const char *name, QQuickItem *under)
    {
        QQuickItem *found = host.find(name, under);
        EXPECT_TRUE(found) << name;
        return found;
    }
    void clickOn(const char *name, QQuickItem *under)
    {
        if (QQuickItem *target = item(name, under))
            host.click(host.centreOf(target));
        WidgetViewHost::flush();
    }

    // Opens the dialog as the settings entry does, with its fields ready for typing.
    QPointer<QQuickItem> openFeedback()
    {
        FeedbackService::instance().feedback();
        time.advance(FeedbackService::kShowDelayMs - 1);
        EXPECT_FALSE(dialog());
        time.advance(1);
        QPointer<QQuickItem> opened = dialog();
        EXPECT_TRUE(opened);
        time.advance(SimpleTextFieldState::kInitialTextDelayMs);
        return opened;
    }
    void chooseIssue(int index)
    {
        for (QQuickItem *choice : host.findAll("feedbackIssue", dialog())) {
            if (choice->property("issueIndex").toInt() == index)
                host.click(host.centreOf(choice));
        }
    }
    QQuickItem *editor(const char *field) { return host.find("textEdit", item(field, dialog())); }
    QString fieldText(const char *field) { return editor(field)->property("text").toString(); }
    // Typed key by key into the field, as a user does.
    void type(const char *field, const QString &text)
    {
        QQuickItem *edit = editor(field);
        ASSERT_TRUE(edit);
        host.click(host.centreOf(edit));
        ASSERT_TRUE(edit->hasActiveFocus()) << field;
        host.typeKeys(text);
    }
    void erase(const char *field)
    {
        QQuickItem *edit = editor(field);
        host.click(host.centreOf(edit));
        while (edit->property("length").toInt() > 0) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QGuiApplication::sendEvent(&host.window, &down);
        }
    }
    QColor submitColour() { return item("feedbackSubmit", dialog())->property("color").value<QColor>(); }
    // The answered requests of `path` once there are `count` of them.
    std::vector<devserver::Recorded> answered(const QString &path, size_t count, bool silent = false)
    {
        if (silent) {
            EXPECT_TRUE(test_support::spinUntil([&] { return server.requests(path).size() == count; }));
            time.advance(Request::kTimeoutMs);
        }
        EXPECT_TRUE(test_support::spinUntil([&] {
            const auto sent = server.requests(path);
            return sent.size() == count
                && std::all_of(sent.begin(), sent.end(), [](const auto &r) { return r.answered() || r.silenced(); });
        }));
        // The reply reaches the dialog on the next turns.
        test_support::spinUntil([] { return false; }, 50);
        WidgetViewHost::flush();
        return server.requests(path);
    }

    VirtualTimeSource time;
    WidgetViewHost host;
    QTemporaryDir documents;
};

// The box stays in the middle of a window that holds it. In a window lower than the box (a small
// or scaled screen) it starts at the top and the wheel, over the box or beside it, brings its
// buttons into the window, where they work.
TEST_F(FeedbackViewTest, InAWindowLowerThanTheBoxTheWheelBringsItsButtonsIntoReach)
{
    const auto wheel = [this](QPointF at, int notches) {
        QWheelEvent event(at, host.window.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&host.window, &event);
        WidgetViewHost::flush();
    };
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(item->boundingRect()); };

    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    QQuickItem *box = item("feedbackContent", opened);
    EXPECT_EQ(sceneRect(box), QRectF(140, 85, 520, 430));
    wheel(QPointF(400, 300), 3);
    EXPECT_EQ(sceneRect(box), QRectF(140, 85, 520, 430)) << "a box the window holds never moves";
    clickOn("feedbackCancel", opened);
    EXPECT_FALSE(opened);

    host.window.resize(682, 400);
    host.root->setSize(QSizeF(682, 400));
    opened = openFeedback();
    ASSERT_TRUE(opened);
    box = item("feedbackContent", opened);
    QQuickItem *cancel = item("feedbackCancel", opened);
    const QRectF window(0, 0, 682, 400);
    EXPECT_EQ(sceneRect(box), QRectF(81, 0, 520, 430));
    EXPECT_TRUE(window.contains(sceneRect(item("feedbackClose", opened))));
    EXPECT_FALSE(window.contains(sceneRect(cancel)));
    screenshots::save(host.window, QStringLiteral("feedback_dialog_small_top.png"));

    // Beside the box, then over its text field.
    wheel(QPointF(30, 200), 1);
    EXPECT_LT(sceneRect(box).top(), 0);
    wheel(host.centreOf(editor("feedbackSuggest")), 3);
    EXPECT_EQ(sceneRect(box), QRectF(81, -30, 520, 430));
    EXPECT_TRUE(window.contains(sceneRect(cancel)));
    screenshots::save(host.window, QStringLiteral("feedback_dialog_small_bottom.png"));
    clickOn("feedbackCancel", opened);
    EXPECT_FALSE(opened);
}

TEST_F(FeedbackViewTest, AChosenIssueAndTypedSuggestionAreSentWithTheLogsAndTheDialogCloses)
{
    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    EXPECT_EQ(item("feedbackTitle", opened)->property("text").toString(), QStringLiteral("意见反馈"));
    QQuickItem *box = item("feedbackContent", opened);
    EXPECT_EQ(box->width(), 520);
    EXPECT_EQ(box->height(), 430);
    host.expectImagesLoaded(opened, {"feedback_close.png"});
    // Left column 0, 2, 4; right column 1, 3.
    QMap<int, QPointF> at;
    for (QQuickItem *choice : host.findAll("feedbackIssue", opened))
        at.insert(choice->property("issueIndex").toInt(), host.centreOf(choice));
    ASSERT_EQ(at.size(), 5);
    EXPECT_TRUE(at[0].x() == at[2].x() && at[2].x() == at[4].x() && at[1].x() == at[3].x());
    EXPECT_GT(at[1].x(), at[0].x());
    EXPECT_TRUE(at[0].y() == at[1].y() && at[2].y() == at[3].y() && at[4].y() > at[2].y() && at[2].y() > at[0].y());

    // Grey and deaf before a choice.
    EXPECT_EQ(submitColour(), QColor(0xFFF6F6F6));
    screenshots::save(host.window, QStringLiteral("feedback_dialog_empty.png"));
    clickOn("feedbackSubmit", opened);
    test_support::spinUntil([] { return false; }, 100);
    EXPECT_EQ(server.count("v3/feedback/add"), 0);
    EXPECT_EQ(server.count("api/log"), 0);

    chooseIssue(1);
    EXPECT_EQ(submitColour(), QColor(0xFF208EFF));
    type("feedbackSuggest", QStringLiteral("abc"));
    EXPECT_EQ(item("counter", item("feedbackSuggest", opened))->property("text").toString(), "3/250");
    screenshots::save(host.window, QStringLiteral("feedback_dialog_filled.png"));
    const qint64 clickMs = time.nowMs();
    clickOn("feedbackSubmit", opened);

    const auto reports = answered("v3/feedback/add", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error(), 0);
    EXPECT_EQ(reports[0].field("type"), "999");
    EXPECT_EQ(reports[0].field("content"), QStringLiteral("[听书没有声音]abc"));
    EXPECT_FALSE(reports[0].fields().contains("contact"));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(FeedbackService::instance().isFeedbackOpen());
    EXPECT_TRUE(ToastUtils::fToast().message().isEmpty());

    const auto uploads = answered("api/log", 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].error(), 0);
    EXPECT_EQ(uploads[0].field("uuid"), QString::number(clickMs) + "000");
    EXPECT_EQ(uploads[0].field("deviceId"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(uploads[0].field("fileMd5"),
              uploads[0].json.value("files").toArray().at(0).toObject().value("md5").toString());

    // A new dialog starts empty; a contact typed and emptied again is sent as the empty text.
    opened = openFeedback();
    ASSERT_TRUE(opened);
    EXPECT_EQ(fieldText("feedbackSuggest"), "");
    EXPECT_EQ(submitColour(), QColor(0xFFF6F6F6));
    chooseIssue(0);
    type("feedbackContact", QStringLiteral("QQ"));
    erase("feedbackContact");
    clickOn("feedbackSubmit", opened);
    const auto second = answered("v3/feedback/add", 2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].field("content"), QStringLiteral("[用户体验不合理]"));
    ASSERT_TRUE(second[1].fields().contains("contact"));
    EXPECT_EQ(second[1].field("contact"), "");
    EXPECT_FALSE(opened);
}

TEST_F(FeedbackViewTest, AFailedReportShowsItsToastAndTheDialogKeepsTheInputForAnotherTry)
{
    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    chooseIssue(3);
    type("feedbackSuggest", QStringLiteral("看不到字"));
    type("feedbackContact", QStringLiteral("a@b.c"));
    size_t tries = 0;
    for (const feedback_failures::Case &c : feedback_failures::cases()) {
        SCOPED_TRACE(c.name);
        ToastUtils::fToast().clear();
        ASSERT_TRUE(server.script("v3/feedback/add", c.script));
        clickOn("feedbackSubmit", opened);
        const auto sent = answered("v3/feedback/add", ++tries, c.silent);
        ASSERT_EQ(sent.size(), tries);
        ASSERT_TRUE(test_support::spinUntil([] { return !ToastUtils::fToast().message().isEmpty(); }));
        feedback_failures::expectToast(c, ToastUtils::fToast().message());
        ASSERT_TRUE(opened);
        EXPECT_EQ(fieldText("feedbackSuggest"), QStringLiteral("看不到字"));
        EXPECT_EQ(fieldText("feedbackContact"), QStringLiteral("a@b.c"));
        EXPECT_EQ(submitColour(), QColor(0xFF208EFF));
        if (tries == 1)
            screenshots::save(host.window, QStringLiteral("feedback_dialog_failed.png"));
    }
    // Each click sent its logs too, whatever became of the report.
    EXPECT_EQ(answered("api/log", tries).size(), tries);

    clickOn("feedbackSubmit", opened);
    const auto sent = answered("v3/feedback/add", tries + 1);
    ASSERT_EQ(sent.size(), tries + 1);
    EXPECT_EQ(sent.back().error(), 0);
    EXPECT_EQ(sent.back().field("content"), QStringLiteral("[文本展示异常]看不到字"));
    EXPECT_EQ(sent.back().field("contact"), QStringLiteral("a@b.c"));
    EXPECT_FALSE(opened);
}

TEST_F(FeedbackViewTest, TheFieldsRefuseTheCharacterPastTheirLimitAndCancelAndCloseSendNothing)
{
    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    type("feedbackSuggest", QString(250, QChar(0x5B57)));
    type("feedbackSuggest", QStringLiteral("多"));
    EXPECT_EQ(fieldText("feedbackSuggest"), QString(250, QChar(0x5B57)));
    EXPECT_EQ(item("counter", item("feedbackSuggest", opened))->property("text").toString(), "250/250");
    type("feedbackContact", QStringLiteral("123456789012345678901234"));
    type("feedbackContact", QStringLiteral("5"));
    EXPECT_EQ(fieldText("feedbackContact"), QStringLiteral("123456789012345678901234"));
    EXPECT_EQ(item("feedbackContactCounter", opened)->property("text").toString(), "24/24");
    screenshots::save(host.window, QStringLiteral("feedback_dialog_full.png"));

    clickOn("feedbackCancel", opened);
    EXPECT_FALSE(opened);
    opened = openFeedback();
    ASSERT_TRUE(opened);
    chooseIssue(4);
    clickOn("feedbackClose", opened);
    EXPECT_FALSE(opened);
    // A click beside the dialog leaves it open.
    opened = openFeedback();
    host.click({4, 4});
    WidgetViewHost::flush();
    EXPECT_TRUE(opened);
    test_support::spinUntil([] { return false; }, 100);
    EXPECT_EQ(server.count("v3/feedback/add"), 0);
    EXPECT_EQ(server.count("api/log"), 0);
}

// The counters count as the limits do, in user-perceived characters: an emoji is one, and the
// report carries what they showed.
TEST_F(FeedbackViewTest, TheCountersCountAsTheLimitsDoAndTheReportCarriesWhatTheyShowed)
{
    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    chooseIssue(4);
    const QString emoji = QStringLiteral("👍");
    const QString suggestion = QString(249, QLatin1Char('a')) + emoji;
    const QString contact = QStringLiteral("12345678901234567890123") + emoji;
    type("feedbackSuggest", suggestion + QStringLiteral("b"));
    type("feedbackContact", contact + QStringLiteral("5"));
    EXPECT_EQ(fieldText("feedbackSuggest"), suggestion);
    EXPECT_EQ(fieldText("feedbackContact"), contact);
    EXPECT_EQ(item("counter", item("feedbackSuggest", opened))->property("text").toString(), "250/250");
    EXPECT_EQ(item("feedbackContactCounter", opened)->property("text").toString(), "24/24");
    screenshots::save(host.window, QStringLiteral("feedback_dialog_emoji_full.png"));

    clickOn("feedbackSubmit", opened);
    const auto reports = answered("v3/feedback/add", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].field("content"), QStringLiteral("[其他问题]") + suggestion);
    EXPECT_EQ(reports[0].field("contact"), contact);
}

// Fourteen lines scroll inside the eight the suggestion box shows: the line typed last is in
// sight, and the contact field, its counter, the note and the buttons stay where they were.
TEST_F(FeedbackViewTest, ALongSuggestionScrollsInsideItsBoxAndTheFormKeepsItsPlaces)
{
    QPointer<QQuickItem> opened = openFeedback();
    ASSERT_TRUE(opened);
    const QList<const char *> below = {"feedbackContact", "feedbackContactCounter", "feedbackContactNote",
                                       "feedbackCancel", "feedbackSubmit"};
    const auto places = [&] {
        QList<QRectF> rects;
        for (const char *name : below) {
            QQuickItem *found = item(name, opened);
            rects.append(found ? found->mapRectToScene(found->boundingRect()) : QRectF());
        }
        return rects;
    };
    const QList<QRectF> before = places();
    QString lines;
    for (int line = 1; line <= 14; ++line)
        lines += QStringLiteral("第%1行").arg(line) + (line < 14 ? QStringLiteral("\n") : QString());
    type("feedbackSuggest", lines);
    EXPECT_EQ(fieldText("feedbackSuggest"), lines);
    WidgetViewHost::flush();
    EXPECT_TRUE(host.caretShown(item("feedbackSuggest", opened)));
    EXPECT_EQ(places(), before);
    // Nothing lies over anything else, and all of it inside the box.
    const QRectF box = item("feedbackContent", opened)->mapRectToScene(item("feedbackContent", opened)->boundingRect());
    const QList<QRectF> now = places();
    for (qsizetype i = 0; i < now.size(); ++i) {
        EXPECT_TRUE(box.contains(now[i])) << below[i];
        for (qsizetype j = i + 1; j < now.size(); ++j)
            EXPECT_FALSE(now[i].intersects(now[j])) << below[i] << " and " << below[j];
    }
    screenshots::save(host.window, QStringLiteral("feedback_dialog_fourteen_lines.png"));
}

TEST_F(FeedbackViewTest, TheGuidesButtonsCloseItDoTheirActionAndAreTracked)
{
    int scored = 0;
    FeedbackService::instance().scoreCallback = [&scored] { ++scored; };
    FeedbackService::instance().setAppId(QStringLiteral("app.quorvel.Quorvel"));
    const auto openGuide = [this] {
        FeedbackService::instance().showGuideAlert();
        time.advance(FeedbackService::kShowDelayMs - 1);
        EXPECT_FALSE(guide());
        time.advance(1);
        return QPointer<QQuickItem>(guide());
    };

    QPointer<QQuickItem> opened = openGuide();
    ASSERT_TRUE(opened);
    EXPECT_EQ(tracked("expose_comment").size(), 1);
    host.expectImagesLoaded(opened, {"feedback_close.png"});
    screenshots::save(host.window, QStringLiteral("feedback_guide.png"));
    clickOn("feedbackGuideRate", opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(storeHandler().opened(), QStringLiteral("appstream://app.quorvel.Quorvel"));
    EXPECT_TRUE(ToastUtils::fToast().message().isEmpty());

    opened = openGuide();
    clickOn("feedbackGuideComplain", opened);
    EXPECT_FALSE(opened);
    time.advance(FeedbackService::kShowDelayMs);
    EXPECT_TRUE(dialog());
    FeedbackService::instance().closeAlert();
    WidgetViewHost::flush();
    EXPECT_FALSE(dialog());

    opened = openGuide();
    clickOn("feedbackGuideDecline", opened);
    EXPECT_FALSE(opened);
    opened = openGuide();
    clickOn("feedbackGuideClose", opened);
    EXPECT_FALSE(opened);
    time.advance(FeedbackService::kShowDelayMs);
    EXPECT_FALSE(dialog());

    EXPECT_EQ(tracked("expose_comment").size(), 4);
    EXPECT_EQ(tracked("choose_comment"),
              (QList<EventTracker::Params>{{{"ev", "1"}}, {{"ev", "2"}}, {{"ev", "3"}}}));
    EXPECT_EQ(scored, 1);
}

TEST_F(FeedbackViewTest, RatingWithoutAStoreIdentifierOrHandlerSaysSoAndNothingOpensWithoutAPage)
{
    int scored = 0;
    FeedbackService::instance().scoreCallback = [&scored] { ++scored; };
    FeedbackService::instance().score();
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("无法打开应用商店的评价页面"));
    EXPECT_FALSE(UrlOpener::open(QStringLiteral("quorvel-no-such-scheme://x")));

    GlobalContext::publish(nullptr);
    FeedbackService::instance().feedback();
    FeedbackService::instance().showGuideAlert();
    time.advance(FeedbackService::kShowDelayMs);
    EXPECT_FALSE(FeedbackService::instance().isFeedbackOpen());
    EXPECT_FALSE(FeedbackService::instance().isGuideOpen());
    EXPECT_TRUE(tracked("expose_comment").isEmpty());
}

// The rating bookkeeping's prompt is the guide the user sees; rating there ends the prompting.
TEST_F(FeedbackViewTest, TheRatingPromptOpensTheGuideAndRatingThereEndsIt)
{
    FeedbackService::instance().setAppId(QStringLiteral("app.quorvel.Quorvel"));
    Preferences::instance().setInt(PraiseGuideViewModel::kTotalFocusTimeKey, PraiseGuideViewModel::_kMaxFocusTime + 1);
    FakeWindowManager window;
    PageManager pages{window};
    auto prompt = std::make_unique<PraiseGuideViewModel>();
    time.advance(PraiseGuideViewModel::kCheckDelayMs);
    EXPECT_FALSE(guide());
    time.advance(FeedbackService::kShowDelayMs);
    QPointer<QQuickItem> opened = guide();
    ASSERT_TRUE(opened);
    clickOn("feedbackGuideRate", opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(storeHandler().opened(), QStringLiteral("appstream://app.quorvel.Quorvel"));
    EXPECT_EQ(Preferences::instance().getBool(PraiseGuideViewModel::kShouldShowAlert), false);
    prompt->dispose();
}

} // namespace
