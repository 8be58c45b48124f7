#include "WidgetViewHost.h"

#include "Screenshots.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "base/widget/SimpleTextFieldState.h"
#include "business/home/main/modules/textFilter/TextFilterViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/VirtualTimeSource.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

class StoreStandIn : public BaseChangeNotifier, public ChapterViewModelInterface, public ITextFilterEvent {
public:
    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override { ++saves; }
    void syncCurrentBookInfoThrottle() override {}
    QStringList bookList() const override { return {}; }
    void textFilterUpdate() override { ++updates; }
    int saves = 0;
    int updates = 0;
};

class TextFilterViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(WidgetViewHost::widgetFolder() + QStringLiteral("/")));
        ASSERT_TRUE(host.load());
        GlobalContext::publish(&host.state);
        viewModel.setToast([this](const QString &text) { toasts.append(text); });
        registry->init({&store, &viewModel});
    }
    void TearDown() override { GlobalContext::publish(nullptr); }

    QQuickItem *dialog() { return host.find("textFilterDialog"); }
    void clickOn(const char *name)
    {
        QQuickItem *item = host.find(name, dialog());
        ASSERT_TRUE(item) << name;
        host.click(host.centreOf(item));
    }
    // Inserted at the cursor, as typing would.
    void type(const QString &text)
    {
        QQuickItem *field = host.find("textEdit", host.find("filterField", dialog()));
        ASSERT_TRUE(field);
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, field->property("cursorPosition").toInt()),
                                  Q_ARG(QString, text));
    }
    // The list lays its rows out on the next frame; done here at once.
    QList<QQuickItem *> rows()
    {
        WidgetViewHost::flush();
        QMetaObject::invokeMethod(host.find("recordList", dialog()), "forceLayout");
        return host.findAll("recordText", dialog());
    }
    QString fieldText() { return host.find("textEdit", host.find("filterField", dialog()))->property("text").toString(); }

    VirtualTimeSource time;
    WidgetViewHost host;
    StoreStandIn store;
    TextFilterViewModel viewModel;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    QStringList toasts;
};

TEST_F(TextFilterViewTest, TypedTextWithTheMarkSetIsAddedAsAnExpressionAndTheDialogCloses)
{
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{.name = QStringLiteral("b.txt")});
    viewModel.showTextFilterAlert(book, QStringLiteral("预设"));
    QPointer<QQuickItem> opened = dialog();
    ASSERT_TRUE(opened);
    time.advance(SimpleTextFieldState::kInitialTextDelayMs);
    EXPECT_EQ(fieldText(), QStringLiteral("预设"));

    type(QStringLiteral("<b>x"));
    EXPECT_EQ(fieldText(), QStringLiteral("预设<b>x"));
    clickOn("regularMark");
    EXPECT_TRUE(viewModel.isRegular());
    clickOn("filterConfirm");
    WidgetViewHost::flush();

    EXPECT_FALSE(opened);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("添加成功")});
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(store.updates, 1);
    ASSERT_TRUE(book->filterTextList);
    ASSERT_EQ(book->filterTextList->size(), 1);
    EXPECT_EQ(book->filterTextList->first().content, QStringLiteral("预设<b>x"));
    EXPECT_EQ(book->filterTextList->first().isRegular, true);
}

TEST_F(TextFilterViewTest, OneCharacterIsRefusedAndTheCrossClosesWithoutSaving)
{
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{.name = QStringLiteral("b.txt")});
    viewModel.showTextFilterAlert(book);
    QPointer<QQuickItem> opened = dialog();
    ASSERT_TRUE(opened);
    time.advance(SimpleTextFieldState::kInitialTextDelayMs);
    type(QStringLiteral("a"));
    clickOn("filterConfirm");
    WidgetViewHost::flush();
    EXPECT_TRUE(opened);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("不得少于两个字符")});

    clickOn("textFilterClose");
    WidgetViewHost::flush();
    EXPECT_FALSE(opened);
    EXPECT_EQ(store.saves, 0);
    EXPECT_FALSE(book->filterTextList);
}

TEST_F(TextFilterViewTest, TheRecordPageDeletesTheTappedRowUntilItIsEmpty)
{
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = QStringLiteral("b.txt"),
        .filterTextList = QList<FilterTextModel>{FilterTextModel{QStringLiteral("一一"), false},
                                                 FilterTextModel{QStringLiteral("<i>二</i>"), true}}});
    viewModel.showTextFilterAlert(book);
    ASSERT_TRUE(dialog());
    clickOn("tabRecord");
    WidgetViewHost::flush();
    ASSERT_TRUE(host.find("recordPage", dialog())->isVisible());
    QList<QQuickItem *> shown = rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1)->property("text").toString(), QStringLiteral("<i>二</i>"));
    EXPECT_EQ(shown.at(1)->property("textFormat").toInt(), int(Qt::PlainText));
    host.expectImagesLoaded(dialog(), {"text_filter_delete.png"});
    screenshots::save(host.window, QStringLiteral("text_filter_records.png"));

    host.click(host.centreOf(host.findAll("recordDelete", dialog()).first()));
    WidgetViewHost::flush();
    shown = rows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->property("text").toString(), QStringLiteral("<i>二</i>"));
    EXPECT_FALSE(host.find("recordEmpty", dialog())->isVisible());

    host.click(host.centreOf(host.findAll("recordDelete", dialog()).first()));
    WidgetViewHost::flush();
    EXPECT_TRUE(host.find("recordEmpty", dialog())->isVisible());
    host.expectImagesLoaded(dialog(), {"text_filter_empty.png"});
    screenshots::save(host.window, QStringLiteral("text_filter_empty.png"));
    ASSERT_TRUE(book->filterTextList);
    EXPECT_TRUE(book->filterTextList->isEmpty());
    EXPECT_EQ(store.updates, 2);
}

} // namespace
