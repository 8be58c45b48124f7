#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/welcome/WelcomeImportInterface.h"
#include "business/home/main/welcome/WelcomeViewModel.h"
#include "framework/bind/BusinessDelegator.h"

#include <gtest/gtest.h>

namespace {

class FakeReaderData : public BaseChangeNotifier, public ReaderDataInterface {
    Q_OBJECT
public:
    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return nullptr; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return nullptr; }
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &, bool) override {}
    bool isReading() const override { return reading; }
    bool isLoading() const override { return loading; }
    bool isRendered() const override { return false; }
    bool reading = false;
    bool loading = false;
};

class FakeImport : public BaseChangeNotifier, public WelcomeImportInterface {
    Q_OBJECT
public:
    void importFileWithSelector(int source) override { sources.push_back(source); }
    std::vector<int> sources;
};

int countLines(const std::string &text, const std::string &needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST(WelcomeTest, TheStatusFollowsTheReaderFlagsAndEachChangeLogsOnce)
{
    struct Case {
        bool loading;
        bool reading;
        WelcomeStatus status;
        const char *log;
    };
    const std::vector<Case> cases = {
        {true, false, WelcomeStatus::loading, "welcome status WelcomeStatus.loading"},
        {true, true, WelcomeStatus::loading, "welcome status WelcomeStatus.loading"},
        {false, true, WelcomeStatus::hide, "welcome status WelcomeStatus.hide"},
        {false, false, WelcomeStatus::import, "welcome status WelcomeStatus.import"},
        // The same status again still logs and notifies.
        {false, false, WelcomeStatus::import, "welcome status WelcomeStatus.import"},
    };
    FakeReaderData reader;
    WelcomeViewModel viewModel;
    EXPECT_EQ(viewModel.status(), WelcomeStatus::import);
    auto registry = BusinessDelegator::create();
    registry->init({&viewModel, &reader});
    int notified = 0;
    viewModel.addListener([&] { ++notified; });

    for (size_t i = 0; i < cases.size(); ++i) {
        reader.loading = cases[i].loading;
        reader.reading = cases[i].reading;
        testing::internal::CaptureStdout();
        if (i % 2 == 0)
            viewModel.onLoadingStatusChanged(reader.loading);
        else
            viewModel.onReadingStatusChanged();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(viewModel.status(), cases[i].status) << i;
        EXPECT_EQ(countLines(out, "welcome status"), 1) << i;
        EXPECT_NE(out.find(cases[i].log), std::string::npos) << out;
    }
    EXPECT_EQ(notified, int(cases.size()));
}

TEST(WelcomeTest, WithoutARegistryOrReaderTheGreetingShows)
{
    WelcomeViewModel alone;
    FakeReaderData reader;
    reader.loading = true;
    testing::internal::CaptureStdout();
    alone.onLoadingStatusChanged(true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(alone.status(), WelcomeStatus::import);
    EXPECT_EQ(alone.statusName(), QStringLiteral("import"));
}

// A main page built again (back from the mini window) finds the reader's flags as they are: no
// change of them may follow, and the greeting must not cover the book the reader shows.
TEST(WelcomeTest, APageRegisteredWhileTheReaderShowsABookShowsNoGreeting)
{
    struct Case {
        bool loading;
        bool reading;
        WelcomeStatus status;
    };
    const std::vector<Case> cases = {
        {false, true, WelcomeStatus::hide},
        {true, true, WelcomeStatus::loading},
        {false, false, WelcomeStatus::import},
    };
    FakeReaderData reader;
    for (const Case &c : cases) {
        reader.loading = c.loading;
        reader.reading = c.reading;
        WelcomeViewModel fresh;
        testing::internal::CaptureStdout();
        BusinessDelegator::create()->init({&fresh, &reader});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fresh.status(), c.status) << c.loading << c.reading;
        EXPECT_EQ(countLines(out, "welcome status"), 1) << out;
    }
}

TEST(WelcomeTest, TheOpenFileButtonStartsTheImportOnlyWhenOneIsRegistered)
{
    WelcomeViewModel viewModel;
    viewModel.onOpenFileClick();  // no registry: nothing

    FakeReaderData reader;
    auto without = BusinessDelegator::create();
    without->init({&viewModel, &reader});
    viewModel.onOpenFileClick();  // no import registered: nothing

    FakeImport import;
    auto with = BusinessDelegator::create();
    with->init({&viewModel, &import});
    viewModel.onOpenFileClick();
    EXPECT_EQ(import.sources, std::vector<int>{0});
}

} // namespace

#include "WelcomeTest.moc"
