#include "business/home/main/HomeMainPageState.h"
#include "business/home/main/HomeMainViewModels.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/VirtualTimeSource.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> &madeLog()
{
    static std::vector<std::string> log;
    return log;
}

class PageFirst : public BaseChangeNotifier {
    Q_OBJECT
public:
    PageFirst() { madeLog().emplace_back("PageFirst"); }
};
class PageSecond : public BaseChangeNotifier {
    Q_OBJECT
public:
    PageSecond() { madeLog().emplace_back("PageSecond"); }
};
class PageUnregistered : public BaseChangeNotifier {
    Q_OBJECT
public:
    PageUnregistered() { madeLog().emplace_back("PageUnregistered"); }
};
class SharedFirst : public BaseChangeNotifier {
    Q_OBJECT
public:
    SharedFirst() { madeLog().emplace_back("SharedFirst"); }
};
class SharedSecond : public BaseChangeNotifier {
    Q_OBJECT
public:
    SharedSecond() { madeLog().emplace_back("SharedSecond"); }
};

using VM = HomeMainViewModels;

// Registration order differs from the order the page makes its own view models in.
const VM::Table kTable = {
    VM::page<PageSecond>(2),
    VM::application<SharedFirst>(),
    VM::page<PageFirst>(1),
    VM::application<SharedSecond>(),
    VM::pageOnly<PageUnregistered>(3),
};

std::vector<std::string> names(const QList<BaseChangeNotifier *> &members)
{
    std::vector<std::string> out;
    for (BaseChangeNotifier *member : members)
        out.emplace_back(member->metaObject()->className());
    return out;
}

class MainPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        madeLog().clear();
        AppProviders::declare<SharedFirst>([] { return new SharedFirst(); });
        AppProviders::declare<SharedSecond>([] { return new SharedSecond(); });
    }
    void TearDown() override { AppProviders::reset(); }

    VirtualTimeSource time;
};

TEST_F(MainPageTest, TheStateMakesItsOwnViewModelsFirstAndTheSharedOnesOnlyWhenItIsInitialised)
{
    HomeMainPageState state(kTable);
    EXPECT_EQ(madeLog(), (std::vector<std::string>{"PageFirst", "PageSecond", "PageUnregistered"}));
    EXPECT_FALSE(AppProviders::exists(typeid(SharedFirst)));
    EXPECT_FALSE(AppProviders::exists(typeid(SharedSecond)));

    state.initState();
    EXPECT_EQ(madeLog(), (std::vector<std::string>{"PageFirst", "PageSecond", "PageUnregistered",
                                                   "SharedFirst", "SharedSecond"}));

    auto *own = qobject_cast<BaseChangeNotifier *>(state.viewModel("PageSecond"));
    ASSERT_NE(own, nullptr);
    BusinessDelegator *registry = own->delegator();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(names(registry->members()),
              (std::vector<std::string>{"PageSecond", "SharedFirst", "PageFirst", "SharedSecond"}));
    for (BaseChangeNotifier *member : registry->members())
        EXPECT_EQ(member->delegator(), registry);
    auto *unregistered = qobject_cast<BaseChangeNotifier *>(state.viewModel("PageUnregistered"));
    ASSERT_NE(unregistered, nullptr);
    EXPECT_EQ(unregistered->delegator(), nullptr);
    EXPECT_EQ(state.viewModel("SharedSecond"), AppProviders::lookup<SharedSecond>());
    EXPECT_EQ(state.viewModel("Nothing"), nullptr);
}

TEST_F(MainPageTest, ALaterMainPageFindsTheSharedViewModelsAndTakesThemOver)
{
    auto first = std::make_unique<HomeMainPageState>(kTable);
    first->initState();
    auto *shared = AppProviders::lookup<SharedFirst>();
    auto *firstOwn = qobject_cast<BaseChangeNotifier *>(first->viewModel("PageFirst"));
    BusinessDelegator *firstRegistry = shared->delegator();

    madeLog().clear();
    HomeMainPageState second(kTable);
    second.initState();
    EXPECT_EQ(madeLog(), (std::vector<std::string>{"PageFirst", "PageSecond", "PageUnregistered"}));
    EXPECT_EQ(second.viewModel("SharedFirst"), shared);
    EXPECT_NE(shared->delegator(), firstRegistry);
    EXPECT_EQ(firstOwn->delegator(), firstRegistry);

    // Leaving the tree disposes the page's own view models only.
    first->dispose();
    EXPECT_TRUE(firstOwn->disposed());
    EXPECT_FALSE(shared->disposed());
    QPointer<BaseChangeNotifier> gone = firstOwn;
    first.reset();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(names(shared->delegator()->members()),
              (std::vector<std::string>{"PageSecond", "SharedFirst", "PageFirst", "SharedSecond"}));
}

TEST_F(MainPageTest, TheContextIsPublished300MsAfterInitialisation)
{
    {
        HomeMainPageState state(kTable);
        state.initState();
        time.advance(299);
        EXPECT_EQ(GlobalContext::get(), nullptr);
        time.advance(1);
        EXPECT_EQ(GlobalContext::get(), &state);
    }
    // A context whose page is gone is none, not a dangling one.
    EXPECT_EQ(GlobalContext::get(), nullptr);

    // A page that leaves within the 300 ms publishes nothing.
    HomeMainPageState leaving(kTable);
    leaving.initState();
    time.advance(100);
    leaving.dispose();
    time.advance(1000);
    EXPECT_EQ(GlobalContext::get(), nullptr);
}

TEST_F(MainPageTest, AReleaseOverTheReadingAreaClosesTheOpenSidebarPage30MsLater)
{
    const VM::Table table = {VM::page<RightSidebarViewModel>(1)};
    HomeMainPageState state(table);
    state.initState();
    auto *sidebar = qobject_cast<RightSidebarViewModel *>(state.viewModel("RightSidebarViewModel"));
    ASSERT_NE(sidebar, nullptr);

    // Nothing open: nothing to close, and nothing breaks.
    state.onReadingAreaReleased();
    time.advance(HomeMainPageState::kCloseSidebarAfterReleaseMs);
    EXPECT_EQ(sidebar->shownIndex(), -1);

    sidebar->showOrHide(RightSidebarViewModel::kSearchPage);
    state.onReadingAreaReleased();
    time.advance(HomeMainPageState::kCloseSidebarAfterReleaseMs - 1);
    EXPECT_EQ(sidebar->shownIndex(), RightSidebarViewModel::kSearchPage);
    time.advance(1);
    EXPECT_EQ(sidebar->shownIndex(), -1);

    // A page that leaves before the 30 ms closes nothing afterwards.
    sidebar->showOrHide(RightSidebarViewModel::kChapterPage);
    state.onReadingAreaReleased();
    state.dispose();
    time.advance(HomeMainPageState::kCloseSidebarAfterReleaseMs);
    EXPECT_EQ(sidebar->shownIndex(), RightSidebarViewModel::kChapterPage);
}

// The main page's own table: the rows present follow the registration order, made-at numbers
// and registration marks that the other modules rely on.
TEST_F(MainPageTest, TheRealTableKeepsTheRegistrationOrder)
{
    struct Expected {
        const char *name;
        VM::Scope scope;
        int madeAt;
        bool registered;
    };
    const std::vector<Expected> order = {
        {"RightSidebarViewModel", VM::Scope::page, 1, true},
        {"SearchViewModel", VM::Scope::page, 2, true},
        {"SettingsViewModel", VM::Scope::page, 3, true},
        {"ChapterViewModel", VM::Scope::page, 4, true},
        {"FloatButtonViewModel", VM::Scope::page, 5, true},
        {"FileManageViewModel", VM::Scope::page, 7, true},
        {"WelcomeViewModel", VM::Scope::page, 6, true},
        {"TitleBarViewModel", VM::Scope::page, 9, true},
        {"UserInfoViewModel", VM::Scope::page, 10, true},
        {"ScrollPositionViewModel", VM::Scope::page, 12, true},
        {"SpeechViewModel", VM::Scope::application, 0, true},
        {"AppThemeViewModel", VM::Scope::application, 0, true},
        {"AppearanceViewModel", VM::Scope::application, 0, true},
        {"ReaderProgressViewModel", VM::Scope::application, 0, true},
        {"ReaderDataViewModel", VM::Scope::application, 0, true},
        {"ReaderViewModel", VM::Scope::application, 0, true},
        {"SettingsVoiceViewModel", VM::Scope::application, 0, true},
        {"HardWareViewModel", VM::Scope::application, 0, true},
        {"ShortcutViewModel", VM::Scope::application, 0, true},
        {"PraiseGuideViewModel", VM::Scope::application, 0, true},
        {"SleepReminderViewModel", VM::Scope::application, 0, true},
        {"TextFilterViewModel", VM::Scope::application, 0, true},
        {"ResetChapterViewModel", VM::Scope::application, 0, true},
        // Made by the page, never registered; their place among the rows does not matter.
        {"GuideViewModel", VM::Scope::page, 8, false},
        {"VersionUpdateViewModel", VM::Scope::page, 11, false},
    };
    int lastRegistered = -1;
    for (const VM::Entry &row : VM::table()) {
        const auto it = std::find_if(order.begin(), order.end(), [&](const Expected &expected) {
            return std::string(expected.name) == row.name;
        });
        ASSERT_NE(it, order.end()) << row.name << " is not a view model of the main page";
        EXPECT_EQ(row.scope, it->scope) << row.name;
        EXPECT_EQ(row.madeAt, it->madeAt) << row.name;
        EXPECT_EQ(row.registered, it->registered) << row.name;
        if (row.registered) {
            const int index = int(it - order.begin());
            EXPECT_GT(index, lastRegistered) << row.name << " is out of order";
            lastRegistered = index;
        }
    }
}

} // namespace

#include "MainPageTest.moc"
