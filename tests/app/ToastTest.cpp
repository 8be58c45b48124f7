#include "fakes/FakeWindowManager.h"

#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/float/HomeFloatPageState.h"
#include "business/home/float/viewModel/FloatViewModel.h"
#include "framework/core/BasePageState.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantHash>

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(ToastTextTest, AnErrorMapShowsItsMessageAndCodeAndAnythingElseAnUnknownError)
{
    struct Case {
        QVariant error;
        QString shown;
    };
    const QList<Case> cases = {
        {QVariantMap{{"code", 404}, {"message", "Not Found"}}, "Not Found(404)"},
        {QVariantMap{{"code", -1}, {"message", "Connection refused"}}, "Connection refused(-1)"},
        {QVariantMap{{"message", "只有消息"}}, "只有消息(null)"},
        {QVariantMap{{"code", "E1"}}, "null(E1)"},
        {QVariantMap{{"code", QVariant()}, {"message", "空"}}, "空(null)"},
        {QVariantHash{{"code", 7}, {"message", "散列"}}, "散列(7)"},
        {QStringLiteral("a text"), "未知错误"},
        {42, "未知错误"},
        {QVariant(), "未知错误"},
        {QVariantList{1, 2}, "未知错误"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToastUtils::errorText(c.error), c.shown) << c.error.typeName();
}

class ToastTest : public testing::Test {
protected:
    void SetUp() override
    {
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&context);
    }
    void TearDown() override
    {
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
    }

    // What is on screen: the message, with "~" while it fades; "" when nothing is.
    QString screen() const
    {
        const ToastQueue &queue = ToastUtils::fToast();
        if (!queue.showing())
            return {};
        return queue.message() + (queue.fading() ? QStringLiteral("~") : QString());
    }

    VirtualTimeSource time;
    BasePageState context;
};

TEST_F(ToastTest, QueuedToastsShowOneAfterAnotherEachForItsOwnTimeThenFade)
{
    showToast(QStringLiteral("一"));
    ToastOptions brief;
    brief.duration = 1000;
    brief.fadeDuration = 100;
    showToast(QStringLiteral("二"), brief);
    EXPECT_EQ(screen(), QStringLiteral("一"));
    EXPECT_EQ(ToastUtils::fToast().waiting(), QStringList{QStringLiteral("二")});

    time.advance(2500);
    EXPECT_EQ(screen(), QStringLiteral("一~"));
    time.advance(350);
    EXPECT_EQ(screen(), QStringLiteral("二"));
    time.advance(1000);
    EXPECT_EQ(screen(), QStringLiteral("二~"));
    time.advance(100);
    EXPECT_EQ(screen(), QString());
}

TEST_F(ToastTest, ClearingTheQueueShowsOnlyTheNewToast)
{
    for (const char *text : {"一", "二", "三"})
        showToast(QString::fromUtf8(text));
    ToastOptions clearing;
    clearing.clearToastQueue = true;
    showToast(QStringLiteral("新"), clearing);
    EXPECT_EQ(screen(), QStringLiteral("新"));
    EXPECT_TRUE(ToastUtils::fToast().waiting().isEmpty());
}

TEST_F(ToastTest, RepeatsWithinTheDebounceMakeOneToastAfterTheLast)
{
    for (int i = 0; i < 3; ++i) {
        debounceToast(QStringLiteral("已复制"));
        time.advance(100);
    }
    EXPECT_EQ(screen(), QString());
    time.advance(199);
    EXPECT_EQ(screen(), QString());
    time.advance(1);
    EXPECT_EQ(screen(), QStringLiteral("已复制"));
    EXPECT_TRUE(ToastUtils::fToast().waiting().isEmpty());

    // Through showToast the same three calls make three toasts.
    ToastUtils::fToast().clear();
    for (int i = 0; i < 3; ++i)
        showToast(QStringLiteral("已复制"));
    EXPECT_EQ(ToastUtils::fToast().waiting().size(), 2);
}

TEST_F(ToastTest, AToastsDebounceNeverReplacesAnotherUsersTagOfTheSameText)
{
    bool otherRan = false;
    DebounceUtil::debounce(QStringLiteral("保存"), 300, [&] { otherRan = true; });
    debounceToast(QStringLiteral("保存"));
    time.advance(300);
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(screen(), QStringLiteral("保存"));
}

// A book given on the command line is imported before the page can draw: its errors wait.
TEST_F(ToastTest, AToastBeforeTheContextExistsShowsOnceThereIsOne)
{
    ToastUtils::injectContext(nullptr);
    showToast(QStringLiteral("仅支持小于100MB文件"));
    showErrorToast(QVariantMap{{"message", "x"}, {"code", 1}});
    time.advance(10000);
    EXPECT_EQ(screen(), QString());
    EXPECT_EQ(ToastUtils::fToast().waiting(), QStringList({"仅支持小于100MB文件", "x(1)"}));

    ToastUtils::injectContext(&context);
    EXPECT_EQ(screen(), QStringLiteral("仅支持小于100MB文件"));
    EXPECT_EQ(ToastUtils::fToast().waiting(), QStringList{"x(1)"});
    time.advance(2500 + 350);
    EXPECT_EQ(screen(), QStringLiteral("x(1)"));
}

// The mini window's page is a context of its own while it is shown: what is said then shows over
// it at once, as its page state takes the toasts once its view has made the layer they show on.
// When a page leaves, the toast on screen (seen there) goes with it and the waiting ones show over
// the next page; a page that leaves after another took over changes nothing.
TEST_F(ToastTest, AToastForAShownPageShowsOverItAndTheOneSeenGoesWithThePage)
{
    WidgetLoader::setBaseUrl(QUrl::fromLocalFile(
        QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../reader_app/base/widget/"))));
    QQmlEngine engine;
    QQmlComponent layer(&engine);
    layer.setData("import QtQuick\nItem { width: 220; height: 48 }", QUrl());
    const auto makeLayer = [&layer] { return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(layer.create())); };
    // The text of the toast drawn on `page`'s layer; empty when none shows there.
    const auto shownOver = [](const BasePageState &page) {
        const QQuickItem *view = page.overlayLayer() ? page.overlayLayer()->findChild<QQuickItem *>("toastView") : nullptr;
        const QQuickItem *box = view ? view->findChild<QQuickItem *>("toastBox") : nullptr;
        const QQuickItem *text = box ? box->findChild<QQuickItem *>("toastText") : nullptr;
        return text && box->isVisible() ? text->property("text").toString() : QString();
    };
    const std::unique_ptr<QQuickItem> mainLayer = makeLayer();
    const std::unique_ptr<QQuickItem> miniLayer = makeLayer();
    const std::unique_ptr<QQuickItem> nextMiniLayer = makeLayer();
    ASSERT_TRUE(mainLayer && miniLayer && nextMiniLayer) << layer.errorString().toStdString();
    context.setOverlayLayer(mainLayer.get());
    ToastUtils::injectContext(&context);

    FakeWindowManager window;
    auto mini = std::make_unique<HomeFloatPageState>(&window);
    mini->setOverlayLayer(miniLayer.get());
    // The main page leaves after the mini window's took over.
    ToastUtils::releaseContext(&context);

    showToast(QStringLiteral("书籍《甲书》的文件无法读取, 无法朗读"));
    EXPECT_EQ(shownOver(*mini), QStringLiteral("书籍《甲书》的文件无法读取, 无法朗读"));
    EXPECT_EQ(shownOver(context), QString());
    showToast(QStringLiteral("书籍加载中, 请稍候"));
    time.advance(1000);

    // Back to the main window: its page takes over 300 ms after it is set up.
    mini->dispose();
    EXPECT_EQ(screen(), QString());
    EXPECT_EQ(ToastUtils::fToast().waiting(), QStringList{"书籍加载中, 请稍候"});
    showToast(QStringLiteral("已复制"));
    time.advance(300);
    EXPECT_EQ(screen(), QString());
    ToastUtils::injectContext(&context);
    EXPECT_EQ(shownOver(context), QStringLiteral("书籍加载中, 请稍候"));
    EXPECT_EQ(ToastUtils::fToast().waiting(), QStringList{"已复制"});

    // To the mini window again while a toast is on screen over the main window.
    mini = std::make_unique<HomeFloatPageState>(&window);
    mini->setOverlayLayer(nextMiniLayer.get());
    EXPECT_EQ(shownOver(*mini), QStringLiteral("已复制"));
    EXPECT_EQ(shownOver(context), QString());
    time.advance(2500 + 350);
    EXPECT_EQ(screen(), QString());
    mini->dispose();
}

} // namespace
