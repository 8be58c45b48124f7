#pragma once

// Small book trees, a stand-in for the reader data and a page list that lays out items of given
// heights, for the reader's view-model tests.

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <algorithm>
#include <functional>
#include <memory>

namespace reader_test {

using Paragraph = std::shared_ptr<ParagraphDataModel>;
using ParagraphList = QList<Paragraph>;
using PageLists = QList<ParagraphList>;

// A book with one chapter per entry of `paragraphsPerChapter`, each paragraph holding
// `sentences` sentences; positions start at chapter 0, paragraph 0.
inline std::shared_ptr<BookDataModel> makeBook(const QList<int> &paragraphsPerChapter, int sentences = 2,
                                               const QString &name = QStringLiteral("book.txt"))
{
    BookInfoModel::ChapterList chapterInfos;
    QList<std::shared_ptr<ChapterDataModel>> chapters;
    QList<Paragraph> paragraphs;
    for (int c = 0; c < paragraphsPerChapter.size(); ++c) {
        auto info = std::make_shared<ChapterInfoModel>();
        info->index = c;
        info->name = QStringLiteral("c%1").arg(c);
        info->paragraphLength = paragraphsPerChapter.at(c);
        chapterInfos.append(info);
        auto chapter = std::make_shared<ChapterDataModel>();
        for (int p = 0; p < paragraphsPerChapter.at(c); ++p) {
            auto paragraph = std::make_shared<ParagraphDataModel>();
            paragraph->bookParagraphIndex = int(paragraphs.size());
            for (int s = 0; s < sentences; ++s)
                paragraph->sentenceList.append(SentenceDataModel(
                    info, p, paragraph->bookParagraphIndex, s,
                    QStringLiteral("p%1s%2。").arg(paragraph->bookParagraphIndex).arg(s)));
            chapter->paragraphList.append(paragraph);
            paragraphs.append(paragraph);
        }
        chapters.append(chapter);
    }
    auto bookInfo = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = name, .chapterList = chapterInfos, .chapterIndex = 0, .paragraphIndex = 0, .sentenceIndex = 0});
    return std::make_shared<BookDataModel>(bookInfo, chapters, paragraphs);
}

// A book of the given texts: chapters of paragraphs of sentences.
inline std::shared_ptr<BookDataModel> makeTextBook(const QList<QList<QStringList>> &chapterTexts)
{
    BookInfoModel::ChapterList chapterInfos;
    QList<std::shared_ptr<ChapterDataModel>> chapters;
    QList<Paragraph> paragraphs;
    for (int c = 0; c < chapterTexts.size(); ++c) {
        auto info = std::make_shared<ChapterInfoModel>();
        info->index = c;
        info->name = QStringLiteral("c%1").arg(c);
        info->paragraphLength = chapterTexts.at(c).size();
        chapterInfos.append(info);
        auto chapter = std::make_shared<ChapterDataModel>();
        for (int p = 0; p < chapterTexts.at(c).size(); ++p) {
            auto paragraph = std::make_shared<ParagraphDataModel>();
            paragraph->bookParagraphIndex = int(paragraphs.size());
            const QStringList &texts = chapterTexts.at(c).at(p);
            for (int s = 0; s < texts.size(); ++s)
                paragraph->sentenceList.append(
                    SentenceDataModel(info, p, paragraph->bookParagraphIndex, s, texts.at(s)));
            chapter->paragraphList.append(paragraph);
            paragraphs.append(paragraph);
        }
        chapters.append(chapter);
    }
    auto bookInfo = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = QStringLiteral("texts.txt"), .chapterList = chapterInfos, .chapterIndex = 0, .paragraphIndex = 0,
        .sentenceIndex = 0});
    return std::make_shared<BookDataModel>(bookInfo, chapters, paragraphs);
}

// The reader data with a tree set by the test; filter requests are recorded, not run.
class FakeReaderData : public ReaderDataViewModel {
public:
    std::shared_ptr<BookDataModel> book;
    // First and last paragraph index of each request, with its notify flag.
    QList<std::tuple<int, int, bool>> filterCalls;

    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return book ? book->bookInfo : nullptr; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return book; }
    // Applied to every sentence of the paragraphs asked for, when set: gives the display text.
    std::function<QString(const QString &origin)> filter;

    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &paragraphs, bool notify) override
    {
        if (paragraphs.isEmpty())
            return;
        filterCalls.append({paragraphs.first()->bookParagraphIndex, paragraphs.last()->bookParagraphIndex, notify});
        if (!filter)
            return;
        for (const auto &paragraph : paragraphs) {
            for (SentenceDataModel &sentence : paragraph->sentenceList)
                sentence.setContent(filter(sentence.originContent().toString()));
        }
    }
};

// A page list as the view would be: items of given heights (fractions of the page height), one
// end item after them, a top that a jump or the user moves, and the positions of the items on
// screen reported to the listener. A jump is carried out while attached and ignored otherwise.
class FakePageList : public QObject {
public:
    FakePageList(ListScrollController *controller, ItemPositionsListener *listener, QList<double> heights,
                 double endItemHeight = 0.1)
        : _controller(controller), _listener(listener), _heights(std::move(heights))
    {
        _heights.append(endItemHeight);
        QObject::connect(controller, &ListScrollController::jumpRequested, this,
                         [this](int index, double alignment) { _onJump(index, alignment); });
    }

    QList<QPair<int, double>> jumps;
    // Jumps farther than this many items land `missBy` items beside the target, `misses` times
    // (negative: always); each miss halves `missBy`, as estimates improve once items are built.
    int farDistance = 1000000;
    int missBy = 0;
    int misses = 0;

    void attach() { _controller->setAttached(true); }
    void detach() { _controller->setAttached(false); }
    // The list as built: reports the items at the current top.
    void show() { _report(); }
    // The user scrolls by `delta` page heights.
    void scrollBy(double delta)
    {
        _top = _clamp(_top + delta);
        _report();
    }
    // The user scrolls so that item `index` starts `offset` page heights below the page's top.
    void scrollToItem(int index, double offset = 0)
    {
        _top = _clamp(_start(index) - offset);
        _report();
    }
    int topIndex() const
    {
        const auto &positions = _listener->itemPositions();
        return positions.isEmpty() ? -1 : positions.first().index;
    }

private:
    double _start(int index) const
    {
        double y = 0;
        for (int i = 0; i < index && i < _heights.size(); ++i)
            y += _heights.at(i);
        return y;
    }
    double _clamp(double top) const
    {
        const double total = _start(int(_heights.size()));
        return std::clamp(top, 0.0, std::max(0.0, total - 1.0));
    }
    void _onJump(int index, double alignment)
    {
        jumps.append({index, alignment});
        if (!_controller->hasClients())
            return;
        int target = index;
        if (std::abs(index - topIndex()) > farDistance && misses != 0) {
            target = std::clamp(index + missBy, 0, int(_heights.size()) - 1);
            missBy /= 2;
            if (misses > 0)
                --misses;
        }
        _top = _clamp(_start(target) - alignment);
        _report();
    }
    void _report()
    {
        QList<ItemPosition> positions;
        double y = 0;
        for (int i = 0; i < _heights.size(); ++i) {
            // Both edges from the running sums, so an item that ends at the top is not on screen.
            const double next = y + _heights.at(i);
            const double leading = y - _top;
            const double trailing = next - _top;
            if (trailing > 0 && leading < 1)
                positions.append({i, leading, trailing});
            y = next;
        }
        _listener->setItemPositions(positions);
    }

    ListScrollController *_controller;
    ItemPositionsListener *_listener;
    QList<double> _heights;
    double _top = 0;
};

} // namespace reader_test
