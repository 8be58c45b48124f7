#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "business/home/main/modules/textFilter/TextFilterViewModel.h"
#include "framework/bind/BusinessDelegator.h"

#include <gtest/gtest.h>

namespace {

class FakeStore : public BaseChangeNotifier, public ChapterViewModelInterface, public ITextFilterEvent {
    Q_OBJECT
public:
    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel> book) override
    {
        saved.push_back(book && book->filterTextList ? book->filterTextList->size() : -1);
    }
    void syncCurrentBookInfoThrottle() override {}
    QStringList bookList() const override { return {}; }
    void textFilterUpdate() override { ++updates; }
    std::vector<qsizetype> saved;
    int updates = 0;
};

class TextFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewModel.setToast([this](const QString &text) { toasts.append(text); });
        registry->init({&store, &viewModel});
    }
    FakeStore store;
    TextFilterViewModel viewModel;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    QStringList toasts;
};

TEST_F(TextFilterTest, InputRules)
{
    struct Case {
        std::optional<QString> input;
        bool regular;
        QString toast;      // empty: none
        bool added;
    };
    const QList<Case> cases = {
        {std::nullopt, false, "", false},
        {"   ", false, "", false},
        // Byte-order marks and the ideographic space are white space too.
        {QStringLiteral("\uFEFF\u3000\uFEFF"), false, "", false},
        {QStringLiteral("\uFEFF广"), false, "添加成功", true},
        {"广", false, "不得少于两个字符", false},
        {"广告", false, "添加成功", true},
        {" 广", true, "添加成功", true},
        {"广告", false, "添加成功", true}, // a duplicate is a second entry
    };
    auto book = std::make_shared<BookInfoModel>();
    QList<FilterTextModel> expected;
    for (const Case &c : cases) {
        viewModel.showTextFilterAlert(book, c.input);
        if (c.regular != viewModel.isRegular())
            viewModel.updateRegularStatus();
        toasts.clear();
        viewModel.saveFilterText();
        EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast})
            << c.input.value_or("null").toStdString();
        if (c.added) {
            expected.append(FilterTextModel{*c.input, c.regular});
            EXPECT_FALSE(viewModel.isRegular());
            EXPECT_FALSE(viewModel.inputText());
        } else {
            EXPECT_EQ(viewModel.inputText(), c.input);
        }
        ASSERT_EQ(book->filterTextList.value_or(QList<FilterTextModel>()), expected);
    }
    EXPECT_EQ(store.updates, 4);
    EXPECT_EQ(store.saved, (std::vector<qsizetype>{1, 2, 3, 4}));
}

TEST_F(TextFilterTest, EditsFollowTheFieldAndDeletingTheLastLeavesAnEmptyList)
{
    auto book = std::make_shared<BookInfoModel>();
    viewModel.showTextFilterAlert(book, QString("预设"));
    EXPECT_EQ(viewModel.inputText(), QString("预设"));
    viewModel.onInputChanged("改过的");
    EXPECT_EQ(viewModel.presetText(), QString("改过的"));
    viewModel.saveFilterText();
    ASSERT_EQ(book->filterTextList->size(), 1);
    EXPECT_EQ(book->filterTextList->at(0).content, QString("改过的"));

    viewModel.showTextFilterAlert(book);
    EXPECT_EQ(viewModel.filterContents(), QStringList{"改过的"});
    viewModel.deleteFilterText(0);
    ASSERT_TRUE(book->filterTextList.has_value());
    EXPECT_TRUE(book->filterTextList->isEmpty());
    EXPECT_EQ(store.updates, 2);
    EXPECT_TRUE(viewModel.filterContents().isEmpty());
}

} // namespace

#include "TextFilterTest.moc"
