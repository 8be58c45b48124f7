// The preference writer's outcome crosses from its thread to the store's: it reaches the store's
// callbacks only on the store's thread, only once the files hold what it reports, and once; a
// delivery still queued when the writer goes is made by its destructor and never after.

#include "Hold.h"

#include "framework/core/PreferencesWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using WrittenKeys = QList<std::pair<QString, quint64>>;

struct WriterDelivery {
    QThread *thread = nullptr;
    WrittenKeys written;
    // What the value file held when its write was reported.
    QByteArray onDisk;
};

class PreferencesWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writer = std::make_unique<PreferencesWriter>(
            dir.filePath("preferences.json"), dir.filePath("preferences.d"),
            [this](const QString &line) { logs.append(line); }, nullptr,
            [this](const WrittenKeys &written) {
                QFile file(dir.filePath("preferences.d/a.json"));
                const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                deliveries.push_back({QThread::currentThread(), written, bytes});
            });
    }
    // A thread a failed test left held ends, so the writer can be joined.
    void TearDown() override { hold.release(); }
    static PreferencesWriter::Job valueJob(const QString &text, quint64 generation, test_support::Hold *hold = nullptr)
    {
        PreferencesWriter::Job job;
        job.encode = [] { return QByteArray("{}"); };
        job.files.insert(QStringLiteral("a.json"), {QStringLiteral("a"), text, generation});
        if (hold)
            job.beforeValueFileCommit = [hold](const QString &) { hold->begin(); };
        return job;
    }
    // Takes what is posted to this thread, without ever waiting in the event loop (whose wake-up
    // would order the threads by itself), until a delivery has come.
    bool takePostedUntilDelivered()
    {
        const QDeadlineTimer deadline(30000);
        while (deliveries.empty() && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents();
            std::this_thread::yield();
        }
        return !deliveries.empty();
    }

    QTemporaryDir dir;
    QStringList logs;
    std::vector<WriterDelivery> deliveries;
    test_support::Hold hold;
    // Last: it goes first, its thread still finding all of the above.
    std::unique_ptr<PreferencesWriter> writer;
};

TEST_F(PreferencesWriterTest, TheOutcomeReachesTheStoresThreadOnceTheFilesHoldIt)
{
    writer->submit(valueJob(QStringLiteral("first"), 7, &hold));
    ASSERT_TRUE(hold.waitUntilBegun());
    // The writer holds the file unwritten: nothing it could report is taken.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(deliveries.empty());
    hold.release();

    ASSERT_TRUE(takePostedUntilDelivered());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].thread, QThread::currentThread());
    EXPECT_EQ(deliveries[0].written, (WrittenKeys{{QStringLiteral("a"), 7}}));
    EXPECT_EQ(deliveries[0].onDisk, "first");
    EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
    // Delivered once: a later turn of the loop brings nothing more.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deliveries.size(), 1u);
}

// The store goes right after a write it never took from the loop: the destructor hands it over,
// and the delivery left queued must not run into a writer that is gone.
TEST_F(PreferencesWriterTest, ADeliveryStillQueuedWhenTheWriterGoesIsMadeOnceByItsDestructor)
{
    writer->submit(valueJob(QStringLiteral("last"), 3));
    writer.reset();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].thread, QThread::currentThread());
    EXPECT_EQ(deliveries[0].written, (WrittenKeys{{QStringLiteral("a"), 3}}));
    EXPECT_EQ(deliveries[0].onDisk, "last");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deliveries.size(), 1u);
}

} // namespace
