#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/titleBar/TitleBarViewModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kProductName = QStringLiteral("Quorvel听书");

struct TitleCase {
    const char *what;
    std::optional<QString> name;
    std::optional<QString> customName;
    std::optional<double> progress;
    QString title;
};

QString titled(const QString &name, const QString &progress)
{
    return QStringLiteral("  ") + name + QStringLiteral("  ") + progress;
}

TEST(TitleBarTest, TheTitleFollowsTheNameAndProgressRules)
{
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    // An emoji (two code units) straddling the 20th unit.
    const QString emojiAtCut = QStringLiteral("abcdefghijklmnopqrs") + QStringLiteral("😀") + QStringLiteral("tail");
    const std::vector<TitleCase> cases = {
        {"no name", std::nullopt, std::nullopt, 0.5, kProductName},
        {"a custom name without a name", std::nullopt, QStringLiteral("mine"), 0.5, kProductName},
        {"only the last dot goes", QStringLiteral("a.b.c"), std::nullopt, 0.25, titled("a.b", "25.0%")},
        {"no dot", QStringLiteral("story"), std::nullopt, std::nullopt, titled("story", "0.0%")},
        {"the custom name wins, cut at its dot", QStringLiteral("story.txt"), QStringLiteral("Vol.2"), 1.0,
         titled("Vol", "100.0%")},
        {"progress rounds to one digit", QStringLiteral("story.txt"), std::nullopt, 0.4567, titled("story", "45.7%")},
        {"nearly done reads 100.0%", QStringLiteral("story.txt"), std::nullopt, 0.99999, titled("story", "100.0%")},
        {"exactly 20 stays whole", twenty + QStringLiteral(".txt"), std::nullopt, 0.0, titled(twenty, "0.0%")},
        {"25 are cut to 20", twenty + QStringLiteral("uvwxy.txt"), std::nullopt, 0.0, titled(twenty + "...", "0.0%")},
        {"a surrogate pair is never split", emojiAtCut, std::nullopt, 0.0,
         titled(QStringLiteral("abcdefghijklmnopqrs..."), "0.0%")},
    };
    for (const TitleCase &c : cases) {
        BookInfoModel book({.name = c.name, .customName = c.customName, .progress = c.progress});
        EXPECT_EQ(TitleBarViewModel::titleFor(&book), c.title) << c.what;
    }
    EXPECT_EQ(TitleBarViewModel::titleFor(nullptr), kProductName);
}

TEST(TitleBarTest, EveryBookEventRecomputesAndNotifiesEvenWhenTheTextStays)
{
    TitleBarViewModel viewModel;
    EXPECT_EQ(viewModel.title(), QStringLiteral("Quorvel听书"));
    int notified = 0;
    viewModel.addListener([&] { ++notified; });

    BookInfoModel book({.name = QStringLiteral("story.txt"), .progress = 0.25});
    viewModel.onBookInfoUpdate(&book);
    EXPECT_EQ(viewModel.title(), titled("story", "25.0%"));
    viewModel.onReadProgressChanged(&book);
    viewModel.onChapterChanged(&book);
    book.customName = QStringLiteral("Mine");
    viewModel.onUserCustomBookName(&book);
    EXPECT_EQ(viewModel.title(), titled("Mine", "25.0%"));
    EXPECT_EQ(notified, 4);

    viewModel.onBookInfoUpdate(nullptr);
    EXPECT_EQ(viewModel.title(), kProductName);
}

} // namespace
