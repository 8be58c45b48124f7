/*
 * Checks when the first-run guide appears and when its stored flag is written, using a preferences
 * file in a fresh temporary folder for each test. A guide reads the store only when virtual time
 * advances, so the test can observe it before and after that read. Only a stored value of 1 hides
 * the guide. A damaged settings file also counts as a returning user, as does a missing one beside
 * a book description.
 */
#include "business/home/main/guide/GuideViewModel.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

class GuideTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A new file per test means the guide key starts absent.
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    }

    VirtualTimeSource time;
    QTemporaryDir dir;
};

TEST_F(GuideTest, OnlyAStoredOneKeepsTheGuideHiddenAndNothingShowsBeforeTheRead)
{
    // Absent, 0, 2 and −1 must all show the guide; only 1 hides it.
    const std::vector<std::optional<qint64>> stored = {std::nullopt, 0, 2, -1, 1};
    for (const std::optional<qint64> &value : stored) {
        Preferences::instance().remove(GuideViewModel::kAppFirstGuideKey);
        if (value)
            Preferences::instance().setInt(QStringLiteral("kAppFirstGuideKey"), *value);
        GuideViewModel guide;
        // Before the read, the guide is hidden and on step 1.
        EXPECT_FALSE(guide.showGuide());
        EXPECT_EQ(guide.step(), 1);
        time.advance(0);
        EXPECT_EQ(guide.showGuide(), value != 1) << (value ? *value : -99);
        // Hidden at start-up stores the same 1 again; shown stores nothing yet.
        EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey),
                  value == 1 ? std::optional<qint64>(1) : value);
    }
}

TEST_F(GuideTest, TheStepsEndWithOneStoredOnlyWhenTheGuideIsHidden)
{
    GuideViewModel guide;
    int notified = 0;
    // Counts every notification; four are expected across the start-up read and the three updates.
    guide.addListener([&] { ++notified; });
    time.advance(0);
    ASSERT_TRUE(guide.showGuide());

    guide.updateStep(2);
    EXPECT_EQ(guide.step(), 2);
    guide.updateStep(0);
    EXPECT_EQ(guide.step(), 0);
    // Moving between steps stores nothing; only hiding the guide writes 1.
    EXPECT_FALSE(Preferences::instance().contains(GuideViewModel::kAppFirstGuideKey));

    guide.updateGuideShow(false);
    EXPECT_FALSE(guide.showGuide());
    EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey), 1);
    EXPECT_EQ(notified, 4);

    // A later run reads the 1 just stored and stays hidden.
    GuideViewModel nextRun;
    time.advance(0);
    EXPECT_FALSE(nextRun.showGuide());
}

// Settings reset after their file was found damaged belong to a returning user: no guide, and
// the next start shows none either.
TEST_F(GuideTest, AStoreResetFromADamagedFileIsNoFirstRun)
{
    const QString file = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The JSON is cut off mid-key, so the store cannot parse it and starts reset.
        damaged.write(R"({"version": 1, "entries": {"kAppFirstGuideKey": {"type": "int", "value": "1"}}, "vers)");
    }
    Preferences::useFile(file);
    ASSERT_TRUE(Preferences::instance().damagedAtStart());
    GuideViewModel guide;
    time.advance(0);
    EXPECT_FALSE(guide.showGuide());
    EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey), 1);
}

// Settings deleted beside a book's description (its file in the value folder, named by no entry)
// belong to a returning user too; a description file alone makes no returning user of a home with
// none.
TEST_F(GuideTest, ADeletedSettingsFileBesideADescriptionIsNoFirstRun)
{
    const QString folder = dir.filePath(QStringLiteral("preferences.d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // An unrelated file in the value folder must not count as a returning user.
        QFile notes(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    {
        GuideViewModel guide;
        time.advance(0);
        EXPECT_TRUE(guide.showGuide());
    }
    {
        const QByteArray key = "kBookInfoModelPrefixKey-a.txt";
        // The description's name is the hex SHA-1 of its key plus .json, so it matches no entry in
        // the reset store.
        QFile description(folder + "/" + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
                          + ".json");
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write(R"({"name": "a.txt"})");
    }
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    GuideViewModel guide;
    time.advance(0);
    EXPECT_FALSE(guide.showGuide());
    EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey), 1);
}

TEST_F(GuideTest, AGuideGoneBeforeTheReadNeverTouchesTheStore)
{
    {
        GuideViewModel guide;
        // Disposed before any time passes, the guide must neither read nor write the flag.
        guide.dispose();
    }
    time.advance(0);
    EXPECT_FALSE(Preferences::instance().contains(GuideViewModel::kAppFirstGuideKey));
}

} // namespace
