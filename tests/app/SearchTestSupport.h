#pragma once

// Shared by the search tests: a text tree built by the real parser, and stand-ins for the reader
// data, the reader and speech, which the search reaches through the page's registry.

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QStringList>

#include <memory>

namespace search_test {

// The result list's footer as the user reads it.
inline const QString kFooterMore = QStringLiteral("上拉加载更多");
inline const QString kFooterAll = QStringLiteral("已加载全部数据");
inline const QString kFooterNone = QStringLiteral("没找到相关内容");

// One chapter per entry, each a run of lines; chapters are named "第N章".
inline std::shared_ptr<BookDataModel> makeTree(const QList<QStringList> &chapters)
{
    auto text = std::make_shared<QString>();
    BookInfoModel::ChapterList list;
    for (qsizetype c = 0; c < chapters.size(); ++c) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = c;
        chapter->name = QStringLiteral("第%1章").arg(c + 1);
        chapter->locationStart = text->size();
        *text += chapters.at(c).join(QLatin1Char('\n'));
        chapter->locationEnd = text->size() - 1;
        *text += QLatin1Char('\n');
        list.append(chapter);
    }
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = QStringLiteral("书.txt"), .chapterList = list, .chapterIndex = 0});
    return BookDataParser::generateBookDataModel(book, text);
}

class FakeReaderData : public BaseChangeNotifier, public ReaderDataInterface {
public:
    std::shared_ptr<BookDataModel> tree;
    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return tree ? tree->bookInfo : nullptr; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return tree; }
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &, bool) override {}
    bool isReading() const override { return tree != nullptr; }
    bool isLoading() const override { return false; }
    bool isRendered() const override { return true; }
};

class FakeReader : public BaseChangeNotifier, public ReaderViewModelInterface, public SpeechViewModelInterface {
public:
    QList<std::shared_ptr<ParagraphDataModel>> scrolledTo;
    // The sentence of each jump, -1 for a whole paragraph.
    QList<int> scrolledSentences;
    int stops = 0;
    void scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph) override
    {
        scrolledTo.append(paragraph);
        scrolledSentences.append(-1);
    }
    void scrollToSentence(std::shared_ptr<ParagraphDataModel> paragraph, int sentence) override
    {
        scrolledTo.append(paragraph);
        scrolledSentences.append(sentence);
    }
    QList<SentenceDataModel> speakingSentences() const override { return {}; }
    bool isSpeakingSentenceVisible() const override { return false; }
    TTSPlayerState state() const override { return TTSPlayerState::stopped; }
    void speech(const SentenceDataModel *) override {}
    void speechOrPause() override {}
    void pause() override {}
    void stop() override { ++stops; }
    void setRate(double) override {}
};

} // namespace search_test
