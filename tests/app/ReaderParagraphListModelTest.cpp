#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "framework/core/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<BookDataModel> bookOf(int paragraphs)
{
    QList<std::shared_ptr<ParagraphDataModel>> list;
    for (int i = 0; i < paragraphs; ++i) {
        auto paragraph = std::make_shared<ParagraphDataModel>();
        paragraph->bookParagraphIndex = i;
        list.append(paragraph);
    }
    return std::make_shared<BookDataModel>(std::make_shared<BookInfoModel>(), QList<std::shared_ptr<ChapterDataModel>>{},
                                           list);
}

struct Counts {
    int resets = 0;
    int revisions = 0;
};


TEST(ReaderParagraphListModelTest, RowsAreTheParagraphsThenTheEnd)
{
    ReaderParagraphListModel model;
    EXPECT_EQ(model.rowCount(), 0) << "no book draws nothing";
    model.setBookData(bookOf(0));
    EXPECT_EQ(model.rowCount(), 0) << "an empty book draws nothing";

    const auto book = bookOf(3);
    model.setBookData(book);
    ASSERT_EQ(model.rowCount(), 4);
    const auto roles = model.roleNames();
    const int isEnd = roles.key("isEnd");
    const int index = roles.key("paragraphIndex");
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(model.data(model.index(row), isEnd).toBool(), row == 3) << row;
        EXPECT_EQ(model.data(model.index(row), index).toInt(), row) << row;
    }
    // Rows are the tree's own paragraphs, not copies.
    EXPECT_EQ(model.paragraphAt(2), book->paragraphList[2]);
    EXPECT_EQ(model.paragraphAt(3), nullptr);
    EXPECT_EQ(model.paragraphAt(-1), nullptr);
    EXPECT_FALSE(model.data(model.index(4), isEnd).isValid());
}

// A new tree starts the rows over; the same tree, whatever a text filter did to it, keeps the
// rows (and so the list's place) and only makes them read their text again.
TEST(ReaderParagraphListModelTest, OnlyANewTreeStartsTheRowsOver)
{
    ReaderParagraphListModel model;
    Counts counts;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++counts.resets; });
    QObject::connect(&model, &ReaderParagraphListModel::revisionChanged, [&] { ++counts.revisions; });

    const auto book = bookOf(5);
    model.setBookData(book);
    EXPECT_EQ(counts.resets, 1);
    model.setBookData(book);
    EXPECT_EQ(counts.resets, 1) << "the same tree keeps the rows";
    EXPECT_EQ(counts.revisions, 2);

    model.setBookData(bookOf(2));
    EXPECT_EQ(counts.resets, 2);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(ReaderParagraphListModelTest, FollowsTheReaderData)
{
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    ReaderDataViewModel readerData;
    ReaderParagraphListModel model;
    int revisions = 0;
    QObject::connect(&model, &ReaderParagraphListModel::revisionChanged, [&] { ++revisions; });
    model.setReaderData(&readerData);
    EXPECT_EQ(model.readerData(), &readerData);
    EXPECT_EQ(model.rowCount(), 0);
    const int before = revisions;
    readerData.notifyListeners();
    EXPECT_EQ(revisions, before + 1) << "every change of the reader data reaches the rows";

    // Anything else is no reader data.
    QObject other;
    model.setReaderData(&other);
    EXPECT_EQ(model.readerData(), nullptr);
}

} // namespace
