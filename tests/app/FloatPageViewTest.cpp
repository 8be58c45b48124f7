#include "ReaderFixtures.h"
#include "Screenshots.h"
#include "ShownToasts.h"
#include "SpeechEngineHarness.h"
#include "fakes/FakeWindowManager.h"

#include "base/network/RequestAuthUtil.h"
#include "base/track/EventTrackService.h"
#include "base/user/UserInfoService.h"
#include "base/widget/WidgetLoader.h"
#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetQmlTypes.h"
#include "business/home/float/HomeFloatPage.h"
#include "business/home/float/HomeFloatPageState.h"
#include "business/home/float/viewModel/FloatViewModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePage.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace speech_harness;
using Menu = FloatViewModel::MenuAction;

QString sourceRoot()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

// The mini window page in a real view offscreen, over the speech controller with two system
// voices ("Quorvel" and "听听"), a window that exists only as state, and virtual time.
class FloatPageViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        UserInfoService::resetForTests();
        VoiceService::resetForTests();
        EventTrackService::resetForTests();
        RequestAuthUtil::instance().apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
        world.tts.answerWith([](const host::MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(host::ValueList{
                    ValueMap{{"identifier", "cmn"}, {"language", "cmn"}},
                    ValueMap{{"identifier", "cmn-Latn-pinyin"}, {"language", "cmn"}}});
            return host::MethodResponse::success(ValueMap{});
        });
        ThemeQmlTypes::registerTypes();
        WidgetQmlTypes::registerTypes();
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        AppProviders::declare<SpeechViewModel>([this] { return new SpeechViewModel(world.engine.get()); });
        AppProviders::declare<SettingsVoiceViewModel>([] { return new SettingsVoiceViewModel(); });
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/base/widget/")));
        VoiceListService::setShowHandler([this](const std::optional<QString> &book) { voiceLists << book.value_or("-"); });

        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new BasePage(); });
        routes.add(QStringLiteral("/home/float"), [] { return new HomeFloatPage(); });
        auto prepared = pages.prepare(routes);
        pages.pageContainer()->state()->setQmlBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/")));
        view.resize(220, 48);
        view.show();
        ASSERT_TRUE(pages.pageContainer()->mount(engine, &view));
        world.time.advance(30);
        PageManager::switchPage(QStringLiteral("/home/float"));
        world.time.advance(PageContainerState::kInvisibleMs);
        speech = AppProviders::lookup<SpeechViewModel>();
        ASSERT_TRUE(test_support::spinUntil([&] { return speech->speakers().size() == 2 && speech->speaker(); }));
        settle();
        auto *state = qobject_cast<HomeFloatPageState *>(pages.pageContainer()->state()->pageState());
        ASSERT_NE(state, nullptr);
        floatVM = state->floatViewModel();
        ASSERT_NE(floatVM, nullptr);
    }
    void TearDown() override
    {
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        VoiceListService::setShowHandler({});
        GlobalContext::publish(nullptr);
        AppProviders::reset();
        VoiceService::resetForTests();
        UserInfoService::resetForTests();
        EventTrackService::resetForTests();
    }

    // Lets the view follow the window's size, as the real window does.
    void settle(qint64 ms = 0)
    {
        world.time.advance(ms);
        const QSize size = window.bounds().size().toSize();
        if (view.size() != size)
            view.resize(size);
        world.settle();
    }
    QList<QQuickItem *> findAll(const char *name) const
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> open{view.contentItem()};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == QLatin1String(name))
                found.append(item);
            open.append(item->childItems());
        }
        return found;
    }
    QQuickItem *find(const char *name) const
    {
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    static bool shown(QQuickItem *item) { return item && item->isVisible() && item->opacity() > 0; }
    void tap(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            _stamp += type == QEvent::MouseButtonPress ? 10000 : 10;
            QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(_stamp);
            QCoreApplication::sendEvent(&view, &event);
        }
    }
    // A press on `item`, moved along `way` on the screen and released. The window follows the
    // pointer, so the pointer stays on the spot of the view it pressed.
    void dragWindowBy(QQuickItem *item, const QList<QPointF> &way)
    {
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = view.mapToGlobal(at);
        const auto send = [&](QEvent::Type type, QPointF offset, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, global + offset, button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &event);
        };
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF &offset : way)
            send(QEvent::MouseMove, offset, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        send(QEvent::MouseButtonRelease, way.last(), Qt::LeftButton, Qt::NoButton);
    }
    QStringList dots(const QString &name) const
    {
        QStringList found;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.ea != name)
                continue;
            QStringList params;
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                params << key + "=" + value.toString();
            found << params.join(',');
        }
        return found;
    }

    EngineWorld world;
    FakeWindowManager window;
    PageManager pages{window};
    QQmlEngine engine;
    QQuickWindow view;
    SpeechViewModel *speech = nullptr;
    FloatViewModel *floatVM = nullptr;
    QStringList voiceLists;
    ulong _stamp = 0;
};

TEST_F(FloatPageViewTest, TheVoiceListMarksTheCurrentVoiceAndATapOnAnotherSelectsIt)
{
    EXPECT_EQ(window.bounds(), QRectF(100, 217, 220, 48)) << "no saved main window: the default place";
    tap(find("floatSpeakerButton"));
    settle(1000);
    EXPECT_EQ(floatVM->menuAction(), Menu::speaker);
    EXPECT_EQ(window.bounds(), QRectF(100, 100, 220, 165));
    QQuickItem *list = find("floatSpeakerList");
    ASSERT_TRUE(shown(list));
    // Two voices and "更多声音": three rows of 24 and the frame.
    EXPECT_EQ(list->height(), 3 * 24 + 8);
    const QList<QQuickItem *> rows = findAll("floatSpeakerRow");
    ASSERT_EQ(rows.size(), 2);
    ASSERT_NE(find("floatMoreVoices"), nullptr);
    const QString current = speech->speakerName();
    QQuickItem *other = nullptr;
    for (QQuickItem *row : rows) {
        const bool marked = row->property("current").toBool();
        EXPECT_EQ(marked, row->property("speaker").toMap().value("name").toString() == current);
        if (!marked)
            other = row;
    }
    ASSERT_NE(other, nullptr);
    screenshots::save(view, QStringLiteral("float_voice_list.png"));

    // The current voice's row does nothing.
    tap(rows.first()->property("current").toBool() ? rows.first() : rows.last());
    settle(1000);
    EXPECT_EQ(floatVM->menuAction(), Menu::speaker);

    const QString otherName = other->property("speaker").toMap().value("name").toString();
    const QString otherId = other->property("speaker").toMap().value("id").toString();
    tap(other);
    settle(1000);
    EXPECT_EQ(speech->speakerName(), otherName);
    EXPECT_EQ(floatVM->menuAction(), Menu::none);
    EXPECT_EQ(window.bounds(), QRectF(100, 217, 220, 48));
    EXPECT_EQ(dots("click_voice"), QStringList{"od=" + otherId + ",oid="});
}

TEST_F(FloatPageViewTest, MoreVoicesLeadsBackAndOpensTheVoiceListOnlyWhereThereIsAContext)
{
    for (bool context : {false, true}) {
        SCOPED_TRACE(context ? "the main page's context is published" : "no context");
        if (PageUtils::currentPageName() != QStringLiteral("/home/float")) {
            PageManager::switchPage(QStringLiteral("/home/float"));
            settle(PageContainerState::kInvisibleMs);
            floatVM = qobject_cast<HomeFloatPageState *>(pages.pageContainer()->state()->pageState())->floatViewModel();
        }
        voiceLists.clear();
        tap(find("floatSpeakerButton"));
        settle(1000);
        const qint64 tapped = world.time.nowMs();
        tap(find("floatMoreVoices"));
        settle(300);
        EXPECT_EQ(PageUtils::currentPageName(), PageManager::kHomeMain);
        BasePageState published;
        if (context)
            GlobalContext::publish(&published);
        settle(tapped + 599 - world.time.nowMs());
        EXPECT_TRUE(voiceLists.isEmpty());
        settle(1);
        EXPECT_EQ(voiceLists, context ? QStringList{""} : QStringList{});
        GlobalContext::publish(nullptr);
    }
    EXPECT_EQ(dots("click_voice_more").size(), 2);
}

TEST_F(FloatPageViewTest, TheCompactReminderShowsAboveTheBarAndATapClosesItWithoutResuming)
{
    int closed = 0;
    floatVM->showSleepTip([&closed] { ++closed; });
    settle(1000);
    EXPECT_EQ(window.bounds(), QRectF(100, 153, 220, 112));
    ASSERT_TRUE(shown(find("floatSleepTip")));
    screenshots::save(view, QStringLiteral("float_sleep_tip.png"));
    tap(find("floatSleepTip"));
    settle(1000);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(shown(find("floatSleepTip")));
    EXPECT_EQ(window.bounds(), QRectF(100, 217, 220, 48));
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
}

// A press on play with a book whose text cannot be read: the mini window says why at once, over
// its bar, in a toast fitted to it (also a long text), and keeps nothing for the main window.
TEST_F(FloatPageViewTest, WhatAPressIsToldShowsOverTheBarAndIsNotKeptForTheMainWindow)
{
    speech->onBookInfoUpdate(std::make_shared<BookInfoModel>(BookInfoModel::Init{.name = QStringLiteral("甲书.txt")}));
    tap(find("floatSpeakStatus"));
    settle(100);
    EXPECT_EQ(toast_test::shown(), QStringList{"书籍《甲书》的文件无法读取, 无法朗读"});
    EXPECT_TRUE(ToastUtils::fToast().showing()) << "kept for the main window";
    const QRectF bar = find("floatBar")->mapRectToScene(find("floatBar")->boundingRect());
    const QStringList texts = {
        QStringLiteral("书籍《甲书》的文件无法读取, 无法朗读"),
        QStringLiteral("书籍加载中, 请稍候"),
        QStringLiteral("书籍《一本名字很长很长的连载小说第二部之风起云涌》的文件无法读取, 无法朗读"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        if (text != texts.first())
            showToast(text, {.clearToastQueue = true});
        settle(100);
        QQuickItem *box = find("toastBox");
        QQuickItem *label = find("toastText");
        ASSERT_TRUE(shown(box));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), text);
        EXPECT_EQ(box->mapRectToScene(box->boundingRect()), bar) << "the toast covers the bar";
        EXPECT_FALSE(label->property("truncated").toBool()) << "the text does not fit";
        const QRectF drawn(label->x() + (label->width() - label->property("contentWidth").toReal()) / 2,
                           label->y() + (label->height() - label->property("contentHeight").toReal()) / 2,
                           label->property("contentWidth").toReal(), label->property("contentHeight").toReal());
        EXPECT_TRUE(QRectF(0, 0, box->width(), box->height()).contains(drawn)) << "the text overflows its box";
        if (text != texts.at(1))
            screenshots::save(view, text == texts.first() ? QStringLiteral("float_toast.png")
                                                          : QStringLiteral("float_toast_long.png"));
    }

    // Back to the main window: what was shown here goes with the mini window.
    tap(find("floatExpandButton"));
    settle(300);
    EXPECT_EQ(PageUtils::currentPageName(), PageManager::kHomeMain);
    EXPECT_TRUE(toast_test::shown().isEmpty()) << toast_test::shown().join('|').toStdString();
}

// A toast over the bar is all that shows there, around its text too: the bar's buttons, "语速",
// the voice's name and picture never show through it, at scale 1 and 2.
TEST_F(FloatPageViewTest, AToastOverTheBarHidesTheBarAroundItsText)
{
    showToast(QStringLiteral("已复制"));
    settle(100);
    QQuickItem *box = find("toastBox");
    QQuickItem *label = find("toastText");
    ASSERT_TRUE(shown(box));
    ASSERT_NE(label, nullptr);
    const QRectF boxArea = box->mapRectToScene(box->boundingRect());
    const QSizeF textSize(label->property("contentWidth").toReal(), label->property("contentHeight").toReal());
    QRectF text(label->mapToScene(QPointF((label->width() - textSize.width()) / 2,
                                          (label->height() - textSize.height()) / 2)),
                textSize);
    text.adjust(-2, -2, 2, 2);
    // The box's straight part, away from its rounded ends and its antialiased edges.
    const QRectF checked = boxArea.adjusted(box->property("radius").toReal(), 2, -box->property("radius").toReal(), -2);
    ASSERT_FALSE(text.contains(checked)) << "the text leaves nothing to check";

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QImage picture;
        if (scale == 1) {
            picture = view.grabWindow();
        } else {
            const QSharedPointer<QQuickItemGrabResult> grab = view.contentItem()->grabToImage(view.size() * scale);
            ASSERT_FALSE(grab.isNull());
            bool ready = false;
            QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
            ASSERT_TRUE(test_support::spinUntil([&] { return ready; }));
            picture = grab->image();
        }
        ASSERT_EQ(picture.size(), view.size() * scale);
        if (scale == 2)
            picture.save(screenshots::path(QStringLiteral("float_toast_scale2.png")));
        std::optional<QColor> ground;
        int differing = 0;
        for (int y = int(checked.top() * scale); y < int(checked.bottom() * scale); ++y) {
            for (int x = int(checked.left() * scale); x < int(checked.right() * scale); ++x) {
                if (text.contains(QPointF(x, y) / scale))
                    continue;
                const QColor color = picture.pixelColor(x, y);
                if (!ground)
                    ground = color;
                else if (color != *ground)
                    ++differing;
            }
        }
        ASSERT_TRUE(ground);
        EXPECT_EQ(differing, 0) << "the bar shows through the toast around its text, beside " << ground->name().toStdString();
    }
}

TEST_F(FloatPageViewTest, PlayPauseAndTheSpeedPanelAreTrackedWithTheirValues)
{
    tap(find("floatSpeakStatus"));
    settle(100);
    EXPECT_EQ(dots("click_readbook"), QStringList{"ev=1,oid="});

    tap(find("floatSpeedButton"));
    settle(1000);
    QQuickItem *slider = find("floatRateSlider");
    ASSERT_TRUE(shown(slider));
    screenshots::save(view, QStringLiteral("float_speed_panel.png"));
    // A tap at the top of the slider: the highest rate.
    const QPointF top = slider->mapToScene(QPointF(slider->width() / 2, 0));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, top, view.mapToGlobal(top), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    settle(100);
    const QStringList speeds = dots("choose_speed");
    ASSERT_EQ(speeds.size(), 1);
    EXPECT_TRUE(speeds.first().startsWith("od=2.0,og=1.0,oid=,ot=")) << speeds.first().toStdString();
    EXPECT_EQ(AppProviders::lookup<SettingsVoiceViewModel>()->currentRate(), 2.0);
}

// The bar drags the window from wherever it is pressed, its buttons included, by the pointer's
// way from the press; a press that dragged is no tap on the button under it, one that did not
// still is. The speed panel's slider moves its thumb, never the window.
TEST_F(FloatPageViewTest, TheBarDragsTheWindowFromItsButtonsButTheSpeedSliderDoesNot)
{
    const QRectF start = window.bounds();
    for (const char *control : {"floatSpeakerButton", "floatSpeedButton", "floatSpeakStatus", "floatBar"}) {
        SCOPED_TRACE(control);
        const QRectF before = window.bounds();
        dragWindowBy(find(control), {{-3, 2}, {-30, 30}, {-100, 100}});
        settle(300);
        EXPECT_EQ(window.bounds(), before.translated(-100, 100));
        EXPECT_EQ(floatVM->menuAction(), Menu::none);
    }
    EXPECT_EQ(window.bounds(), start.translated(-400, 400));
    EXPECT_TRUE(dots("click_readbook").isEmpty()) << "a drag from the play button played";

    // A tap still opens the speed panel; a drag on its slider moves the thumb only.
    tap(find("floatSpeedButton"));
    settle(1000);
    ASSERT_EQ(floatVM->menuAction(), Menu::speed);
    QQuickItem *slider = find("floatRateSlider");
    ASSERT_TRUE(shown(slider));
    const QRectF opened = window.bounds();
    const QPointF middle = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2));
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, middle - QPointF(0, 10 * step), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle - QPointF(0, 40), Qt::LeftButton, Qt::NoButton);
    settle(300);
    EXPECT_EQ(window.bounds(), opened);
    EXPECT_EQ(dots("choose_speed").size(), 1);
}

// The reader behind the mini window takes one page at the bar's size, but nothing is said of it
// there, nor kept for later; back in the main window only a page mode other than the one the
// user left is told.
TEST_F(FloatPageViewTest, TheReadersPageModeIsToldOnlyInTheMainWindowAndOnlyWhenItIsNew)
{
    AppProviders::declare<ReaderDataViewModel>([] { return new reader_test::FakeReaderData(); });
    AppProviders::declare<ReaderProgressViewModel>([] { return new ReaderProgressViewModel(); });
    AppProviders::declare<ReaderViewModel>([] { return new ReaderViewModel(); });
    auto *data = dynamic_cast<reader_test::FakeReaderData *>(AppProviders::lookup<ReaderDataViewModel>());
    ReaderViewModel *reader = AppProviders::lookup<ReaderViewModel>();
    ASSERT_TRUE(data && reader);
    data->book = reader_test::makeBook({30});
    // The reader hears the window take each page's size.
    window.reportsOwnChanges = true;
    const QString twoPages = ReaderDoubleModeController::kDoubleToast;
    const QString onePage = ReaderDoubleModeController::kSingleToast;
    const QSizeF wide(1200, 1000);
    const QSizeF narrow(900, 700);
    struct Case {
        const char *what;
        QSizeF left; // the main window's size as the user leaves it
        QSizeF back; // and as it comes back
        QStringList told;
    };
    const Case cases[] = {
        {"two pages, and two again", wide, wide, {}},
        {"two pages, then one", wide, narrow, {onePage}},
        {"one page, then two", narrow, wide, {twoPages}},
        {"one page, and one again", narrow, narrow, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PageManager::switchPage(PageManager::kHomeMain);
        settle(PageContainerState::kInvisibleMs);
        ASSERT_EQ(PageUtils::currentPageName(), PageManager::kHomeMain);
        window.setBounds(QRectF(QPointF(100, 100), c.left));
        reader->doubleModeStatusChanged(true);
        settle(1000);
        ASSERT_EQ(reader->doubleMode(), c.left == wide);
        ToastUtils::fToast().clear();

        PageManager::switchPage(QStringLiteral("/home/float"));
        settle(PageContainerState::kInvisibleMs);
        ASSERT_EQ(window.bounds().size(), QSizeF(220, 48));
        EXPECT_FALSE(reader->doubleMode());
        // A toast said at the switch would still show.
        settle(1000);
        EXPECT_TRUE(toast_test::shown().isEmpty()) << "over the mini window: " << toast_test::shown().join('|').toStdString();

        tap(find("floatExpandButton"));
        settle(300);
        ASSERT_EQ(PageUtils::currentPageName(), PageManager::kHomeMain);
        window.setBounds(QRectF(QPointF(100, 100), c.back));
        settle(1000);
        EXPECT_EQ(reader->doubleMode(), c.back == wide);
        EXPECT_EQ(toast_test::shown(), c.told);
        ToastUtils::fToast().clear();
    }
    for (const char *tag : {"long_target_fix_flag", "updateLastReadParagraph", "kDoubleModeTrack"})
        DebounceUtil::cancel(QString::fromLatin1(tag));
}

} // namespace
