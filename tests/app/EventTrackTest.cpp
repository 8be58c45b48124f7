#include "BackendFixture.h"

#include "base/track/DotModel.h"
#include "base/track/EventTrackFile.h"
#include "base/track/EventTracker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace backend;

class EventTrackTest : public BackendTest {
protected:
    VirtualTimeSource time{1700000000000};

    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        log = testing::internal::GetCapturedStdout();
        BackendTest::TearDown();
    }
    std::string log;

    static QStringList saved()
    {
        return QFile::exists(EventTrackFile::filePath()) ? EventTrackFile::load() : QStringList{"<none>"};
    }
    // The batches devserver received, each checked as accepted.
    std::vector<QStringList> batches()
    {
        std::vector<QStringList> out;
        for (const devserver::Recorded &request : server.requests("dot/batch")) {
            EXPECT_EQ(request.error(), 0);
            QStringList dots;
            for (const QJsonValue &dot : request.batch())
                dots << dot.toString();
            out.push_back(dots);
        }
        return out;
    }
    bool waitForBatches(std::size_t n)
    {
        return test_support::spinUntil([&] { return server.count("dot/batch") >= int(n); });
    }
    // A full batch of new events, sent at once. Batches go out in order, so once it has arrived,
    // any batch sent before it has too.
    void sendBarrier(std::size_t batchesBefore)
    {
        const int missing = EventTrackService::kBatchSize - int(EventTrackService::instance().dotList.size());
        for (int i = 0; i < missing; ++i)
            EventTracker::track("p.a.barrier");
        ASSERT_TRUE(waitForBatches(batchesBefore + 1));
        const auto all = batches();
        ASSERT_EQ(all.size(), batchesBefore + 1);
        EXPECT_TRUE(all.back().back().contains("ea=barrier"));
    }
};

TEST_F(EventTrackTest, DotTexts)
{
    EventTracker::track("top_menu.click");
    EventTracker::track("top_menu.click.click_search.book-0607");
    EventTracker::track("setting.set.set_read.book-0607");
    EventTracker::track("a.b.c", {{"ev", "1"}});
    EventTracker::track("a.b.c", {{"el", "me"}, {"e", ""}, {"n", QVariant()}, {"i", 7}});
    auto &queue = EventTrackService::instance().dotList;
    ASSERT_EQ(queue.size(), 4u) << "an id of two parts is dropped";
    const QString sid = EventTrackService::instance().sid;
    EXPECT_EQ(sid.size(), 14);
    EXPECT_EQ(queue[0].getDot(), "tid=top_menu&dt=1700000000000&sid=" + sid + "&asid=" + sid
                                     + "&ec=click&ea=click_search&ct=1700000000&el=user")
        << "the first event of a run has no of";
    EXPECT_EQ(queue[1].getDot(), "tid=setting&dt=1700000000000&sid=" + sid + "&asid=" + sid
                                     + "&of=top_menu&ec=set&ea=set_read&ct=1700000000&el=user");
    EXPECT_TRUE(queue[2].getDot().endsWith("&ev=1&el=user"));
    EXPECT_TRUE(queue[3].getDot().endsWith("&el=me&n=null&i=7"));
}

TEST_F(EventTrackTest, QueueRules)
{
    Preferences::instance().flush();
    const int preferenceWrites = Preferences::instance().writeCount();
    for (int i = 1; i <= 14; ++i)
        EventTracker::track("p.a.n" + QString::number(i));
    time.advance(EventTrackService::kSaveDelayMs - 1);
    EXPECT_EQ(saved(), QStringList{"<none>"}) << "saved 3 s after the last event";
    time.advance(1);
    EXPECT_EQ(saved().size(), 14);
    // The preference file, with every book's description, is left alone.
    Preferences::instance().flush();
    EXPECT_EQ(Preferences::instance().writeCount(), preferenceWrites);
    EXPECT_FALSE(Preferences::instance().contains("eventTrackKey"));
    EXPECT_EQ(EventTrackService::instance().dotList.size(), 14u) << "nothing sent yet";

    EventTracker::track("p.a.n15");
    EXPECT_TRUE(EventTrackService::instance().dotList.empty()) << "the 15th sends all at once";
    EXPECT_EQ(saved(), QStringList{"<none>"}) << "a send removes the saved list";
    ASSERT_TRUE(waitForBatches(1));
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].size(), 15);
    EXPECT_TRUE(batches()[0][14].contains("ea=n15"));

    // The count-down runs on from the start of the service, not from the threshold send.
    EventTracker::track("p.a.late");
    time.advance(EventTrackService::kUploadIntervalMs - 3000);
    EXPECT_TRUE(EventTrackService::instance().dotList.empty());
    ASSERT_TRUE(waitForBatches(2));
    ASSERT_EQ(batches().size(), 2u);
    EXPECT_EQ(batches()[1].size(), 1);
    time.advance(EventTrackService::kUploadIntervalMs);
    time.advance(EventTrackService::kUploadIntervalMs);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    time.advance(EventTrackService::kUploadIntervalMs);
    const std::string quiet = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(quiet.find("[EventTracker] _sendDotList empty"), std::string::npos);
    // The empty intervals sent nothing.
    server.setClock(time.nowMs() / 1000);
    sendBarrier(2);
}

// Saved in the queue's own file, or in the preference file by an earlier version, or both.
class PreviousRunTest : public EventTrackTest, public testing::WithParamInterface<int> {};

TEST_P(PreviousRunTest, ThePreviousRunsEventsGoOutOnceTheServerSetIsChosen)
{
    const int where = GetParam();
    QStringList previous;
    if (where & 1) {
        Preferences::instance().setStringList("eventTrackKey", {"tid=old&x=1", "tid=old&x=2"});
        previous << "tid=old&x=1" << "tid=old&x=2";
    }
    if (where & 2) {
        EventTrackFile::save({"tid=old&x=3"});
        previous << "tid=old&x=3";
    }
    EventTracker::track("app.start.start.book-0607");
    EXPECT_EQ(saved(), QStringList{"<none>"}) << "the saved list is removed at start";
    EXPECT_FALSE(Preferences::instance().contains("eventTrackKey"));
    time.advance(10000);
    EXPECT_EQ(EventTrackService::instance().dotList.size(), 1u);
    EventTrackService::serverSetReady();
    ASSERT_TRUE(waitForBatches(1));
    ASSERT_EQ(batches().size(), 1u) << "nothing before the server set";
    EXPECT_EQ(batches()[0], previous);
    EventTrackService::serverSetReady();
    // This run's start event is saved, not sent with them.
    EXPECT_EQ(saved().size(), 1);
    // Once per run: the next batch is this run's own.
    sendBarrier(1);
    EXPECT_TRUE(batches()[1].front().startsWith("tid=app&"));
}

INSTANTIATE_TEST_SUITE_P(Where, PreviousRunTest, testing::Values(1, 2, 3));

TEST_F(EventTrackTest, AnUnreadableSavedQueueIsDroppedWithALogLine)
{
    QFile file(EventTrackFile::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[\"tid=old\", 3");
    file.close();
    EventTracker::track("app.start.start.book-0607");
    EventTrackService::serverSetReady();
    EXPECT_FALSE(QFile::exists(EventTrackFile::filePath()));
    sendBarrier(0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("are unreadable; removed"), std::string::npos);
    testing::internal::CaptureStdout();
}

TEST_F(EventTrackTest, TheBatchIsPostedToTheTrackingServer)
{
    for (int i = 0; i < EventTrackService::kBatchSize; ++i)
        EventTracker::track("p.a.n");
    ASSERT_TRUE(waitForBatches(1));
    const devserver::Recorded sent = server.requests("dot/batch").front();
    EXPECT_EQ(sent.method(), "POST");
    EXPECT_EQ(sent.field("v"), "1");
    EXPECT_EQ(QJsonDocument::fromJson(sent.field("m").toUtf8()).array().size(), 15);
    EXPECT_EQ(sent.batch().size(), 15);
    EXPECT_EQ(sent.error(), 0) << "signed as devserver expects";
}

TEST_F(EventTrackTest, AFailedUploadIsLoggedAndLost)
{
    const QString refusing = backend::refusingBaseUrl();
    struct Row {
        const char *name;
        bool refused;
        const char *line;
    } rows[] = {
        {"HTTP 500", false, "(500)"},
        {"connection refused", true, "(-1)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.refused)
            RequestAuthUtil::instance().dotBaseUrl = refusing;
        else
            ASSERT_TRUE(server.script("dot/batch", {{"mode", "http500"}}));
        for (int i = 0; i < EventTrackService::kBatchSize; ++i)
            EventTracker::track("p.a.n");
        std::string out;
        EXPECT_TRUE(test_support::spinUntil([&] {
            out += testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
            return out.find("[EventTracker] on error : ") != std::string::npos;
        }));
        const std::size_t at = out.find("[EventTracker] on error : ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find(row.line, at), std::string::npos) << out;
        EXPECT_EQ(saved(), QStringList{"<none>"});
        EXPECT_TRUE(EventTrackService::instance().dotList.empty());
    }
}

} // namespace
