#include "SearchTestSupport.h"
#include "TestSupport.h"

#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestInterceptor.h"
#include "base/track/EventTrackService.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "business/home/main/modules/search/BookSearchIndex.h"
#include "business/home/main/modules/search/DeveloperCommands.h"
#include "business/home/main/modules/search/SearchViewModel.h"
#include "business/index/Index.h"
#include "embedding/UiTaskQueue.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/Workers.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <atomic>
#include <semaphore>

#include <gtest/gtest.h>

namespace {

using S = SearchViewModel;
using namespace search_test;

const QString kOnHead = QStringLiteral("DEV DOMAIN ON ");
const QString kOffHead = QStringLiteral("DEV DOMAIN OFF ");
const QString kPhrase = QStringLiteral("abc 123 .,! XYZ");

// `matches` lines hold the keyword "钥匙" once each, among lines that do not.
QList<QStringList> linesWithMatches(int matches)
{
    QStringList first;
    QStringList second;
    for (int i = 0; i < matches; ++i) {
        QStringList &chapter = i % 2 ? second : first;
        chapter << QStringLiteral("第%1行有钥匙在这里。后面一句。").arg(i) << QStringLiteral("没有的一行。");
    }
    return {first, second};
}

struct Tracked {
    QString ea;
    QString od;
    QString op;
};

class SearchViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        search = std::make_unique<S>();
        search->setCharWidth(12);
        search->setDeveloperCommands(DeveloperCommands(QStringLiteral("PROXY ENABLE"), QStringLiteral("PROXY DISABLE"),
                                                       kOnHead, kOffHead, kPhrase));
        BusinessDelegator::create()->init({&sidebar, search.get(), &readerData, &reader});
    }
    void TearDown() override
    {
        Index::workerPool().waitForIdle();
        search.reset();
        EventTrackService::resetForTests();
    }

    // The reader holds `tree`; the search takes it once loading ends.
    void open(std::shared_ptr<BookDataModel> tree)
    {
        readerData.tree = std::move(tree);
        search->onLoadingStatusChanged(false);
        time.advance(S::kReloadDelayMs);
        ASSERT_EQ(search->bookData(), readerData.tree);
    }
    void type(const QString &text)
    {
        search->onTextChanged(text);
        waitForSearch();
    }
    void waitForSearch()
    {
        ASSERT_TRUE(test_support::spinUntil([this] { return !search->searching(); }));
    }
    std::vector<Tracked> tracked(const char *action) const
    {
        std::vector<Tracked> found;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.tid != "search" || dot.ea != action)
                continue;
            Tracked event{dot.ea, {}, {}};
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{})) {
                if (key == "od")
                    event.od = value.toString();
                else if (key == "op")
                    event.op = value.toString();
            }
            found.push_back(event);
        }
        return found;
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const S::Hit &hit : search->showSentences())
            texts << hit.sentenceData().originContent().toString();
        return texts;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    RightSidebarViewModel sidebar;
    FakeReaderData readerData;
    FakeReader reader;
    std::unique_ptr<S> search;
};

// Pages of twenty, each reached by scrolling to the end of the list.
TEST_F(SearchViewModelTest, ResultsComeInPagesOfTwenty)
{
    struct Case {
        int matches;
        // Shown count and footer after the search, then after each scroll to the end.
        std::vector<std::pair<int, QString>> pages;
    };
    const std::vector<Case> cases = {
        {45, {{20, kFooterMore}, {40, kFooterMore}, {45, kFooterAll}, {45, kFooterAll}}},
        {20, {{20, kFooterAll}, {20, kFooterAll}}},
        {1, {{1, kFooterAll}}},
        {0, {{0, kFooterNone}, {0, kFooterNone}}},
    };
    for (const Case &c : cases) {
        open(makeTree(linesWithMatches(c.matches)));
        type(QStringLiteral(" 钥匙 "));
        EXPECT_EQ(search->keyword(), QStringLiteral("钥匙"));
        EXPECT_EQ(search->matchedCount(), c.matches);
        for (size_t step = 0; step < c.pages.size(); ++step) {
            if (step > 0)
                search->onScrolledToEnd();
            EXPECT_EQ(search->showSentences().size(), c.pages[step].first) << c.matches << " step " << step;
            EXPECT_EQ(search->footerText(), c.pages[step].second) << c.matches << " step " << step;
        }
        EXPECT_EQ(search->nothingFound(), c.matches == 0);
        // In book order: the first chapter's lines, then the second's.
        if (c.matches >= 2) {
            EXPECT_TRUE(shownTexts().first().startsWith(QStringLiteral("第0行")));
        }
        EXPECT_EQ(tracked("click_search").size(), 1u) << c.matches;
        EventTrackService::resetForTests();
    }
}

// The index is laid out on a worker as soon as the book is open. A first search that comes
// before it is ready waits for it on its own worker, never on the UI thread; one that comes after
// costs what any later search does.
TEST_F(SearchViewModelTest, TheFirstSearchFindsTheIndexReadyOrWaitsForIt)
{
    for (const bool heldUntilTheSearch : {false, true}) {
        std::counting_semaphore<> started{0};
        std::counting_semaphore<> release{0};
        search->setBeforeIndexBuild([&] {
            started.release();
            if (heldUntilTheSearch)
                release.acquire();
        });
        open(makeTree(linesWithMatches(3)));
        // Begun without any keystroke.
        started.acquire();
        if (!heldUntilTheSearch)
            Index::workerPool().waitForIdle();
        search->onTextChanged(QStringLiteral("钥匙"));
        if (heldUntilTheSearch) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            EXPECT_TRUE(search->searching());
            EXPECT_EQ(search->footerText(), S::kFooterLoading);
            release.release();
        }
        waitForSearch();
        EXPECT_EQ(search->matchedCount(), 3) << heldUntilTheSearch;
        EXPECT_EQ(search->footerText(), S::kFooterAll) << heldUntilTheSearch;
        Index::workerPool().waitForIdle();
    }
}

// A book closed or replaced, or the panel gone, while its index is still being laid out: the
// search answers for the book shown now, and the old tree is let go once the worker is done.
TEST_F(SearchViewModelTest, ABookLeftWhileItsIndexIsLaidOutIsLetGo)
{
    enum class Then { replaced, closed, panelGone };
    // The panel goes last: the view model does not come back.
    for (const Then then : {Then::replaced, Then::closed, Then::panelGone}) {
        std::counting_semaphore<> started{0};
        std::counting_semaphore<> release{0};
        std::atomic_int layouts{0};
        search->setBeforeIndexBuild([&] {
            // Only the first book's layout is held.
            if (layouts.fetch_add(1) == 0) {
                started.release();
                release.acquire();
            }
        });
        auto first = makeTree(linesWithMatches(3));
        const std::weak_ptr<BookDataModel> firstSeen = first;
        open(std::move(first));
        started.acquire();
        int expected = 0;
        switch (then) {
        case Then::replaced:
            open(makeTree(linesWithMatches(5)));
            expected = 5;
            break;
        case Then::closed:
            open(nullptr);
            break;
        case Then::panelGone:
            search.reset();
            break;
        }
        if (search) {
            type(QStringLiteral("钥匙"));
            EXPECT_EQ(search->matchedCount(), expected) << int(then);
        }
        readerData.tree.reset();
        release.release();
        Index::workerPool().waitForIdle();
        EXPECT_TRUE(firstSeen.expired()) << int(then);
    }
}

// A book divided anew: the reader lets go of its tree before the new division is made, and the
// search lets go of it on the same word, not when its reload comes, after the division began.
TEST_F(SearchViewModelTest, ATreeTheReaderLetsGoOfBeforeTheNextIsLetGoOfAtOnce)
{
    auto tree = makeTree(linesWithMatches(3));
    const std::weak_ptr<BookDataModel> seen = tree;
    open(std::move(tree));
    Index::workerPool().waitForIdle();
    readerData.tree.reset();
    search->onLoadingStatusChanged(true);
    search->onBookDataLetGo();
    EXPECT_EQ(search->bookData(), nullptr);
    EXPECT_TRUE(seen.expired()) << "the search still holds the tree let go of";
}

TEST_F(SearchViewModelTest, ABlankKeywordShowsNothingAndRecordsNothing)
{
    open(makeTree(linesWithMatches(3)));
    type(QStringLiteral("钥匙"));
    ASSERT_EQ(search->showSentences().size(), 3);
    EventTrackService::resetForTests();
    type(QStringLiteral("   "));
    EXPECT_EQ(search->keyword(), QString());
    EXPECT_TRUE(search->showSentences().isEmpty());
    EXPECT_EQ(search->matchedCount(), 0);
    EXPECT_FALSE(search->hasEntries());
    EXPECT_FALSE(search->nothingFound());
    EXPECT_TRUE(tracked("click_search").empty());
}

TEST_F(SearchViewModelTest, EveryKeystrokeSearchesAndIsRecorded)
{
    open(makeTree({{QStringLiteral("ab在这里。a在那里。")}}));
    search->onTextChanged(QStringLiteral("a"));
    search->onTextChanged(QStringLiteral("ab"));
    waitForSearch();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("ab在这里。")});
    const auto events = tracked("click_search");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].od, "a");
    EXPECT_EQ(events[1].od, "ab");
}

// An older search that finishes after a newer one has no say in what is shown.
TEST_F(SearchViewModelTest, AStaleResultIsDropped)
{
    open(makeTree({{QStringLiteral("ab在这里。"), QStringLiteral("a在那里。"), QStringLiteral("只有a。")}}));
    std::counting_semaphore<> release{0};
    std::counting_semaphore<> olderStarted{0};
    search->setBeforeMatch([&](const QString &keyword) {
        if (keyword == QLatin1String("a")) {
            olderStarted.release();
            release.acquire();
        }
    });
    search->onTextChanged(QStringLiteral("a"));
    olderStarted.acquire();
    search->onTextChanged(QStringLiteral("ab"));
    waitForSearch();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("ab在这里。")});
    EXPECT_EQ(search->footerText(), kFooterAll);

    release.release();
    Index::workerPool().waitForIdle();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("ab在这里。")});
    EXPECT_EQ(search->matchedCount(), 1);
    EXPECT_EQ(search->keyword(), QStringLiteral("ab"));
}

// The panel goes while its search runs: the result handed back afterwards finds nobody to show
// it to and touches nothing.
TEST_F(SearchViewModelTest, APanelGoneWhileItsSearchRunsIsNotTouched)
{
    open(makeTree(linesWithMatches(3)));
    struct Gate {
        std::binary_semaphore started{0};
        std::binary_semaphore release{0};
    };
    const auto gate = std::make_shared<Gate>();
    search->setBeforeMatch([gate](const QString &) {
        gate->started.release();
        gate->release.acquire();
    });
    search->onTextChanged(QStringLiteral("钥匙"));
    gate->started.acquire();
    search.reset();
    gate->release.release();
    Index::workerPool().waitForIdle();
    ASSERT_TRUE(test_support::spinUntil([] { return Index::uiTasks().pending() == 0; }));
}

TEST_F(SearchViewModelTest, TheSnippetKeepsTheMatchWithinTheCapacity)
{
    EXPECT_EQ(S::capacityFor(222, 12), 32);
    EXPECT_EQ(S::capacityFor(500, 12), 2 * 39);
    EXPECT_EQ(S::capacityFor(222, 0), 0);

    const QString forty = QString(38, QLatin1Char('x')) + QStringLiteral("KY");
    struct Case {
        QString text;
        QString keyword;
        int capacity;
        QStringList runs;
    };
    const std::vector<Case> cases = {
        // Fits: shown whole.
        {QStringLiteral("abcKYdef"), QStringLiteral("KY"), 32, {"abc", "KY", "def"}},
        // The match ends at 40 with capacity 32: the first 13 characters become "...".
        {forty + QStringLiteral("tail"), QStringLiteral("KY"), 32,
         {QStringLiteral("...") + QString(25, QLatin1Char('x')), "KY", "tail"}},
        // Only the text up to a second match.
        {QStringLiteral("aKYbKYcKYd"), QStringLiteral("KY"), 32, {"a", "KY", "b"}},
        // Narrow: the cut stops at the match, never in it nor past the text.
        {QStringLiteral("0123456789KY"), QStringLiteral("KY"), 2, {"...", "KY", ""}},
        {QStringLiteral("0123456789KY"), QStringLiteral("KY"), 0, {"...", "KY", ""}},
        {QStringLiteral("0123456789KY"), QStringLiteral("KY"), -8, {"...", "KY", ""}},
        {QStringLiteral("KYxxxxxxxx"), QStringLiteral("KY"), 1, {"", "KY", "xxxxxxxx"}},
        // A keyword the "..." holds.
        {QStringLiteral("abcdefghij.klm.n"), QStringLiteral("."), 5, {"...", ".", "klm"}},
        // A keyword longer than the capacity stays whole.
        {QStringLiteral("ab") + QString(40, QLatin1Char('k')), QString(40, QLatin1Char('k')), 32,
         {"...", QString(40, QLatin1Char('k')), ""}},
    };
    for (const Case &c : cases) {
        const QStringList runs = S::snippetRuns(c.text, c.keyword, c.capacity);
        EXPECT_EQ(runs, c.runs) << c.text.toStdString() << " / " << c.capacity;
        EXPECT_LE(runs.join(QString()).size(), std::max<qsizetype>(c.text.size(), 3 + c.keyword.size()));
    }
}

TEST_F(SearchViewModelTest, TheCapacityFollowsTheSidebarWidth)
{
    EXPECT_EQ(search->maxShowTextNum(), 32);
    sidebar.dragStart(1000);
    sidebar.dragUpdate(700);
    // 522 wide, kept to 500: 2 x floor(476 / 12).
    EXPECT_EQ(search->maxShowTextNum(), 78);
}

// The search reads the parsed text: a filter that hides text in the reader hides nothing here.
TEST_F(SearchViewModelTest, FindsTextThatAFilterHides)
{
    auto tree = makeTree({{QStringLiteral("广告钥匙。正文。")}});
    tree->paragraphList.first()->sentenceList.first().setContent(QString());
    open(tree);
    type(QStringLiteral("钥匙"));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("广告钥匙。")});
}

TEST_F(SearchViewModelTest, HitsAcrossSentenceEndsDoNotCount)
{
    // "。正" spans two sentences; "aa" overlaps a sentence end before a match inside the next.
    open(makeTree({{QStringLiteral("一句。正文a。aa。")}}));
    type(QStringLiteral("。正"));
    EXPECT_EQ(search->matchedCount(), 0);
    type(QStringLiteral("a。a"));
    EXPECT_EQ(search->matchedCount(), 0);
    type(QStringLiteral("aa"));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("aa。")});
}

TEST_F(SearchViewModelTest, ABookChangeClearsTheSearchAfterTwoHundredMilliseconds)
{
    QStringList cleared;
    QObject::connect(search.get(), &S::fieldCleared, [&] { cleared << "cleared"; });
    open(makeTree(linesWithMatches(3)));
    type(QStringLiteral("钥匙"));
    ASSERT_EQ(search->showSentences().size(), 3);
    cleared.clear();

    // The same tree again: the results stay.
    search->onBookInfoUpdate(nullptr);
    time.advance(S::kReloadDelayMs);
    EXPECT_EQ(search->showSentences().size(), 3);
    EXPECT_TRUE(cleared.isEmpty());

    // Loading started: nothing.
    readerData.tree = makeTree(linesWithMatches(5));
    search->onLoadingStatusChanged(true);
    time.advance(S::kReloadDelayMs * 2);
    EXPECT_NE(search->bookData(), readerData.tree);

    search->onLoadingStatusChanged(false);
    time.advance(S::kReloadDelayMs - 1);
    EXPECT_EQ(search->showSentences().size(), 3);
    time.advance(1);
    EXPECT_EQ(search->bookData(), readerData.tree);
    EXPECT_TRUE(search->showSentences().isEmpty());
    EXPECT_EQ(search->keyword(), QString());
    EXPECT_EQ(cleared, QStringList{"cleared"});
    type(QStringLiteral("钥匙"));
    EXPECT_EQ(search->matchedCount(), 5);
}

TEST_F(SearchViewModelTest, WithoutABookNothingIsFound)
{
    type(QStringLiteral("钥匙"));
    EXPECT_TRUE(search->showSentences().isEmpty());
    EXPECT_EQ(search->footerText(), kFooterNone);
    EXPECT_TRUE(search->nothingFound());
}

TEST_F(SearchViewModelTest, AResultJumpsToItsParagraphAndStopsSpeech)
{
    open(makeTree(linesWithMatches(4)));
    type(QStringLiteral("钥匙"));
    ASSERT_EQ(search->showSentences().size(), 4);
    const S::Hit third = search->showSentences().at(2);
    search->jumpToResult(2);
    ASSERT_EQ(reader.scrolledTo.size(), 1);
    EXPECT_EQ(reader.scrolledTo.first(), third.paragraph);
    // The found sentence itself, for a paragraph taller than the page.
    EXPECT_EQ(reader.scrolledSentences.first(), third.sentence);
    EXPECT_EQ(reader.stops, 1);
    auto clicks = tracked("click_search_result");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].od, QStringLiteral("钥匙"));
    EXPECT_EQ(clicks[0].op, "3");

    // The reader moved to another tree before the search reloaded: no jump, speech still stops.
    readerData.tree = makeTree(linesWithMatches(4));
    search->jumpToResult(0);
    EXPECT_EQ(reader.scrolledTo.size(), 1);
    EXPECT_EQ(reader.stops, 2);
    EXPECT_EQ(tracked("click_search_result").size(), 2u);
}

TEST_F(SearchViewModelTest, ThePositionTextFollowsChapterAndParagraph)
{
    open(makeTree({{QStringLiteral("第一段钥匙。"), QStringLiteral("第二段。")},
                   {QStringLiteral("一段。"), QStringLiteral("二段钥匙。")}}));
    type(QStringLiteral("钥匙"));
    ASSERT_EQ(search->showSentences().size(), 2);
    EXPECT_EQ(search->progressInBook(search->showSentences().at(0).sentenceData()), "0.0%");
    // Chapter 1 of 2, paragraph 1 of 2: (1/2 + 1/2/2) x 100.
    EXPECT_EQ(search->progressInBook(search->showSentences().at(1).sentenceData()), "75.0%");
}

// Typing a development-server command sends none of its pass phrase to tracking, not even the
// texts on the way; the commands still work, and the proxy ones are ordinary texts.
TEST_F(SearchViewModelTest, ThePassPhraseNeverReachesTracking)
{
    open(makeTree({{QStringLiteral("正文。DEV DOMAIN ON abd 12。")}}));
    // Every event recorded, before a batch of fifteen could leave the queue.
    std::vector<Tracked> events;
    auto typeKept = [&](const QString &text) {
        search->onTextChanged(text);
        waitForSearch();
        for (const Tracked &event : tracked("click_search"))
            events.push_back(event);
        EventTrackService::resetForTests();
    };
    for (const QString &command : {kOnHead + kPhrase, kOffHead + kPhrase}) {
        for (qsizetype n = 1; n <= command.size(); ++n)
            typeKept(command.left(n));
    }
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("kDevDomain")), false);
    typeKept(kOnHead + kPhrase);
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("kDevDomain")), true);
    // A pasted phrase, and one with a typo.
    typeKept(QStringLiteral("x ") + kPhrase);
    typeKept(kOnHead + QStringLiteral("abd 12"));

    ASSERT_FALSE(events.empty());
    for (const Tracked &event : events) {
        EXPECT_FALSE(event.od.contains(kPhrase.left(2))) << event.od.toStdString();
        EXPECT_FALSE(event.od.startsWith(kOnHead)) << event.od.toStdString();
        EXPECT_FALSE(event.od.startsWith(kOffHead)) << event.od.toStdString();
    }
    // The heads themselves carry no secret.
    const auto recorded = [&](const QString &od) {
        return std::any_of(events.begin(), events.end(), [&](const Tracked &e) { return e.od == od; });
    };
    EXPECT_TRUE(recorded(QStringLiteral("DEV DOMAIN ON")));
    EXPECT_TRUE(recorded(QStringLiteral("DEV DOMAIN OFF")));

    // A result clicked while the field holds a command is not recorded either.
    ASSERT_EQ(search->showSentences().size(), 1);
    search->jumpToResult(0);
    EXPECT_EQ(reader.scrolledTo.size(), 1);
    EXPECT_TRUE(tracked("click_search_result").empty());

    typeKept(QStringLiteral("PROXY ENABLE"));
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("kProxyEnable")), true);
    typeKept(QStringLiteral("PROXY DISABLE"));
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("kProxyEnable")), false);
    EXPECT_EQ(events.back().od, QStringLiteral("PROXY DISABLE"));
}

// The proxy command only routes the shared client: every request still verifies the server.
TEST_F(SearchViewModelTest, TheProxyCommandKeepsCertificateChecks)
{
    struct VerifyRecorder : RequestInterceptor {
        std::vector<QSslSocket::PeerVerifyMode> modes;
        void onRequest(QNetworkRequest &request) override { modes.push_back(request.sslConfiguration().peerVerifyMode()); }
    };
    Request::resetForTests();
    auto recorder = std::make_shared<VerifyRecorder>();
    Request::addInterceptor(recorder);
    const QString previousBase = RequestAuthUtil::instance().apiBaseUrl;
    RequestAuthUtil::instance().apiBaseUrl = QStringLiteral("https://127.0.0.1:9/");
    for (const QString &command : {QStringLiteral("PROXY ENABLE"), QStringLiteral("PROXY DISABLE")}) {
        search->onTextChanged(command);
        bool done = false;
        auto call = [&]() -> QCoro::Task<void> {
            try {
                auto request = Request::get(QStringLiteral("v1/book/skuList"));
                co_await std::move(request);
            } catch (...) {
            }
            done = true;
        };
        call();
        EXPECT_TRUE(test_support::spinUntil([&] { return done; }, 20000)) << command.toStdString();
    }
    RequestAuthUtil::instance().apiBaseUrl = previousBase;
    Request::resetForTests();
    ASSERT_EQ(recorder->modes.size(), 2u);
    for (QSslSocket::PeerVerifyMode mode : recorder->modes)
        EXPECT_EQ(mode, QSslSocket::VerifyPeer);
}

TEST_F(SearchViewModelTest, CommandsComeFromTheSettingsFiles)
{
    const QString installed = dir.filePath(QStringLiteral("installed.json"));
    const QString user = dir.filePath(QStringLiteral("user.json"));
    QFile a(installed);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(R"({"developerCommands": {"proxyOn": "AAAA BBBBBBB", "proxyOff": "AAAA CCCCCCCC",
               "devDomainOnHead": "DEV DOMAIN ON ", "devDomainOffHead": "DEV DOMAIN OFF ",
               "passPhrase": "one"}})");
    a.close();
    QFile b(user);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(R"({"developerCommands": {"passPhrase": "two"}})");
    b.close();
    const DeveloperCommands commands = DeveloperCommands::fromFiles({installed, user});
    using C = DeveloperCommands::Command;
    EXPECT_EQ(commands.match("AAAA BBBBBBB"), C::proxyOn);
    EXPECT_EQ(commands.match("AAAA CCCCCCCC"), C::proxyOff);
    EXPECT_EQ(commands.match("DEV DOMAIN ON two"), C::devDomainOn);
    EXPECT_EQ(commands.match("DEV DOMAIN OFF two"), C::devDomainOff);
    EXPECT_EQ(commands.match("DEV DOMAIN ON one"), C::none);
    EXPECT_EQ(commands.match("AAAA BBBBBBB "), C::none);
    // Nothing set: nothing matches, not even the empty text.
    const DeveloperCommands none;
    EXPECT_EQ(none.match(QString()), C::none);
    EXPECT_EQ(none.match("DEV DOMAIN ON "), C::none);
    EXPECT_FALSE(none.mayHoldPassPhrase("DEV DOMAIN ON x"));
}

} // namespace
