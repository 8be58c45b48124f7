#include "WidgetViewHost.h"

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"
#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"
#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QImage>
#include <QMap>
#include <QQmlContext>

#include <gtest/gtest.h>

#include <climits>

namespace {

// What the reading view uses of the reader view model, driven by the test.
class ReaderStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList speakingTexts MEMBER speakingTexts NOTIFY changed)
    Q_PROPERTY(bool doubleMode MEMBER doubleMode NOTIFY changed)

public:
    QStringList speakingTexts;
    bool doubleMode = false;
    QStringList calls;
    QList<int> hiddenPages;
    ListScrollController controller;
    ItemPositionsListener listener;
    QObject *wheelController = nullptr;

    Q_INVOKABLE QObject *itemScrollController(int page) { return page == 0 ? &controller : nullptr; }
    Q_INVOKABLE QObject *itemPositionsListener(int page) { return page == 0 ? &listener : nullptr; }
    Q_INVOKABLE void onSentenceTapped(int page) { calls.append(QStringLiteral("tap %1").arg(page)); }
    Q_INVOKABLE void onContentTapped(int page) { calls.append(QStringLiteral("content %1").arg(page)); }
    Q_INVOKABLE bool pageHidden(int page) const { return hiddenPages.contains(page); }
    Q_INVOKABLE void onMouseEnterSentence(const QVariantMap &sentence, int page)
    {
        calls.append(QStringLiteral("enter %1/%2 %3")
                         .arg(sentence.value("bookParagraphIndex").toInt())
                         .arg(sentence.value("sentenceIndex").toInt())
                         .arg(page));
    }
    Q_INVOKABLE void onMouseExitSentence() { calls.append(QStringLiteral("exit")); }
    Q_INVOKABLE void setWheelScrollController(QObject *flickable) { wheelController = flickable; }

signals:
    void changed();
};

QString readerViewFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/reader/view"));
}

// A tree of one chapter over the whole text; each line a paragraph.
std::shared_ptr<BookDataModel> treeOfText(const QString &text)
{
    auto chapter = std::make_shared<ChapterInfoModel>();
    chapter->index = 0;
    chapter->name = QStringLiteral("一");
    chapter->locationStart = 0;
    chapter->locationEnd = text.size() - 1;
    auto book = std::make_shared<BookInfoModel>();
    book->name = QStringLiteral("书");
    book->chapterList = BookInfoModel::ChapterList{chapter};
    return BookDataParser::generateBookDataModel(book, std::make_shared<const QString>(text));
}

class ReaderWidgetViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ReaderViewQmlTypes::registerTypes();
        host.engine.rootContext()->setContextProperty(QStringLiteral("readerStandIn"), &reader);
        const QString url = QUrl::fromLocalFile(readerViewFolder() + QStringLiteral("/ReaderWidget.qml")).toString();
        ASSERT_TRUE(host.load(QByteArrayLiteral("Loader { objectName: \"readerLoader\"; anchors.fill: parent\n"
                                                "  Component.onCompleted: setSource(\"")
                              + url.toUtf8() + QByteArrayLiteral("\", { viewModel: readerStandIn }) }")));
        widget = host.find("readerLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(widget, nullptr);
        list = host.find("readerList0", widget);
        ASSERT_NE(list, nullptr);
        model = list->property("model").value<ReaderParagraphListModel *>();
        ASSERT_NE(model, nullptr);
    }

    void show(const QString &text)
    {
        tree = treeOfText(text);
        ASSERT_NE(tree, nullptr);
        model->setBookData(tree);
        frames();
    }
    void frames(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    }
    ReaderParagraphItem *paragraph(int index)
    {
        QQuickItem *row = host.find(QByteArray("readerRow" + QByteArray::number(index)).constData(), list);
        return row ? host.find<ReaderParagraphItem>("readerParagraph", row) : nullptr;
    }

    WidgetViewHost host;
    ReaderStandIn reader;
    QQuickItem *widget = nullptr;
    QQuickItem *list = nullptr;
    ReaderParagraphListModel *model = nullptr;
    std::shared_ptr<BookDataModel> tree;
};

TEST_F(ReaderWidgetViewTest, AnEmptyBookDrawsNothingAndAnyBookEndsWithTheEndMarker)
{
    EXPECT_EQ(list->property("count").toInt(), 0);
    EXPECT_TRUE(reader.controller.hasClients()) << "the page's list exists without a book";
    EXPECT_EQ(reader.wheelController, list);

    show(QStringLiteral("一段。\n二段。\n三段。"));
    ASSERT_EQ(list->property("count").toInt(), 4);
    QQuickItem *end = host.find("readerEnd", list);
    ASSERT_NE(end, nullptr);
    // Almost a window high, so that the last paragraph can scroll up to the top.
    EXPECT_EQ(end->height(), 600 - 58);
    EXPECT_EQ(end->width(), 800);
    EXPECT_NE(host.find("readerEndMarker", end), nullptr);
    // The list's margins: 28 above the first paragraph, whose own space above follows.
    ReaderParagraphItem *first = paragraph(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mapToItem(list, QPointF(0, 0)).y(), 28);
    EXPECT_EQ(first->text(), QStringLiteral("      一段。"));
}

TEST_F(ReaderWidgetViewTest, SpokenTextsAreMarkedWhereverTheyAppear)
{
    show(QStringLiteral("他笑道。好。\n她也笑道。好。"));
    reader.speakingTexts = {QStringLiteral("好。")};
    emit reader.changed();
    QCoreApplication::processEvents();
    ASSERT_NE(paragraph(0), nullptr);
    ASSERT_NE(paragraph(1), nullptr);
    EXPECT_EQ(paragraph(0)->highlightRanges().size(), 1);
    EXPECT_EQ(paragraph(1)->highlightRanges().size(), 1);
}

TEST_F(ReaderWidgetViewTest, SentenceInputGoesToTheReaderViewModelWithThePage)
{
    show(QStringLiteral("第一句话。第二句话。\n另一段。"));
    ReaderParagraphItem *item = paragraph(0);
    ASSERT_NE(item, nullptr);
    const QTextLine line = item->textLayout().lineAt(0);
    const int secondStart = item->sentenceRanges().at(1).first;
    const QPointF onSecond = item->mapToScene(
        QPointF(line.cursorToX(secondStart + 1), item->spaceAbove() + 10));
    host.mouse(QEvent::MouseMove, onSecond, Qt::NoButton, Qt::NoButton);
    host.click(onSecond);
    host.mouse(QEvent::MouseMove, item->mapToScene(QPointF(2, item->spaceAbove() + 10)), Qt::NoButton,
               Qt::NoButton);
    EXPECT_EQ(reader.calls, (QStringList{"enter 0/1 0", "tap 0", "exit"}));
}

TEST_F(ReaderWidgetViewTest, TheViewModelsJumpsMoveThePageAndItHearsWhatIsOnScreen)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("第%1段。这是一句话。\n").arg(i);
    show(text);
    reader.controller.jumpTo(300, 0);
    frames();
    const QList<ItemPosition> &positions = reader.listener.itemPositions();
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.first().index, 300);
    EXPECT_NEAR(positions.first().itemLeadingEdge, 0, 1.0 / 600);

    // Text filtered away in the tree shows once the view model says something changed.
    tree->paragraphList[301]->filterSentenceList = QList<SentenceDataModel>();
    emit reader.changed();
    QCoreApplication::processEvents();
    ASSERT_NE(paragraph(301), nullptr);
    EXPECT_EQ(paragraph(301)->height(), 1);
}

TEST_F(ReaderWidgetViewTest, InDoublePageModeTwoPagesTurnOnClicksAndScrollOnlyThroughTheViewModel)
{
    show(QStringLiteral("第一句话。第二句话。\n另一段。"));
    EXPECT_TRUE(list->property("interactive").toBool()) << "the user scrolls a single page";
    EXPECT_EQ(host.find("readerList1", widget), nullptr);

    reader.doubleMode = true;
    reader.hiddenPages = {1};
    emit reader.changed();
    QCoreApplication::processEvents();
    QQuickItem *left = host.find("readerPage0", widget);
    QQuickItem *right = host.find("readerPage1", widget);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->width(), 400);
    EXPECT_EQ(right->mapToScene(QPointF(0, 0)).x(), 400);
    EXPECT_EQ(right->width(), 400);
    EXPECT_FALSE(host.find("readerList0", widget)->property("interactive").toBool());
    EXPECT_EQ(right->opacity(), 0) << "a hidden page keeps its place but is not drawn";
    EXPECT_EQ(left->opacity(), 1);

    // A click off the sentences, margins included, is the page's; one on a sentence is the
    // sentence's.
    host.click(QPointF(600, 580));
    host.click(QPointF(3, 300));
    frames();
    ReaderParagraphItem *item = paragraph(0);
    ASSERT_NE(item, nullptr);
    const QTextLine line = item->textLayout().lineAt(0);
    host.click(item->mapToScene(QPointF(line.cursorToX(7), item->spaceAbove() + 10)));
    EXPECT_EQ(reader.calls, (QStringList{"content 1", "content 0", "tap 0"}));
}

TEST_F(ReaderWidgetViewTest, TheLineAtTheTopStaysThereWhenTheWidthChanges)
{
    // Long paragraphs of numbered sentences: a narrower page wraps each into more lines.
    QString text;
    for (int p = 0; p < 30; ++p) {
        for (int s = 0; s < 40; ++s)
            text += QStringLiteral("第%1段第%2句。").arg(p).arg(s);
        text += QLatin1Char('\n');
    }
    // The paragraph at the page's top, the character that opens the line there, and how far
    // that line's top lies below the page's top.
    struct Top {
        int paragraph = -1;
        int position = -1;
        double below = 0;
    };
    const auto topOfPage = [&] {
        const QList<ItemPosition> &positions = reader.listener.itemPositions();
        ReaderParagraphItem *item = positions.isEmpty() ? nullptr : paragraph(positions.first().index);
        if (!item)
            return Top{};
        const double y = item->mapFromItem(list, QPointF(0, 0)).y();
        const int position = item->textPositionAt(y);
        return Top{positions.first().index, position, item->lineTopOf(position) - y};
    };
    struct Case {
        const char *what;
        QList<double> widths; // one after the other, a frame each
    };
    const QList<Case> cases = {
        {"narrower", {500}},
        {"wider", {800}},
        {"a sidebar sliding in", {780, 750, 720, 690, 660, 630, 600, 570, 540}},
        {"and out again", {570, 600, 630, 660, 690, 720, 750, 780, 800}},
    };
    show(text);
    // The page's top six lines and a half into paragraph 10.
    reader.controller.jumpTo(10, 0);
    frames();
    ReaderParagraphItem *tenth = paragraph(10);
    ASSERT_NE(tenth, nullptr);
    const double lineHeight = tenth->lineTopOf(tenth->textLayout().lineAt(1).textStart()) - tenth->lineTopOf(0);
    ASSERT_GT(lineHeight, 0);
    list->setProperty("contentY", list->property("contentY").toReal() + tenth->spaceAbove() + 6.5 * lineHeight);
    frames();
    const Top before = topOfPage();
    ASSERT_EQ(before.paragraph, 10);
    ASSERT_EQ(before.position, tenth->textLayout().lineAt(6).textStart());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (double width : c.widths) {
            host.root->setWidth(width);
            frames(1);
        }
        frames();
        ASSERT_EQ(list->width(), c.widths.last());
        // The line that holds the character first at the top before is at the top, as far
        // below it as before: the paragraph and the sentence there stay.
        const Top after = topOfPage();
        EXPECT_EQ(after.paragraph, before.paragraph);
        ReaderParagraphItem *item = paragraph(after.paragraph);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(after.position, item->textPositionAt(item->lineTopOf(before.position)));
        EXPECT_NEAR(after.below, before.below, 0.5);
    }
}

// Where a page's text is drawn, found in the window's picture: the first and last columns with
// ink (the text's dark colour), and the spoken sentence's mark, a plain grey (black at alpha 38
// on white), where the text's smoothed edges are tinted like the text.
struct Drawn {
    int inkLeft = INT_MAX;
    int inkRight = -1;
    QRect mark;
};

Drawn drawnOn(const QImage &image, int left, int right)
{
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x < right; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qGray(pixel) < 128) {
                drawn.inkLeft = std::min(drawn.inkLeft, x);
                drawn.inkRight = std::max(drawn.inkRight, x);
            } else if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) > 205
                       && qRed(pixel) < 230) {
                drawn.mark |= QRect(x, y, 1, 1);
            }
        }
    }
    return drawn;
}

// The appearance margin lies left and right of the text on each page, at both ends of its range
// and in both modes; the spoken sentence's mark moves with the text, a click on the mark is a
// click on its sentence, and one in the margin beside a line is none.
TEST_F(ReaderWidgetViewTest, TheMarginLiesLeftAndRightOfTheTextOnEveryPage)
{
    VirtualTimeSource time;
    AppearanceViewModel appearance;
    widget->setProperty("appearance", QVariant::fromValue<QObject *>(&appearance));
    // Paragraphs of many lines fill each page; the first sentence of each fits on its first line.
    QString text;
    for (int p = 0; p < 12; ++p) {
        text += QStringLiteral("第%1段开头。").arg(p);
        for (int s = 0; s < 12; ++s)
            text += QStringLiteral("这一句话写得长一些好让它折成好几行字。");
        text += QLatin1Char('\n');
    }
    show(text);
    reader.speakingTexts = {QStringLiteral("第0段开头。")};

    struct Case {
        bool doubleMode;
        double position; // of the margin's slider
        int margin;
    };
    const QList<Case> cases = {{false, 0, 16}, {false, 1, 48}, {true, 0, 16}, {true, 1, 48}};
    // Per page of each mode, the mark's left edge at the least margin.
    QMap<QPair<bool, int>, int> markAtLeast;
    for (const Case &c : cases) {
        reader.doubleMode = c.doubleMode;
        emit reader.changed();
        QCoreApplication::processEvents();
        // Without the reader data, which the stand-in leaves out, the right page is given the book.
        if (QQuickItem *rightList = host.find("readerList1", widget))
            rightList->property("model").value<ReaderParagraphListModel *>()->setBookData(tree);
        appearance.updateSetting(AppearanceSettingType::margin, c.position);
        ASSERT_EQ(appearance.margin(), c.margin);
        frames();
        const QImage image = host.window.grabWindow();
        const int pages = c.doubleMode ? 2 : 1;
        const int pageWidth = 800 / pages;
        for (int page = 0; page < pages; ++page) {
            SCOPED_TRACE(QStringLiteral("%1 page %2 of %3 at margin %4")
                             .arg(c.doubleMode ? "double" : "single").arg(page).arg(pages).arg(c.margin)
                             .toStdString());
            const int left = page * pageWidth;
            const int right = left + pageWidth;
            // The scroll bar's cover, 10 wide at the page's right edge, lies inside the margin.
            const Drawn drawn = drawnOn(image, left, right - 10);
            // A glyph's ink begins a pixel or two into its box; a line ends where the next glyph
            // (about the font size and the letter spacing) would not fit.
            EXPECT_GE(drawn.inkLeft, left + c.margin);
            EXPECT_LE(drawn.inkLeft, left + c.margin + 3);
            EXPECT_LE(drawn.inkRight, right - c.margin);
            EXPECT_GE(drawn.inkRight, right - c.margin - appearance.fontSize() - appearance.letterSpacing() - 3);

            // The mark lies behind the spoken sentence after the indent, exactly as much farther
            // right as the margin grew.
            ASSERT_FALSE(drawn.mark.isEmpty());
            EXPECT_GT(drawn.mark.left(), left + c.margin);
            EXPECT_LT(drawn.mark.right(), right - c.margin);
            if (c.margin == 16)
                markAtLeast[{c.doubleMode, page}] = drawn.mark.left();
            else
                EXPECT_EQ(drawn.mark.left() - markAtLeast.value({c.doubleMode, page}), 48 - 16);

            // The mark is clicked as its sentence. Half the margin left of the paragraph's second
            // line is no sentence: the page's own click in double-page mode, nothing otherwise.
            reader.calls.clear();
            const QPointF onMark = drawn.mark.center();
            host.mouse(QEvent::MouseMove, onMark, Qt::NoButton, Qt::NoButton);
            host.click(onMark);
            QQuickItem *pageList = host.find(QByteArray("readerList" + QByteArray::number(page)).constData(), widget);
            QQuickItem *row = pageList ? host.find("readerRow0", pageList) : nullptr;
            ReaderParagraphItem *first = row ? host.find<ReaderParagraphItem>("readerParagraph", row) : nullptr;
            ASSERT_NE(first, nullptr);
            const QTextLine second = first->textLayout().lineAt(1);
            const QPointF beside = first->mapToScene(
                QPointF(-c.margin / 2.0, first->spaceAbove() + second.y() + second.height() / 2));
            EXPECT_EQ(beside.x(), left + c.margin / 2.0);
            host.mouse(QEvent::MouseMove, beside, Qt::NoButton, Qt::NoButton);
            host.click(beside);
            QStringList expected{QStringLiteral("enter 0/0 %1").arg(page), QStringLiteral("tap %1").arg(page),
                                 QStringLiteral("exit")};
            if (c.doubleMode)
                expected.append(QStringLiteral("content %1").arg(page));
            EXPECT_EQ(reader.calls, expected);
        }
    }
    widget->setProperty("appearance", QVariant::fromValue<QObject *>(nullptr));
    DebounceUtil::cancel(AppearanceViewModel::kSetReadDebounceTag);
}

} // namespace

#include "ReaderWidgetViewTest.moc"
