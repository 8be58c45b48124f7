#pragma once

// The reader view model among the neighbours it talks to, over a window of the test's size and
// virtual time, with page lists that lay out items of given heights.

#include "ReaderFixtures.h"
#include "ShownToasts.h"
#include "fakes/FakeWindowManager.h"

#include "base/track/EventTrackService.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/base/appearance/AppearanceViewModelInterface.h"
#include "business/home/main/base/shortcut/ShortcutViewModelInterface.h"
#include "business/home/main/base/theme/AppThemeViewModelInterface.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterInterface.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace reader_test {

// The book list, the progress hearers, the speech controller, the sidebar, the appearance, the
// theme, the shortcut table and the text filter around the reader.
class Neighbours : public BaseChangeNotifier,
                   public ChapterViewModelInterface,
                   public ReaderViewModelEvent,
                   public SpeechViewModelInterface,
                   public ISidebarInterface,
                   public AppearanceViewModelInterface,
                   public AppThemeViewModelInterface,
                   public ShortcutViewModelInterface,
                   public ITextFilterInterface {
public:
    int saves = 0;
    QList<double> readProgress;
    TTSPlayerState speechState = TTSPlayerState::stopped;
    // Parsed texts of the sentences speech was asked to start from ("" for none).
    QStringList speechStarts;
    int sidebarIndex = -1;
    double sidebarWidth = 300;
    double scaleRatio = 1;
    AppThemeStyle themeStyle = AppThemeStyle::light;
    ShortcutModel table;
    // The presets the filter dialog was opened with.
    QStringList filterPresets;

    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override {}
    void syncCurrentBookInfoThrottle() override { ++saves; }
    QStringList bookList() const override { return {}; }
    void onReadProgressChanged(BookInfoModel *book) override { readProgress.append(book->progress.value_or(-1)); }

    TTSPlayerState state() const override { return speechState; }
    void speech(const SentenceDataModel *from) override
    {
        speechStarts.append(from ? from->originContent().toString() : QString());
    }
    void speechOrPause() override {}
    void pause() override {}
    void stop() override {}
    void setRate(double) override {}

    int shownIndex() const override { return sidebarIndex; }
    double sideBarWidth() const override { return sidebarWidth; }
    void showOrHide(int) override {}
    void hide(int) override {}

    double estimateScaleRatio() const override { return scaleRatio; }
    void hiddenFontSelect() override {}
    AppThemeStyle appThemeStyle() const override { return themeStyle; }
    ShortcutModel data() const override { return table; }

    void showTextFilterAlert(std::shared_ptr<BookInfoModel>, std::optional<QString> text) override
    {
        filterPresets.append(text.value_or(QStringLiteral("<none>")));
    }
};

class ReaderViewModelFixture : public ::testing::Test {
protected:
    static constexpr double kHeight = 0.3; // four paragraphs on a page, the fourth cut

    ReaderViewModelFixture() { window.setBounds(QRectF(0, 0, 1300, 1000)); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        // Toasts of earlier tests, said with no page to show them, wait in the shared queue.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        AppProviders::declare<ReaderDataViewModel>([] { return new FakeReaderData(); });
        AppProviders::declare<ReaderProgressViewModel>([] { return new ReaderProgressViewModel(); });
        AppProviders::declare<ReaderViewModel>([] { return new ReaderViewModel(); });
        data = dynamic_cast<FakeReaderData *>(AppProviders::lookup<ReaderDataViewModel>());
        progress = AppProviders::lookup<ReaderProgressViewModel>();
        reader = AppProviders::lookup<ReaderViewModel>();
        ASSERT_TRUE(data && progress && reader);
        ASSERT_EQ(reader->readerData(), data);
        BusinessDelegator::create()->init({&neighbours, progress, data, reader});
    }

    void TearDown() override
    {
        left.reset();
        right.reset();
        AppProviders::reset();
        for (const char *tag : {"long_target_fix_flag", "updateLastReadParagraph", "reader_loading_flag",
                                "kDoubleModeTrack"})
            DebounceUtil::cancel(QString::fromLatin1(tag));
        for (const QString &text : {ReaderDoubleModeController::kDoubleToast, ReaderDoubleModeController::kSingleToast,
                                    ReaderDoubleModeController::kTooLargeToast})
            DebounceUtil::cancel(ToastUtils::debounceTag(text));
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        EventTrackService::resetForTests();
    }

    // A fresh reader for the next case of a table.
    void rebuild()
    {
        TearDown();
        SetUp();
    }

    // The reader data holds `book`; page 0's list exists but is not built yet.
    void open(std::shared_ptr<BookDataModel> book, double endItemHeight = 0.1)
    {
        open(std::move(book), QList<double>(), endItemHeight);
    }
    // As above with item heights of the test's choosing (kHeight for every paragraph when empty).
    void open(std::shared_ptr<BookDataModel> book, QList<double> heights, double endItemHeight = 0.1)
    {
        data->book = std::move(book);
        if (heights.isEmpty())
            heights = QList<double>(data->book->paragraphList.size(), kHeight);
        left = std::make_unique<FakePageList>(reader->itemScrollController(0), reader->itemPositionsListener(0),
                                              heights, endItemHeight);
        right = std::make_unique<FakePageList>(reader->itemScrollController(1), reader->itemPositionsListener(1),
                                               heights, endItemHeight);
    }
    // Opened, built at its top, and past the rendered delay.
    void startReading(std::shared_ptr<BookDataModel> book, double endItemHeight = 0.1)
    {
        open(std::move(book), endItemHeight);
        left->attach();
        left->show();
        time.advance(100);
    }
    // Two pages side by side on the book, both lists built, past every pending step.
    void startDoubleReading(std::shared_ptr<BookDataModel> book, QList<double> heights = {},
                            double endItemHeight = 0.1)
    {
        open(std::move(book), std::move(heights), endItemHeight);
        left->attach();
        right->attach();
        reader->doubleModeStatusChanged(true);
        EXPECT_TRUE(reader->doubleMode());
        left->show();
        right->show();
        reader->onBookDataUpdated(data->book);
        time.advance(1000);
    }

    SentenceDataModel sentenceAt(int bookParagraph, int index) const
    {
        return std::as_const(data->book->paragraphList.at(bookParagraph)->sentenceList).at(index);
    }
    // What the speech controller sends: a copy of the sentence and its parsed text.
    void speak(const SentenceDataModel &sentence)
    {
        reader->onSpeakingSentenceChanged({sentence.originContent().toString()}, {sentence});
    }
    QList<int> jumpIndices() const
    {
        QList<int> out;
        for (const auto &jump : left->jumps)
            out.append(jump.first);
        return out;
    }
    std::shared_ptr<ParagraphDataModel> lastRead() const { return data->book->lastReadParagraphData; }
    int lastReadIndex() const { return lastRead() ? lastRead()->bookParagraphIndex : -1; }

    // Reported events of one kind ("app.click.click_turning"), each as its parameter values
    // joined with "/".
    static QStringList events(const char *tid, const char *ec, const char *ea)
    {
        QStringList out;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.tid != tid || dot.ec != ec || dot.ea != ea)
                continue;
            QStringList values;
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                values.append(value.toString());
            out.append(values.join('/'));
        }
        return out;
    }
    // Page turns, as "ev/od/og/oid".
    static QStringList turns() { return events("app", "click", "click_turning"); }

    // The toast on screen and the ones waiting, in order.
    static QStringList toasts() { return toast_test::shown(); }

    QTemporaryDir dir;
    VirtualTimeSource time;
    FakeWindowManager window;
    PageManager pageManager{window};
    BasePageState toastContext;
    Neighbours neighbours;
    FakeReaderData *data = nullptr;
    ReaderProgressViewModel *progress = nullptr;
    ReaderViewModel *reader = nullptr;
    std::unique_ptr<FakePageList> left;
    std::unique_ptr<FakePageList> right;
};

} // namespace reader_test
