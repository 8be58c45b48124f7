#include "NativeChannelHarness.h"
#include "Screenshots.h"
#include "TestSupport.h"
#include "fakes/FakeWindowManager.h"

#include "base/track/EventTrackService.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/main/HomeMainPage.h"
#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/shortcut/ShortcutViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/model/ThemeColor.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/settings/SettingsViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString sourceRoot()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

// The main page in a real window offscreen, with the application-wide view models the settings
// page edits and the real plug-in libraries behind the channels (the font list comes from the
// real system-information library).
class SettingsPanelViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(nativeHost.loadRealPlugins());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        // A returning user: the first-run guide, which takes every press, was seen.
        Preferences::instance().setInt(QStringLiteral("kAppFirstGuideKey"), 1);
        declare();
        windowManager.setBounds(QRectF(0, 0, 900, 700));
        container.state()->setQmlBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/")));
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(container.mount(engine, &window));
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/base/widget/")));
    }
    void TearDown() override
    {
        page = nullptr;
        AppProviders::reset();
        EventTrackService::resetForTests();
    }
    static void declare()
    {
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        AppProviders::declare<AppearanceViewModel>([] { return new AppearanceViewModel(); });
        AppProviders::declare<ReaderDataViewModel>([] { return new ReaderDataViewModel(); });
        AppProviders::declare<SpeechViewModel>([] { return new SpeechViewModel(); });
        AppProviders::declare<SettingsVoiceViewModel>([] { return new SettingsVoiceViewModel(); });
        AppProviders::declare<ShortcutViewModel>([] { return new ShortcutViewModel(); });
    }

    void showMainPage()
    {
        HomeMainPage *home = new HomeMainPage();
        home->setPageSettings({QStringLiteral("/home/main"), QStringLiteral("0")});
        container.state()->switchPage(home);
        QCoreApplication::processEvents();
        auto *loader = container.rootItem()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
        page = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        ASSERT_NE(page, nullptr);
        // Past the delayed loads and the sidebar's first width; the font list is a real
        // channel call, answered on the event loop.
        settle(400);
        test_support::spinUntil([] { return AppProviders::lookup<AppearanceViewModel>()->fontList().size() > 1; }, 5000);
        settle(0);
    }
    QQuickItem *find(const char *name, QQuickItem *under = nullptr)
    {
        QList<QQuickItem *> open{under ? under : page};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            open.append(item->childItems());
        }
        return nullptr;
    }
    void click(QQuickItem *item, QPointF offset = {-1, -1})
    {
        ASSERT_NE(item, nullptr);
        static ulong timestamp = 0;
        QCoreApplication::processEvents();
        const QPointF local = offset.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : offset;
        const QPointF at = item->mapToScene(local);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Presses far apart (never a double click), each released at once (never a long press).
            timestamp += type == QEvent::MouseButtonPress ? 10000 : 10;
            QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(timestamp);
            QGuiApplication::sendEvent(&window, &event);
        }
        QCoreApplication::processEvents();
    }
    void settle(qint64 ms)
    {
        time.advance(ms);
        for (int i = 0; i < 3; ++i) {
            time.runDue();
            QCoreApplication::processEvents();
        }
    }
    void openSettings()
    {
        click(find("settingsButton"));
        settle(300);
    }

    QTemporaryDir dir;
    native_channels::AttachedHost nativeHost;
    VirtualTimeSource time;
    FakeWindowManager windowManager;
    PageManager pages{windowManager};
    QQmlEngine engine;
    QQuickWindow window;
    PageContainer container{windowManager};
    QQuickItem *page = nullptr;
};

TEST_F(SettingsPanelViewTest, TheTitleBarButtonOpensTheSettingsPageAndTheGuideOnlyTheFirstTime)
{
    showMainPage();
    QQuickItem *button = find("settingsButton");
    ASSERT_NE(button, nullptr);

    // At its place in the title bar: 190 from the right edge.
    EXPECT_DOUBLE_EQ(button->mapToScene(QPointF(button->width(), 0)).x(), window.width() - 190);
    EXPECT_TRUE(find("settingsButtonImage")->property("source").toString().endsWith("settings_nor.png"));

    openSettings();
    EXPECT_EQ(find("rightSidebarPages")->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(find("settingsButtonImage")->property("source").toString().endsWith("settings_sel.png"));
    QQuickItem *guide = find("settingsGuide");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    screenshots::save(window, QStringLiteral("settings_guide.png"));
    // The picture stands 10 left of the sidebar, 197 down.
    QQuickItem *picture = find("settingsGuideImage");
    const QPointF corner = picture->mapToScene(QPointF(picture->width(), 0));
    EXPECT_DOUBLE_EQ(corner.x(), window.width() - find("rightSidebarBody")->width() - 10);
    EXPECT_DOUBLE_EQ(corner.y(), 197);

    // A press beside the picture goes nowhere; a tap on it closes the guide for good.
    click(find("settingsButton"));
    settle(300);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(find("rightSidebarPages")->property("currentIndex").toInt(), 1);
    click(picture);
    EXPECT_FALSE(guide->isVisible());
    click(find("settingsButton"));
    settle(300);
    click(find("settingsButton"));
    settle(300);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_EQ(Preferences::instance().getString(SettingsViewModel::kSettingsGuideKey), "1");
}

TEST_F(SettingsPanelViewTest, ChoosingAThemeRepaintsTheOpenPanelInEveryTheme)
{
    Preferences::instance().setString(SettingsViewModel::kSettingsGuideKey, QStringLiteral("1"));
    showMainPage();
    openSettings();
    QQuickItem *panel = find("settingsWidget");
    ASSERT_NE(panel, nullptr);
    const QStringList names = {"light", "book", "dark", "comfortable"};
    // Walk the themes backwards so each tap is a change.
    for (int index : {3, 2, 1, 0}) {
        SCOPED_TRACE(names.at(index).toStdString());
        click(find(("themeItem" + QString::number(index)).toUtf8().constData()));
        // The panel fades to the new colours frame by frame.
        for (int frame = 0; frame < 20; ++frame)
            settle(16);
        EXPECT_TRUE(find("themeSelected", find(("themeItem" + QString::number(index)).toUtf8().constData()))->isVisible());
        ThemeColor palette;
        palette.updateColorData(static_cast<AppThemeStyle>(index));
        // Every section title takes the new theme's title colour at once.
        const QColor title = QColor::fromRgba(palette.color3());
        int titles = 0;
        QList<QQuickItem *> open{panel};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == QLatin1String("sectionTitle")) {
                ++titles;
                EXPECT_EQ(item->property("color").value<QColor>(), title) << item->property("text").toString().toStdString();
            }
            open.append(item->childItems());
        }
        EXPECT_EQ(titles, 4);
        // The reader's colours follow the theme too.
        EXPECT_EQ(AppProviders::lookup<AppearanceViewModel>()->currentBgColor(), palette.color1());
        screenshots::save(window, QStringLiteral("settings_panel_%1.png").arg(names.at(index)));
    }
}

TEST_F(SettingsPanelViewTest, AFontChosenInThePanelReachesTheReaderAndSurvivesARestart)
{
    Preferences::instance().setString(SettingsViewModel::kSettingsGuideKey, QStringLiteral("1"));
    showMainPage();
    openSettings();
    AppearanceViewModel *appearance = AppProviders::lookup<AppearanceViewModel>();
    ASSERT_GT(appearance->fontShowList().size(), 1) << "no system fonts from the real plug-in";
    EXPECT_EQ(find("currentFont")->property("text").toString(), QStringLiteral("默认 - 设计师推荐"));

    // The page scrolls to the font row; a tap opens the list over the page.
    QQuickItem *list = find("settingsList");
    QQuickItem *fontBox = find("fontBox");
    list->setProperty("contentY", std::max(0.0, fontBox->mapToItem(list->childItems().first(), QPointF(0, 0)).y()
                                                    - list->height() / 2));
    settle(0);
    click(fontBox);
    settle(300);
    EXPECT_TRUE(appearance->showFontSelect());
    const int rows = std::min<int>(5, int(appearance->fontShowList().size()));
    EXPECT_DOUBLE_EQ(find("fontSelectList")->height(), 36.0 * rows);
    EXPECT_FALSE(list->property("interactive").toBool());
    screenshots::save(window, QStringLiteral("settings_font_list.png"));

    const QString family = appearance->fontList().at(1);
    click(find("fontRow1"));
    settle(300);
    EXPECT_FALSE(appearance->showFontSelect());
    EXPECT_EQ(appearance->currentFont(), family);
    EXPECT_EQ(find("currentFont")->property("text").toString(), family);
    EXPECT_EQ(Preferences::instance().getString(AppearanceViewModel::kBookCurrentFontKey), family);

    // The next run reads the same file and shows the same font.
    const QString path = Preferences::instance().filePath();
    Preferences::useFile(dir.filePath(QStringLiteral("other.json")));
    Preferences::useFile(path);
    AppearanceViewModel next;
    settle(AppearanceViewModel::kLoadDelayMs);
    test_support::spinUntil([&next] { return next.fontList().size() > 1; }, 5000);
    EXPECT_EQ(next.currentFont(), family);
    EXPECT_EQ(next.currentShowFont(), family);
}

// The panel's events name the open book as the speech controller holds it; every change of
// that book, a rename made in place included, reaches the panel before its next event.
TEST_F(SettingsPanelViewTest, ThePanelsEventsNameTheBookAsItIsNow)
{
    Preferences::instance().setString(SettingsViewModel::kSettingsGuideKey, QStringLiteral("1"));
    showMainPage();
    openSettings();
    SpeechViewModel *speech = AppProviders::lookup<SpeechViewModel>();
    ASSERT_NE(speech, nullptr);
    const auto book = [](const QString &name) {
        auto info = std::make_shared<BookInfoModel>();
        info->name = name;
        return info;
    };
    std::shared_ptr<BookInfoModel> open = book(QStringLiteral("a.txt"));
    speech->onChapterChanged(open);

    struct Case {
        const char *name;
        std::function<void()> change;
        QString oid;
    };
    const Case cases[] = {
        {"opened", [] {}, "a.txt"},
        // The chapter panel renames the book it shares with the controller, then says so.
        {"renamed in place",
         [&] {
             open->customName = QStringLiteral("新名");
             speech->onUserCustomBookName(open);
         },
         "新名"},
        {"the same book described anew",
         [&] {
             auto again = book(QStringLiteral("a.txt"));
             again->customName = QStringLiteral("又一名");
             speech->onBookInfoUpdate(again);
         },
         "又一名"},
        {"another book", [&] { speech->onBookInfoUpdate(book(QStringLiteral("b.txt"))); }, "b.txt"},
    };
    int theme = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        settle(0);
        // A different swatch each time, so each tap is a change.
        theme = (theme + 1) % 4;
        click(find(("themeItem" + QString::number(theme)).toUtf8().constData()));
        const std::vector<DotModel> &dots = EventTrackService::instance().dotList;
        const auto chosen = std::find_if(dots.rbegin(), dots.rend(), [](const DotModel &dot) {
            return dot.ea == QLatin1String("set_theme");
        });
        ASSERT_NE(chosen, dots.rend());
        QString oid;
        for (const auto &[key, value] : chosen->params.value_or(EventTracker::Params()))
            if (key == QLatin1String("oid"))
                oid = value.toString();
        EXPECT_EQ(oid, c.oid);
        EventTrackService::resetForTests();
    }
}

} // namespace
