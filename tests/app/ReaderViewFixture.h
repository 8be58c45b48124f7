#pragma once

// The real reading view (its page lists and paragraphs) over the real reader view model, in an
// offscreen window of the test's size, on virtual time: page turns, speech and jumps as the user
// meets them, measured on the lists themselves.

#include "ReaderFixtures.h"
#include "WidgetViewHost.h"
#include "fakes/FakeWindowManager.h"

#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"
#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/PageManager.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QHash>
#include <QQmlContext>

#include <gtest/gtest.h>

namespace reader_test {

inline QString readerViewFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/reader/view"));
}

// One chapter of paragraphs of `sentences` numbered sentences of 30 characters each: 16 make the
// 480 characters of a long line as the splitter leaves it.
inline std::shared_ptr<BookDataModel> longParagraphBook(const QList<int> &sentencesPerParagraph)
{
    QList<QStringList> paragraphs;
    for (int p = 0; p < sentencesPerParagraph.size(); ++p) {
        QStringList sentences;
        for (int s = 0; s < sentencesPerParagraph.at(p); ++s) {
            const QString number = QStringLiteral("第%1段第%2句").arg(p).arg(s);
            sentences.append(number + QStringLiteral("河水从山里流出来经过村庄和田野一直流到远方的大海").left(29 - number.size())
                             + QStringLiteral("。"));
        }
        paragraphs.append(sentences);
    }
    return makeTextBook({paragraphs});
}

// A place in a page's text: a paragraph and how far into its row, in pixels.
struct TextPlace {
    int row = -1;
    double offset = 0;
};

// The appearance the pages are drawn with; as the view has it without one.
struct ReaderLook {
    double fontSize = 18;
    double rowSpacing = 1.8;
    double letterSpacing = 0;
    double margin = 0;
};

class ReaderViewFixture : public ::testing::Test {
protected:

    void SetUp() override
    {
        ReaderViewQmlTypes::registerTypes();
        AppProviders::declare<ReaderDataViewModel>([] { return new FakeReaderData(); });
        AppProviders::declare<ReaderProgressViewModel>([] { return new ReaderProgressViewModel(); });
        AppProviders::declare<ReaderViewModel>([] { return new ReaderViewModel(); });
        data = dynamic_cast<FakeReaderData *>(AppProviders::lookup<ReaderDataViewModel>());
        reader = AppProviders::lookup<ReaderViewModel>();
        ASSERT_TRUE(data && reader);
    }

    void TearDown() override
    {
        host.root.reset();
        for (const char *tag : {"long_target_fix_flag", "updateLastReadParagraph", "reader_loading_flag",
                                "kDoubleModeTrack"})
            DebounceUtil::cancel(QString::fromLatin1(tag));
    }

    // The reading view of `size` on `book`, opened at its reading position; `neighbours` are
    // registered beside the reader's own view models.
    void showReader(std::shared_ptr<BookDataModel> book, QSize size, ReaderLook look = {},
                    QList<BaseChangeNotifier *> neighbours = {})
    {
        window.setBounds(QRectF(QPointF(0, 0), size));
        host.window.resize(size);
        neighbours << AppProviders::lookup<ReaderProgressViewModel>() << data << reader;
        BusinessDelegator::create()->init(neighbours);
        data->book = std::move(book);
        host.engine.rootContext()->setContextProperty(QStringLiteral("readerUnderTest"), reader);
        const QString url = QUrl::fromLocalFile(readerViewFolder() + QStringLiteral("/ReaderWidget.qml")).toString();
        const QByteArray appearance =
            QStringLiteral("  QtObject { id: look; property real fontSize: %1; property real rowSpacing: %2\n"
                           "    property real letterSpacing: %3; property real margin: %4\n"
                           "    property color currentTextColor: \"black\"; property color currentBgColor: \"white\"\n"
                           "    property color lastBgColor: \"white\"; property string currentFont: \"\"\n"
                           "    signal changed() }\n")
                .arg(look.fontSize)
                .arg(look.rowSpacing)
                .arg(look.letterSpacing)
                .arg(look.margin)
                .toUtf8();
        ASSERT_TRUE(host.load(QByteArrayLiteral("Loader { objectName: \"readerLoader\"; anchors.fill: parent\n")
                              + appearance
                              + QByteArrayLiteral("  Component.onCompleted: setSource(\"") + url.toUtf8()
                              + QByteArrayLiteral("\", { viewModel: readerUnderTest, appearance: look }) }")));
        host.root->setSize(size);
        widget = host.find("readerLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(widget, nullptr);
        lineHeight = look.fontSize * look.rowSpacing;
        data->notifyListeners();
        reader->onBookDataUpdated(data->book);
        settle();
    }

    // Lets the lists lay out, report and follow the jumps that come of it: a frame every 10 ms,
    // as the real window draws them.
    void settle(int frames = 60)
    {
        for (int i = 0; i < frames; ++i) {
            host.window.grabWindow();
            QCoreApplication::processEvents();
            time.advance(10);
        }
    }

    QQuickItem *list(int page) const
    {
        return host.find(QByteArray("readerList" + QByteArray::number(page)).constData(), widget);
    }
    double pageHeight() const { return list(0)->height(); }
    QQuickItem *row(int page, int index) const
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list(page), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }
    ReaderParagraphItem *paragraph(int page, int index) const
    {
        QQuickItem *item = row(page, index);
        return item ? host.find<ReaderParagraphItem>("readerParagraph", item) : nullptr;
    }

    // The place at height `y` of page `page` (0 its top, the page's height its bottom).
    TextPlace placeAt(int page, double y) const
    {
        QQuickItem *pageList = list(page);
        const double contentY = pageList->property("contentY").toReal() + y;
        auto *content = pageList->property("contentItem").value<QQuickItem *>();
        // Above the first row (the list's margin), a place before it.
        TextPlace above;
        double aboveY = 0;
        for (QQuickItem *child : content->childItems()) {
            const QVariant index = child->property("index");
            if (!child->isVisible() || !index.isValid())
                continue;
            // Kept for distances across rows the list has let go of since.
            _rowHeights.insert(index.toInt(), child->height());
            if (contentY >= child->y() && contentY < child->y() + child->height())
                return {index.toInt(), contentY - child->y()};
            if (child->y() > contentY && (above.row < 0 || child->y() < aboveY)) {
                above = {index.toInt(), contentY - child->y()};
                aboveY = child->y();
            }
        }
        return above;
    }
    TextPlace topOf(int page) const { return placeAt(page, 0); }
    TextPlace bottomOf(int page) const { return placeAt(page, pageHeight()); }

    // The page starts with a whole line: at a line's top, or above the text of its paragraph.
    bool startsWithWholeLine(int page) const
    {
        const TextPlace top = topOf(page);
        const ReaderParagraphItem *item = paragraph(page, top.row);
        const double edge = item ? item->lineEdgeAt(top.offset, false) : -1;
        return edge < 0 || std::abs(edge - top.offset) < ReaderParagraphItem::kLineEdgeTolerance;
    }

    // How far `later` lies below `earlier` in the text, in pixels (negative above), over the
    // rows between them as page `page` lays them out.
    double distance(const TextPlace &earlier, const TextPlace &later, int page = 0) const
    {
        if (earlier.row < 0 || later.row < 0)
            return std::nan("");
        if (later.row < earlier.row)
            return -distance(later, earlier, page);
        double y = later.offset - earlier.offset;
        for (int index = earlier.row; index < later.row; ++index) {
            QQuickItem *item = row(page, index);
            if (!item && !_rowHeights.contains(index))
                return std::nan("");
            y += item ? item->height() : _rowHeights.value(index);
        }
        return y;
    }

    // Where sentence `sentence` of paragraph `paragraph` lies on page `page`, as fractions of
    // its height; none when the page has not built that paragraph.
    std::optional<ListScrollController::Edges> sentenceEdges(int page, int paragraphIndex, int sentence) const
    {
        return reader->itemScrollController(page)->placeEdges(paragraphIndex, sentence);
    }

    FakeWindowManager window;
    PageManager pageManager{window};
    VirtualTimeSource time;
    WidgetViewHost host;
    FakeReaderData *data = nullptr;
    ReaderViewModel *reader = nullptr;
    QQuickItem *widget = nullptr;
    double lineHeight = 0;

private:
    mutable QHash<int, double> _rowHeights;
};

} // namespace reader_test
