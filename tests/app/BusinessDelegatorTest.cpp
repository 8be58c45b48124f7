#include "framework/bind/AppProviders.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A broadcast: every member that implements it hears who sent it.
class TestEvent {
public:
    virtual ~TestEvent() = default;
    virtual void onTestEvent(const std::string &sender) { (void)sender; }
};

// A lookup: the first member that offers it answers.
class TestService {
public:
    virtual ~TestService() = default;
    virtual std::string serviceName() const = 0;
};

class NamedViewModel : public BaseChangeNotifier {
public:
    explicit NamedViewModel(std::string name) : name(std::move(name)) {}

    // The calling pattern of every view model: nothing without a delegator.
    void broadcast()
    {
        if (BusinessDelegator *registry = delegator()) {
            for (TestEvent *member : registry->dispatchEvent<TestEvent>())
                member->onTestEvent(name);
        }
    }
    std::string lookUp() const
    {
        if (BusinessDelegator *registry = delegator()) {
            if (TestService *service = registry->dispatchInterface<TestService>())
                return service->serviceName();
        }
        return "none";
    }

    std::string name;
};

class Listening : public NamedViewModel, public TestEvent {
public:
    using NamedViewModel::NamedViewModel;
    void onTestEvent(const std::string &sender) override { heard.push_back(sender); }
    std::vector<std::string> heard;
};

class Serving : public NamedViewModel, public TestService {
public:
    using NamedViewModel::NamedViewModel;
    std::string serviceName() const override { return name; }
};

class ListeningAndServing : public NamedViewModel, public TestEvent, public TestService {
public:
    using NamedViewModel::NamedViewModel;
    void onTestEvent(const std::string &sender) override { heard.push_back(sender); }
    std::string serviceName() const override { return name; }
    std::vector<std::string> heard;
};

std::string captureLog(const std::function<void()> &work)
{
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

// ---- notifications ----

struct NotifyCase {
    const char *description;
    // Each listener: "ok", "throws" (std::exception "boom") or "throws-other" (not a
    // std::exception), called in this order.
    std::vector<std::string> listeners;
    bool disposedFirst;
    std::vector<int> expectedCalled;
    std::string expectedLog;
    bool expectedSignal;
};

const NotifyCase kNotifyCases[] = {
    {"every listener is told in order", {"ok", "ok", "ok"}, false, {0, 1, 2}, "", true},
    {"a throwing listener is logged once and the later ones are still told",
     {"ok", "throws", "ok"}, false, {0, 1, 2},
     "[BaseChangeNotifier] notifyListeners error: boom\n", true},
    {"a throw of anything else is logged too", {"throws-other", "ok"}, false, {0, 1},
     "[BaseChangeNotifier] notifyListeners error: unknown exception\n", true},
    {"after dispose nothing is told and nothing logged", {"ok", "throws"}, true, {}, "", false},
};

class BaseChangeNotifierTest : public testing::TestWithParam<NotifyCase> {};

TEST_P(BaseChangeNotifierTest, Notifies)
{
    const NotifyCase &row = GetParam();
    NamedViewModel viewModel("vm");
    std::vector<int> called;
    for (int i = 0; i < int(row.listeners.size()); ++i) {
        const std::string kind = row.listeners[size_t(i)];
        viewModel.addListener([&called, i, kind] {
            called.push_back(i);
            if (kind == "throws")
                throw std::runtime_error("boom");
            if (kind == "throws-other")
                throw 42;
        });
    }
    int emitted = 0;
    QObject::connect(&viewModel, &BaseChangeNotifier::changed, [&emitted] { ++emitted; });
    if (row.disposedFirst)
        viewModel.dispose();

    const std::string log = captureLog([&] { EXPECT_NO_THROW(viewModel.notifyListeners()); });

    EXPECT_EQ(called, row.expectedCalled) << row.description;
    EXPECT_EQ(log, row.expectedLog) << row.description;
    EXPECT_EQ(emitted, row.expectedSignal ? 1 : 0) << row.description;
    EXPECT_EQ(viewModel.disposed(), row.disposedFirst);
}

INSTANTIATE_TEST_SUITE_P(Table, BaseChangeNotifierTest, testing::ValuesIn(kNotifyCases));

TEST(BaseChangeNotifierWalkTest, ListenersRemovedOrAddedDuringANotificationAreHandledSafely)
{
    NamedViewModel viewModel("vm");
    std::vector<std::string> called;
    BaseChangeNotifier::ListenerId second = 0;
    viewModel.addListener([&] {
        called.push_back("first");
        viewModel.removeListener(second);
        viewModel.addListener([&] { called.push_back("added"); });
    });
    second = viewModel.addListener([&] { called.push_back("second"); });

    viewModel.notifyListeners();
    EXPECT_EQ(called, (std::vector<std::string>{"first"}));
}

TEST(BaseChangeNotifierWalkTest, TheHandedOutNotifierOutlivesItsViewModelHarmlessly)
{
    std::function<void()> notify;
    int told = 0;
    {
        NamedViewModel viewModel("vm");
        viewModel.addListener([&] { ++told; });
        notify = viewModel.notifier();
        notify();
    }
    notify();
    EXPECT_EQ(told, 1);
}

// ---- dispatch ----

// A registry filled by one or more `init` calls, with some members destroyed afterwards.
struct DispatchCase {
    const char *description;
    std::vector<std::vector<std::string>> inits;
    std::vector<std::string> destroyed;
    std::vector<std::string> expectedEvent;
    std::string expectedService;
};

// Names: "E" members implement the event, "S" the service, "ES" both, "-" neither.
const DispatchCase kDispatchCases[] = {
    {"A and C hear the event, B answers the service", {{"A:E", "B:S", "C:ES"}}, {}, {"A", "C"}, "B"},
    {"nobody implements either", {{"A:-", "B:-"}}, {}, {}, "none"},
    {"an empty registry", {{}}, {}, {}, "none"},
    {"a second init forgets the first list", {{"A:E", "B:S"}, {"C:ES", "D:E"}}, {}, {"C", "D"}, "C"},
    {"a destroyed member is skipped", {{"A:E", "B:S", "C:ES"}}, {"A", "B"}, {"C"}, "C"},
};

class BusinessDelegatorTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(BusinessDelegatorTest, Dispatches)
{
    const DispatchCase &row = GetParam();
    std::map<std::string, std::unique_ptr<NamedViewModel>> made;
    const std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    for (const std::vector<std::string> &list : row.inits) {
        QList<BaseChangeNotifier *> members;
        for (const std::string &member : list) {
            const std::string name = member.substr(0, member.find(':'));
            const std::string kind = member.substr(member.find(':') + 1);
            std::unique_ptr<NamedViewModel> viewModel;
            if (kind == "E")
                viewModel = std::make_unique<Listening>(name);
            else if (kind == "S")
                viewModel = std::make_unique<Serving>(name);
            else if (kind == "ES")
                viewModel = std::make_unique<ListeningAndServing>(name);
            else
                viewModel = std::make_unique<NamedViewModel>(name);
            members.append(viewModel.get());
            made[name] = std::move(viewModel);
        }
        registry->init(members);
    }
    for (const std::string &name : row.destroyed)
        made.erase(name);

    std::vector<std::string> heard;
    for (TestEvent *member : registry->dispatchEvent<TestEvent>())
        heard.push_back(dynamic_cast<NamedViewModel *>(member)->name);
    TestService *service = registry->dispatchInterface<TestService>();

    EXPECT_EQ(heard, row.expectedEvent) << row.description;
    EXPECT_EQ(service ? service->serviceName() : "none", row.expectedService) << row.description;
    // Members of a forgotten list still point to this registry.
    for (const auto &[name, viewModel] : made)
        EXPECT_EQ(viewModel->delegator(), registry.get()) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, BusinessDelegatorTest, testing::ValuesIn(kDispatchCases));

TEST(BusinessDelegatorPagesTest, AViewModelNeverRegisteredNeitherBroadcastsNorLooksUp)
{
    Listening loner("loner");
    EXPECT_EQ(loner.delegator(), nullptr);
    loner.broadcast();
    EXPECT_TRUE(loner.heard.empty());
    EXPECT_EQ(loner.lookUp(), "none");
}

TEST(BusinessDelegatorPagesTest, ASharedViewModelTalksToThePageThatRegisteredItLast)
{
    Listening mainPageOwn("main-own");
    Serving mainService("main-service");
    ListeningAndServing shared("shared");
    Listening floatPageOwn("float-own");

    const std::shared_ptr<BusinessDelegator> mainRegistry = BusinessDelegator::create();
    mainRegistry->init({&mainPageOwn, &mainService, &shared});
    const std::shared_ptr<BusinessDelegator> floatRegistry = BusinessDelegator::create();
    floatRegistry->init({&floatPageOwn, &shared});

    // Its own broadcast reaches the second page only, itself included.
    shared.broadcast();
    EXPECT_TRUE(mainPageOwn.heard.empty());
    EXPECT_EQ(floatPageOwn.heard, (std::vector<std::string>{"shared"}));
    EXPECT_EQ(shared.heard, (std::vector<std::string>{"shared"}));
    EXPECT_EQ(shared.lookUp(), "shared");

    // The first page still reaches it through its own registry.
    mainPageOwn.broadcast();
    EXPECT_EQ(shared.heard, (std::vector<std::string>{"shared", "main-own"}));
    EXPECT_EQ(mainPageOwn.lookUp(), "main-service");
}

TEST(BusinessDelegatorPagesTest, TheRegistryLivesAsLongAsAMemberPointsToIt)
{
    Listening a("A");
    Serving b("B");
    std::weak_ptr<BusinessDelegator> watched;
    {
        const std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
        watched = registry;
        registry->init({&a, &b});
    }
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(a.lookUp(), "B");
    const std::shared_ptr<BusinessDelegator> other = BusinessDelegator::create();
    other->init({&a, &b});
    EXPECT_TRUE(watched.expired());
}

TEST(BusinessDelegatorPagesTest, DisposedMembersAreStillDispatchedButStaySilent)
{
    Listening a("A");
    int told = 0;
    a.addListener([&] { ++told; });
    const std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    registry->init({&a});
    a.dispose();

    EXPECT_EQ(registry->dispatchEvent<TestEvent>().size(), 1u);
    EXPECT_EQ(a.delegator(), registry.get());
    a.notifyListeners();
    EXPECT_EQ(told, 0);
}

// ---- application-wide providers ----

class Recorded : public NamedViewModel {
public:
    Recorded(std::string name, std::vector<std::string> &disposals)
        : NamedViewModel(std::move(name)), _disposals(disposals) {}
    void dispose() override
    {
        _disposals.push_back(name);
        NamedViewModel::dispose();
    }

private:
    std::vector<std::string> &_disposals;
};

class FirstShared : public Recorded { using Recorded::Recorded; };
class SecondShared : public Recorded { using Recorded::Recorded; };
class ThirdShared : public Recorded { using Recorded::Recorded; };

class AppProvidersTest : public testing::Test {
protected:
    void TearDown() override { AppProviders::reset(); }

    std::vector<std::string> disposals;
};

TEST_F(AppProvidersTest, MakesEachViewModelAtItsFirstLookupAndKeepsIt)
{
    int made = 0;
    AppProviders::declare<FirstShared>([&]() -> BaseChangeNotifier * {
        ++made;
        return new FirstShared("first", disposals);
    });

    EXPECT_FALSE(AppProviders::exists(typeid(FirstShared)));
    EXPECT_EQ(made, 0);
    FirstShared *first = AppProviders::lookup<FirstShared>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AppProviders::lookup<FirstShared>(), first);
    EXPECT_TRUE(AppProviders::exists(typeid(FirstShared)));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(AppProviders::lookup<SecondShared>(), nullptr);
}

// A page's view reads the application's view models through its state, which hands them over
// without a parent: the script engine must not collect them when the page goes (the next page
// would find new, empty ones and show a blank reader).
TEST_F(AppProvidersTest, AViewModelHandedToAViewOutlivesTheView)
{
    AppProviders::declare<FirstShared>([&]() -> BaseChangeNotifier * { return new FirstShared("first", disposals); });
    QPointer<FirstShared> shared = AppProviders::lookup<FirstShared>();
    {
        QJSEngine engine;
        QJSValue held = engine.newQObject(shared.data());
        engine.globalObject().setProperty("held", held);
        engine.globalObject().deleteProperty("held");
        held = QJSValue();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(shared);
    EXPECT_EQ(AppProviders::lookup<FirstShared>(), shared.data());
}

TEST_F(AppProvidersTest, ResetDisposesLastMadeFirstAndForgetsTheDeclarations)
{
    AppProviders::declare<FirstShared>([&]() -> BaseChangeNotifier * { return new FirstShared("first", disposals); });
    // A factory may look up another provider, which is then made first.
    AppProviders::declare<SecondShared>([&]() -> BaseChangeNotifier * {
        AppProviders::lookup<ThirdShared>();
        return new SecondShared("second", disposals);
    });
    AppProviders::declare<ThirdShared>([&]() -> BaseChangeNotifier * { return new ThirdShared("third", disposals); });

    QPointer<BaseChangeNotifier> first = AppProviders::lookup<FirstShared>();
    QPointer<BaseChangeNotifier> second = AppProviders::lookup<SecondShared>();
    ASSERT_TRUE(first && second);

    AppProviders::reset();
    EXPECT_EQ(disposals, (std::vector<std::string>{"second", "third", "first"}));
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(AppProviders::lookup<FirstShared>(), nullptr);
}

} // namespace
