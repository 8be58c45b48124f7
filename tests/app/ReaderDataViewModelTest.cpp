/*
 * Tests the reader data view model: filter entries cutting text out of a book's paragraph tree,
 * the loading notice and its shared debounce timer, how book updates, divisions and chapter
 * choices replace or keep the current tree, and what happens when an opening fails or is overtaken
 * by a later one. The fixture wires a fake file service, the view model and a recorder through one
 * delegator. Every broadcast and every change notification lands, in order, in one string log, and
 * each also stores a snapshot of the view model's state. The fake service can park each parse so a
 * test decides when, and how, it ends. A last test runs a real GBK book through the real importer.
 */
#include "BookTestSupport.h"
#include "ShownToasts.h"

#include "base/track/EventTrackService.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using book_test::writeFile;

// Turns a QString into a std::string so names can go into the log and into gtest messages.
std::string text(const QString &value)
{
    return value.toStdString();
}

// Hears the reader data's broadcasts and writes them into one log with the view model's own
// change notifications, so the order of both shows.
class Recorder : public BaseChangeNotifier, public ReaderDataEvent {
public:
    // `heard`, when given, is called after each broadcast.
    explicit Recorder(std::vector<std::string> *log, std::function<void()> heard = {})
        : _log(log), _heard(std::move(heard))
    {
    }
    // Each broadcast becomes a short token. Tests compare whole token sequences, which are mixed
    // with the "notify" entries from the view model's listener.
    void onReadingStatusChanged() override { note("reading"); }
    void onLoadingStatusChanged(bool loading) override { note(loading ? "loading(1)" : "loading(0)"); }
    // Keeps every broadcast tree, null included, so tests can check how many were sent and which
    // object each was. A book without a name is logged as "?".
    void onBookDataUpdated(std::shared_ptr<BookDataModel> book) override
    {
        books.push_back(book);
        note(book ? "data(" + text(book->bookInfo->name.value_or("?")) + ")" : "data(null)");
    }
    // Logged as "let go". A test looks for this token after a division releases the tree.
    void onBookDataLetGo() override { note("let go"); }
    // Trees in broadcast order. Tests clear it before the step they check.
    std::vector<std::shared_ptr<BookDataModel>> books;

private:
    // The token goes into the log before `_heard` runs, so the snapshot taken by `_heard` follows
    // its own entry.
    void note(const std::string &what)
    {
        _log->push_back(what);
        if (_heard)
            _heard();
    }
    // Not owned: the vector passed in must outlive the recorder.
    std::vector<std::string> *_log;
    std::function<void()> _heard;
};

// What a listener finds when told of a change: the loading notice, reading, and the names of the
// book current and of the book whose text is held (empty for none).
struct Seen {
    // Whether the view model reported loading at the moment of the change.
    bool loading = false;
    bool reading = false;
    // Name of the current book info, or empty when there is none.
    std::string book;
    // Name taken from the current tree's own book info, or empty when there is none. A failure
    // test requires this to be empty or equal to `book`, so one book's text never appears under
    // another book's name.
    std::string text;
    // Defaulted equality lets a test compare the last snapshot with `Seen{}`, meaning not loading,
    // not reading, no book and no text.
    bool operator==(const Seen &) const = default;
    // Custom gtest printer, so a failed expectation shows the snapshot as readable words instead
    // of bytes.
    friend void PrintTo(const Seen &seen, std::ostream *os)
    {
        *os << "{" << (seen.loading ? "loading" : "not loading") << ", "
            << (seen.reading ? "reading" : "not reading") << ", book \"" << seen.book << "\", text of \""
            << seen.text << "\"}";
    }
};

// A parse that the test finishes when it likes.
struct HeldParse {
    // The book info the parse was asked for.
    std::shared_ptr<BookInfoModel> book;
    // Started in `generateBookDataModel`. Calling `finish()` in `complete` resumes the coroutine
    // that awaits its future.
    QPromise<void> promise;
    // Set before the promise finishes, so the resumed coroutine returns this tree.
    std::shared_ptr<BookDataModel> result;
    // When set, the resumed coroutine throws an io BookError instead of returning `result`.
    bool fail = false;
};

// The file import's tree service: answers at once with `answer` (which may throw), or, while
// `hold` is set, keeps each request until the test completes it.
class FakeFiles : public BaseChangeNotifier, public FileManageInterface {
public:
    // Every call is logged in `requests`. With `hold` off, the call returns `answer`'s tree, or
    // nullptr when no answer is set; an exception thrown by `answer` goes into the task. With
    // `hold` on, the call parks a HeldParse and suspends until `complete` finishes it.
    QCoro::Task<std::shared_ptr<BookDataModel>>
    generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo) override
    {
        requests.push_back(bookInfo);
        if (!hold)
            co_return answer ? answer(bookInfo) : nullptr;
        // Shared ownership keeps the parked record alive across the suspension, even if `held`
        // grows and reallocates meanwhile.
        auto parse = std::make_shared<HeldParse>();
        parse->book = bookInfo;
        parse->promise.start();
        held.push_back(parse);
        QFuture<void> done = parse->promise.future();
        // QCoro's QFuture awaiter suspends here until the promise finishes; nothing else resumes
        // it.
        co_await done;
        if (parse->fail)
            throw BookError(BookError::Kind::io, QStringLiteral("cannot read the book"));
        co_return parse->result;
    }
    // `index` counts only the parses parked while `hold` was on, so it can differ from the
    // position in `requests`. It must be less than `held.size()`. Result and fail flag are set
    // before `finish()` because the coroutine reads them as soon as it resumes.
    void complete(size_t index, std::shared_ptr<BookDataModel> result, bool fail = false)
    {
        held[index]->result = std::move(result);
        held[index]->fail = fail;
        held[index]->promise.finish();
    }

    // The import calls below are never used by these tests; each does nothing or reports no value.
    void importFileWithSelector(int) override {}
    QCoro::Task<void> importFileWithSelectorAsync(int) override { co_return; }
    void importLocalFile(const QStringList &) override {}
    QCoro::Task<void> deleteFile(QStringList) override { co_return; }
    std::optional<int> importSource() const override { return std::nullopt; }
    void removeImportLeftovers() override {}
    std::optional<QString> documentPath() const override { return std::nullopt; }

    // How an un-held request is answered. SetUp points it at `treeOf` with the fixture's
    // `chapters`; the failure test swaps in one that throws.
    std::function<std::shared_ptr<BookDataModel>(std::shared_ptr<BookInfoModel>)> answer;
    bool hold = false;
    // Every request, held or not, in call order. Tests compare its size before and after a step to
    // tell whether a parse was asked for.
    std::vector<std::shared_ptr<BookInfoModel>> requests;
    // Parked parses, addressed by `complete(index, ...)`.
    std::vector<std::shared_ptr<HeldParse>> held;
};

// The default single path makes the book one the view model parses. Passing nullopt or an empty
// list gives the path-less books that, per the update test, keep the shown tree and ask for no
// parse.
std::shared_ptr<BookInfoModel> bookNamed(const QString &name, std::optional<QStringList> paths =
                                                                  QStringList{"/books/x.txt"})
{
    auto book = std::make_shared<BookInfoModel>();
    book->name = name;
    book->localPathList = std::move(paths);
    return book;
}

// A tree of one chapter per entry of `chapters`; each paragraph is a list of sentence texts.
std::shared_ptr<BookDataModel> treeOf(const std::shared_ptr<BookInfoModel> &book,
                                      const QList<QList<QStringList>> &chapters)
{
    // One record per chapter, in order.
    QList<std::shared_ptr<ChapterDataModel>> chapterData;
    // Every paragraph of the book in reading order, across chapters; it becomes the tree's flat
    // paragraph list.
    QList<std::shared_ptr<ParagraphDataModel>> all;
    for (qsizetype c = 0; c < chapters.size(); ++c) {
        auto info = std::make_shared<ChapterInfoModel>();
        // Chapter info index equals the chapter's position, starting at 0.
        info->index = c;
        auto chapter = std::make_shared<ChapterDataModel>();
        for (qsizetype p = 0; p < chapters[c].size(); ++p) {
            auto paragraph = std::make_shared<ParagraphDataModel>();
            // Numbered across the whole book, not per chapter. For example, chapters {{a, b}, {c}}
            // give paragraphs 0 and 1 in chapter 0, and paragraph 2 in chapter 1.
            paragraph->bookParagraphIndex = int(all.size());
            for (qsizetype s = 0; s < chapters[c][p].size(); ++s)
                paragraph->sentenceList.append(SentenceDataModel(
                    info, int(p), paragraph->bookParagraphIndex, int(s), chapters[c][p][s]));
            chapter->paragraphList.append(paragraph);
            all.append(paragraph);
        }
        chapterData.append(chapter);
    }
    // The same paragraph objects sit in both the chapter lists and the flat list, so filtering one
    // changes what both show.
    return std::make_shared<BookDataModel>(book, chapterData, all);
}

// Current text of each tree sentence. Once a filter has run, the tests expect the cut text here
// rather than the parsed text.
QStringList contents(const ParagraphDataModel &paragraph)
{
    QStringList found;
    for (const SentenceDataModel &sentence : paragraph.sentenceList)
        found.append(sentence.content());
    return found;
}

// Returns nullopt when the paragraph has no filtered list, meaning it was never filtered or was
// restored. That is kept apart from a filtered list that came out empty.
std::optional<QStringList> filtered(const ParagraphDataModel &paragraph)
{
    if (!paragraph.filterSentenceList)
        return std::nullopt;
    QStringList found;
    for (const SentenceDataModel &sentence : *paragraph.filterSentenceList)
        found.append(sentence.content());
    return found;
}

// An entry matched as plain text, with the flag false.
FilterTextModel literal(const QString &content)
{
    return FilterTextModel{content, false};
}

// An entry compiled as a regular expression, with the flag true.
FilterTextModel pattern(const QString &content)
{
    return FilterTextModel{content, true};
}

// Captures only stdout, through gtest's internal capture. The view model's log lines are checked
// in the returned text. Captures must not nest.
std::string captureLog(const std::function<void()> &work)
{
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

// Sets `*done` only after `updateBookInfo`'s task has completed, so a test that starts it with
// `runDetached` can spin the event loop on the flag. `done` must outlive the coroutine.
QCoro::Task<void> updateAndMark(ReaderDataViewModel *viewModel, std::shared_ptr<BookInfoModel> book,
                                bool *done)
{
    // The task is created first, then awaited by moving it.
    QCoro::Task<void> updating = viewModel->updateBookInfo(std::move(book));
    co_await std::move(updating);
    *done = true;
}

class ReaderDataViewModelTest : public testing::Test {
protected:
    // Gives each test fresh preferences, tracked events and toasts, and routes toasts to a page
    // state so they can be read back. The delegator is then initialised with the fake files, the
    // view model and the recorder; the tests rely on it to connect the recorder's broadcasts and
    // the file service to the view model.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        // Toasts of earlier tests, said with no page to show them, wait in the shared queue.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        registry->init({&files, &viewModel, &recorder});
        // Each change notification logs "notify" and snapshots the state, in the same log as the
        // broadcasts.
        viewModel.addListener([this] {
            log.push_back("notify");
            see();
        });
        // `chapters` is read when the request comes in, so a test can change it before triggering
        // an update.
        files.answer = [this](std::shared_ptr<BookInfoModel> book) { return treeOf(book, chapters); };
    }
    void TearDown() override
    {
        // Stops a loading-flag timer still pending from this test, so it cannot fire in the next
        // one.
        DebounceUtil::cancel(ReaderDataViewModel::kLoadingFlagTag);
        EventTrackService::resetForTests();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
    }

    static QStringList toasts() { return toast_test::shown(); }

    // Reads both the current info and the current tree. Keeping the two names separate shows
    // whether one book's tree was ever current under another book's info.
    void see()
    {
        const auto info = viewModel.getCurrentReadBookInfo();
        const auto data = viewModel.getCurrentReadBookData();
        seen.push_back({viewModel.isLoading(), viewModel.isReading(), info ? text(info->name.value_or("?")) : "",
                        data ? text(data->bookInfo->name.value_or("?")) : ""});
    }

    // Runs one update to its end by spinning the event loop until the wrapper's flag is set. A
    // failed ASSERT only leaves this helper, but the test still records the fatal failure.
    void update(std::shared_ptr<BookInfoModel> book)
    {
        bool done = false;
        runDetached(updateAndMark(&viewModel, std::move(book), &done), "update failed: ");
        ASSERT_TRUE(test_support::spinUntil([&] { return done; }));
    }
    // Opens a book whose tree holds `paragraphs` (one chapter) and `entries` as its filters.
    std::shared_ptr<BookDataModel> open(const QList<QStringList> &paragraphs,
                                        std::optional<QList<FilterTextModel>> entries)
    {
        // Wraps the paragraphs as the only chapter, e.g. {{"a", "b"}, {"c"}} gives two paragraphs
        // in chapter 0.
        chapters = {paragraphs};
        auto book = bookNamed(QStringLiteral("书"));
        book->filterTextList = std::move(entries);
        update(book);
        log.clear();
        return viewModel.getCurrentReadBookData();
    }

    QTemporaryDir dir;
    // Virtual clock starting at 0. Tests advance it by hand to fire the loading flag's delay.
    VirtualTimeSource time{0};
    BasePageState toastContext;
    std::vector<std::string> log;
    std::vector<Seen> seen;
    FakeFiles files;
    // Declared before `recorder`, whose callback reads this view model when it snapshots.
    ReaderDataViewModel viewModel;
    // Its callback snapshots after each broadcast, so broadcasts and notifications both add to
    // `seen`.
    Recorder recorder{&log, [this] { see(); }};
    // Declared last, so it is destroyed before the parts it was initialised with.
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    // Default book: one chapter with one paragraph of two sentences.
    QList<QList<QStringList>> chapters = {{{"一句。", "二句。"}}};
};

// ---- filters ----

TEST_F(ReaderDataViewModelTest, FiltersCutEntriesOutOfTheParagraphsText)
{
    // `contents` is the expected sentence text in the tree after filtering. `filtered` is the
    // expected filtered list, or nullopt when none should exist.
    struct Case {
        const char *description;
        QStringList sentences;
        std::optional<QList<FilterTextModel>> entries;
        QStringList contents;
        std::optional<QStringList> filtered;
    };
    // Worked examples. In "xA","By", the entry "AB" matches across the sentence boundary, leaving
    // "x","y". With "\\d+" on "a12b3","c12", the matched texts "12" and "3" are removed
    // everywhere, giving "ab","c". With "a*" on "aab","ba", the matches "aa" and "a" go and the
    // empty matches are ignored, leaving "b","b". In the broken-pattern case, the second sentence
    // is emptied in the tree but left out of the filtered list.
    const std::vector<Case> cases = {
        {"a literal entry spans two sentences", {"xA", "By"}, QList{literal("AB")}, {"x", "y"},
         QStringList{"x", "y"}},
        {"a cut spans three sentences, emptying the middle one", {"xA", "bc", "Dy"},
         QList{literal("AbcD")}, {"x", "", "y"}, QStringList{"x", "y"}},
        {"an entry matching a whole sentence drops it from the filtered list only",
         {"广告。", "正文。"}, QList{literal("广告。")}, {"", "正文。"}, QStringList{"正文。"}},
        {"later entries work on the already cut text", {"abXcd"},
         QList{literal("X"), literal("bc")}, {"ad"}, QStringList{"ad"}},
        {"every occurrence of a matched text goes, also where the pattern would not match",
         {"ab ab"}, QList{pattern("^ab")}, {" "}, QStringList{" "}},
        {"each distinct match is removed everywhere", {"a12b3", "c12"}, QList{pattern("\\d+")},
         {"ab", "c"}, QStringList{"ab", "c"}},
        {"literal entries are case-sensitive and not patterns", {"AB ab a.b"},
         QList{literal("ab"), literal("a.b")}, {"AB  "}, QStringList{"AB  "}},
        {"patterns are case-sensitive", {"AB ab"}, QList{pattern("a[b]")}, {"AB "},
         QStringList{"AB "}},
        {"no entries: parsed text and no filtered list", {"xA", "By"}, QList<FilterTextModel>{},
         {"xA", "By"}, std::nullopt},
        {"no list at all: the same", {"xA", "By"}, std::nullopt, {"xA", "By"}, std::nullopt},
        {"an entry without content removes nothing", {"xA", "By"},
         QList{FilterTextModel{QString(), false}, FilterTextModel{std::nullopt, true}},
         {"xA", "By"}, QStringList{"xA", "By"}},
        {"a pattern that does not compile is skipped, the next entry still applies",
         {"a(b", "cd"}, QList{pattern("(b"), literal("cd")}, {"a(b", ""}, QStringList{"a(b"}},
        {"a pattern matching only the empty string removes nothing", {"abc"},
         QList{pattern("x*"), pattern("(?=b)")}, {"abc"}, QStringList{"abc"}},
        {"empty matches between real ones are passed over", {"aab", "ba"}, QList{pattern("a*")},
         {"b", "b"}, QStringList{"b", "b"}},
    };
    // Each case opens a fresh book, so filtering starts from parsed text and not from an earlier
    // case's cuts.
    for (const Case &c : cases) {
        const auto tree = open({c.sentences}, c.entries);
        ASSERT_TRUE(tree) << c.description;
        const auto paragraph = tree->paragraphList[0];
        // These tests pass false here; true is passed only right after a book's entry list was
        // changed.
        viewModel.updateFilterParagraphData({paragraph}, false);
        EXPECT_EQ(contents(*paragraph), c.contents) << c.description;
        EXPECT_EQ(filtered(*paragraph), c.filtered) << c.description;
        // The tree keeps each sentence's parsed text as its original, whatever the filter cut.
        for (qsizetype s = 0; s < paragraph->sentenceList.size(); ++s)
            EXPECT_EQ(paragraph->sentenceList[s].originContent(), c.sentences[s]) << c.description;
    }
}

TEST_F(ReaderDataViewModelTest, FilteredRecordsAreNewRecordsThatCarryTheSentencesPlace)
{
    // Every sentence keeps some text after "广告" is cut, so the filtered list keeps all three
    // records in their places.
    const auto tree = open({{"广告甲。", "正文。", "乙广告。"}}, QList{literal("广告")});
    const auto paragraph = tree->paragraphList[0];
    viewModel.updateFilterParagraphData({paragraph}, false);
    ASSERT_TRUE(paragraph->filterSentenceList);
    const QList<SentenceDataModel> &records = *paragraph->filterSentenceList;
    ASSERT_EQ(records.size(), 3);
    const QStringList expected = {"甲。", "正文。", "乙。"};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(records[s].content(), expected[s]);
        // The record's own original is the cut text; the tree's sentence keeps the parsed one.
        EXPECT_EQ(records[s].originContent(), expected[s]);
        // Sentence index, both paragraph indices and the chapter info must match the tree
        // sentence, so a cut record still locates its sentence.
        EXPECT_EQ(records[s].sentenceIndex(), s);
        EXPECT_EQ(records[s].bookParagraphIndex(), 0);
        EXPECT_EQ(records[s].chapterParagraphIndex(), 0);
        EXPECT_EQ(records[s].chapterInfo(), paragraph->sentenceList[s].chapterInfo());
    }
    // The tree sentence at index 0 still holds the parsed text as its original.
    EXPECT_EQ(paragraph->sentenceList[0].originContent(), QStringLiteral("广告甲。"));
}

// The pattern "(b" does not compile. It fails while filtering two separate paragraphs, yet the log
// line must appear only once, and the text stays untouched.
TEST_F(ReaderDataViewModelTest, ABrokenPatternIsLoggedOnceAndNeverRun)
{
    const auto tree = open({{"a(b"}, {"a(b"}}, QList{pattern("(b")});
    const std::string out = captureLog([&] {
        viewModel.updateFilterParagraphData({tree->paragraphList[0]}, false);
        viewModel.updateFilterParagraphData({tree->paragraphList[1]}, false);
    });
    const std::string line = "[ReaderViewModel] filter pattern skipped, it does not compile: (b";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    // The first and last positions of the line are equal only when it occurs exactly once.
    EXPECT_EQ(out.find(line), out.rfind(line)) << out;
    EXPECT_EQ(contents(*tree->paragraphList[1]), QStringList{"a(b"});
}

TEST_F(ReaderDataViewModelTest, TheReachFiltersAbout500CharactersBeyondTheGivenParagraphs)
{
    // Paragraph lengths for measuring the reach. "广" paragraphs are cut to nothing by the literal
    // entry used below.
    const QString c600(600, u'字');
    const QString c250(250, u'字');
    const QString c10(10, u'字');
    const QString ads600(600, u'广');
    struct Case {
        const char *description;
        QList<QStringList> paragraphs; // the first is the one given
        // One flag per paragraph: whether it has a filtered list after a single call on paragraph
        // 0.
        std::vector<bool> filteredAfter;
    };
    // Traces: 600 characters in paragraph 1 cross 500, so the walk stops there. 250 + 250 reaches
    // exactly 500 without passing it, so paragraph 3 is still filtered (510) and is the last.
    // ads600 counts 0 after cutting, so the 250s and the first 10 again stop the walk at paragraph
    // 4.
    const std::vector<Case> cases = {
        {"600 characters in the next paragraph: only that one", {{"甲"}, {c600}, {c10}, {c10}},
         {true, true, false, false}},
        {"exactly 500 does not stop the walk, the paragraph crossing it is the last",
         {{"甲"}, {c250}, {c250}, {c10}, {c10}}, {true, true, true, true, false}},
        {"the filtered length counts, not the parsed one",
         {{"甲"}, {ads600}, {c250}, {c250}, {c10}, {c10}}, {true, true, true, true, true, false}},
        {"the walk ends with the book", {{"甲"}, {c10}}, {true, true}},
    };
    for (const Case &c : cases) {
        const auto tree = open(c.paragraphs, QList{literal("广")});
        viewModel.updateFilterParagraphData({tree->paragraphList[0]}, false);
        std::vector<bool> found;
        for (const auto &paragraph : tree->paragraphList)
            found.push_back(paragraph->filterSentenceList.has_value());
        EXPECT_EQ(found, c.filteredAfter) << c.description;
    }
}

TEST_F(ReaderDataViewModelTest, TheReachStartsAfterTheLastGivenParagraph)
{
    const QString c600(600, u'字');
    // Paragraphs 1 and 2 are given. The walk starts at 3, whose 600 characters stop it, so 4 is
    // untouched, and 0, before the given ones, is never visited.
    const auto tree = open({{"甲"}, {c600}, {"乙"}, {c600}, {"丙"}}, QList{literal("甲")});
    viewModel.updateFilterParagraphData({tree->paragraphList[1], tree->paragraphList[2]}, false);
    EXPECT_FALSE(tree->paragraphList[0]->filterSentenceList);
    EXPECT_TRUE(tree->paragraphList[1]->filterSentenceList);
    EXPECT_TRUE(tree->paragraphList[2]->filterSentenceList);
    EXPECT_TRUE(tree->paragraphList[3]->filterSentenceList);
    EXPECT_FALSE(tree->paragraphList[4]->filterSentenceList);
}

TEST_F(ReaderDataViewModelTest, RemovingTheEntriesRestoresEveryFilteredParagraphAfterTheGivenOnes)
{
    QList<QStringList> paragraphs;
    // 3000 short paragraphs, so the 500-character reach of one call covers only a small part of
    // the book.
    for (int i = 0; i < 3000; ++i)
        paragraphs.append({QStringLiteral("广告%1。").arg(i)});
    const auto tree = open(paragraphs, QList{literal("广告")});
    // Filtered while reading: the top of the book, and far down after a jump.
    viewModel.updateFilterParagraphData({tree->paragraphList[0]}, false);
    // A second, distant region gets filtered, as after a jump in the book.
    viewModel.updateFilterParagraphData({tree->paragraphList[2500]}, false);
    ASSERT_EQ(contents(*tree->paragraphList[2501]), QStringList{"2501。"});
    ASSERT_EQ(contents(*tree->paragraphList[3]), QStringList{"3。"});

    // Clearing the entries and passing true must restore paragraphs far beyond the reach of
    // paragraph 1, including 2500 onward.
    tree->bookInfo->filterTextList = QList<FilterTextModel>();
    viewModel.updateFilterParagraphData({tree->paragraphList[1]}, true);
    for (int i : {1, 2, 3, 40, 2500, 2501, 2600}) {
        EXPECT_EQ(contents(*tree->paragraphList[i]), QStringList{QStringLiteral("广告%1。").arg(i)})
            << i;
        EXPECT_FALSE(tree->paragraphList[i]->filterSentenceList) << i;
    }
    // Paragraphs before the given ones keep their last result, as with entries.
    EXPECT_EQ(contents(*tree->paragraphList[0]), QStringList{"0。"});
    // One restoring pass bumps the version once and sends one notification.
    EXPECT_EQ(viewModel.filterVersion(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"notify"}));
}

TEST_F(ReaderDataViewModelTest, WithoutEntriesTheWalkVisitsOnlyParagraphsItFilteredBefore)
{
    QList<QStringList> paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs.append({QStringLiteral("句%1。").arg(i)});
    // An empty entry list. The marker placed at 2999 shows whether a walk reached the end of the
    // book.
    const auto tree = open(paragraphs, QList<FilterTextModel>());
    // A mark nobody but the filter pass would clear: an unfiltered book must not be walked to
    // its end on every scroll.
    tree->paragraphList[2999]->filterSentenceList = QList<SentenceDataModel>();
    // Fifty scroll-like calls with no entries: none may filter or clear anything.
    for (int i = 0; i < 50; ++i)
        viewModel.updateFilterParagraphData({tree->paragraphList[i]}, false);
    EXPECT_TRUE(tree->paragraphList[2999]->filterSentenceList);
    EXPECT_FALSE(tree->paragraphList[10]->filterSentenceList);
    // Nothing changed, so the version stays 0.
    EXPECT_EQ(viewModel.filterVersion(), 0);
}

TEST_F(ReaderDataViewModelTest, FilteringAnOlderTreeLeavesTheNewOneAlone)
{
    // The first tree is kept only so one of its paragraphs can be filtered after a second opening
    // replaced it.
    const auto older = open({{"广告一。"}, {"广告二。"}}, QList{literal("广告")});
    const auto stale = older->paragraphList[0];
    const auto tree = open({{"广告一。"}, {"广告二。"}}, QList{literal("广告")});
    ASSERT_NE(older, tree);
    // The stale paragraph itself is cut, but its reach runs over paragraph 1 of the current tree.
    viewModel.updateFilterParagraphData({stale}, false);
    EXPECT_EQ(contents(*stale), QStringList{"一。"});
    // The reach walks the current tree.
    EXPECT_EQ(contents(*tree->paragraphList[1]), QStringList{"二。"});
    tree->bookInfo->filterTextList = QList<FilterTextModel>();
    viewModel.updateFilterParagraphData({tree->paragraphList[0]}, false);
    // Clearing the entries and filtering the current tree restores its second paragraph.
    EXPECT_EQ(contents(*tree->paragraphList[1]), QStringList{"广告二。"});
}

// ---- book updates ----

TEST_F(ReaderDataViewModelTest, ImportAndOpenSendTheFlagsAndTheTreeInOrder)
{
    auto book = bookNamed("红楼梦");
    // An import starts while no book is read, so the loading notice is raised at once.
    viewModel.convertBookBegin();
    viewModel.convertBookFinished(book);
    EXPECT_TRUE(viewModel.isLoading());
    viewModel.onBookInfoUpdate(book);
    ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.books.empty(); }));
    EXPECT_TRUE(viewModel.isReading());
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), book);
    EXPECT_EQ(recorder.books.back(), viewModel.getCurrentReadBookData());
    EXPECT_EQ(files.requests, std::vector<std::shared_ptr<BookInfoModel>>{book});
    // Order: loading raised first, then notifications for the finished import and the new current
    // book, the reading change, and last the tree broadcast.
    EXPECT_EQ(log, (std::vector<std::string>{"loading(1)", "notify", "notify", "reading", "notify",
                                             "data(红楼梦)"}));

    // One millisecond short of the delay the flag is still up; at the full delay it drops,
    // broadcast before the notify.
    time.advance(ReaderDataViewModel::kLoadingFlagDelayMs - 1);
    EXPECT_TRUE(viewModel.isLoading());
    time.advance(1);
    EXPECT_FALSE(viewModel.isLoading());
    EXPECT_EQ(log.back(), "notify");
    EXPECT_EQ(log[log.size() - 2], "loading(0)");

    // While a book is read, an import does not show the loading state.
    log.clear();
    // With a book being read, an import's start sends nothing.
    viewModel.convertBookBegin();
    EXPECT_TRUE(log.empty());
}

// The loading notice stays from the import's start until the book's tree is there (or its
// opening failed): neither the book list's update without a book at start-up nor the import's
// 500 ms timer hides it while the text is still converted or its tree built.
TEST_F(ReaderDataViewModelTest, TheLoadingFlagStaysUntilTheConvertedBookIsOpened)
{
    // Runs once with the parked parse succeeding and once with it failing. The reader and file
    // service are local; the clock is the fixture's.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the opening fails" : "the opening succeeds");
        ReaderDataViewModel reader;
        FakeFiles held;
        held.hold = true;
        auto registry = BusinessDelegator::create();
        registry->init({&held, &reader});
        auto book = bookNamed("大书");
        reader.convertBookBegin();
        EXPECT_TRUE(reader.isLoading());
        // A book-list update without a book, as at start-up, must not clear the notice.
        reader.onBookInfoUpdate(nullptr);
        EXPECT_TRUE(reader.isLoading());
        time.advance(ReaderDataViewModel::kLoadingFlagDelayMs);
        reader.convertBookFinished(book);
        reader.onBookInfoUpdate(book);
        ASSERT_EQ(held.held.size(), 1u);
        // A full delay after the import finished, the notice stays while the parse is parked.
        time.advance(ReaderDataViewModel::kLoadingFlagDelayMs);
        EXPECT_TRUE(reader.isLoading());
        held.complete(0, treeOf(book, chapters), fail);
        ASSERT_TRUE(test_support::spinUntil([&] { return !reader.isLoading(); }));
        EXPECT_EQ(reader.isReading(), !fail);
    }
}

// An import whose book was announced and then taken back: the book list names the book shown
// before again. The opening begun meanwhile is dropped, the loading notice ends with it, and the
// shown book keeps its place.
TEST_F(ReaderDataViewModelTest, BackToTheBookShownItKeepsItsPlaceAndTheLoadingNoticeEnds)
{
    ReaderDataViewModel reader;
    FakeFiles held;
    auto registry = BusinessDelegator::create();
    registry->init({&held, &reader});
    // Three paragraphs, the last with two sentences, so paragraph 2, sentence 1 is a valid place.
    chapters = {{{"一。"}, {"二。"}, {"三。", "四。"}}};
    auto shown = bookNamed("甲");
    held.answer = [&](const std::shared_ptr<BookInfoModel> &book) { return treeOf(book, chapters); };
    reader.onBookInfoUpdate(shown);
    ASSERT_TRUE(test_support::spinUntil([&] { return reader.getCurrentReadBookData() != nullptr; }));
    const auto shownTree = reader.getCurrentReadBookData();
    shown->chapterIndex = 0;
    shown->paragraphIndex = 2;
    shown->sentenceIndex = 1;

    // Parking starts only after the first book opened, so the taken-back book's parse is
    // `held[0]`.
    held.hold = true;
    auto takenBack = bookNamed("乙");
    reader.convertBookBegin();
    reader.convertBookFinished(takenBack);
    reader.onBookInfoUpdate(takenBack);
    ASSERT_EQ(held.held.size(), 1u);
    // The book list names the shown book again before the parked parse ends. Its completion below
    // must not replace the shown tree or its place.
    reader.onBookInfoUpdate(shown);
    held.complete(0, treeOf(takenBack, chapters));
    time.advance(ReaderDataViewModel::kLoadingFlagDelayMs);
    EXPECT_TRUE(test_support::spinUntil([&] { return !reader.isLoading(); }, 2000)) << "the loading notice stays";
    EXPECT_EQ(reader.getCurrentReadBookInfo(), shown);
    EXPECT_EQ(reader.getCurrentReadBookData(), shownTree);
    EXPECT_EQ(shown->chapterIndex, 0);
    EXPECT_EQ(shown->paragraphIndex, 2) << "the shown book lost its place";
    EXPECT_EQ(shown->sentenceIndex, 1);
}

TEST_F(ReaderDataViewModelTest, TheLoadingFlagGoesOff500msAfterTheLastRequestOfTheSharedTag)
{
    // Timeline of the shared tag: the import's finish at 0 sets the deadline to 500. The external
    // debounce at 400 moves it to 900. The view model's request at 899 moves it to 1399. So the
    // flag is still up at 1398 and drops at 1399, once.
    viewModel.convertBookBegin();
    viewModel.convertBookFinished(nullptr);
    time.advance(400);
    // The reader restarts the same timer after restoring the position.
    DebounceUtil::debounce(ReaderDataViewModel::kLoadingFlagTag, 500, [] {});
    time.advance(499);
    EXPECT_TRUE(viewModel.isLoading());
    viewModel.convertBookFinished(nullptr);
    time.advance(499);
    EXPECT_TRUE(viewModel.isLoading());
    time.advance(1);
    EXPECT_FALSE(viewModel.isLoading());
    EXPECT_EQ(std::count(log.begin(), log.end(), "loading(0)"), 1);
}

TEST_F(ReaderDataViewModelTest, UpdatesTellAnotherBookFromTheSameObject)
{
    const auto first = bookNamed("甲");
    first->chapterIndex = 1;
    first->paragraphIndex = 5;
    first->sentenceIndex = 3;
    update(first);
    const auto firstTree = viewModel.getCurrentReadBookData();
    ASSERT_TRUE(firstTree);
    ASSERT_EQ(files.requests.size(), 1u);

    struct Case {
        const char *description;
        std::shared_ptr<BookInfoModel> book;
        bool parses;
        bool keepsTree;
        std::string logTail;
    };
    // Copied before the cases run, so it keeps paragraph 5, sentence 3 even after the first case
    // resets the original's place.
    const auto copyOfFirst = std::make_shared<BookInfoModel>(*first);
    const auto noPaths = bookNamed("乙", std::nullopt);
    const auto emptyPaths = bookNamed("丙", QStringList{});
    // The same object needs no parse and opens its chapter at paragraph 0, sentence 0. An equal
    // copy is parsed anew and keeps its own place. Books with no paths, or an empty list, keep the
    // shown tree and log null positions.
    const std::vector<Case> cases = {
        {"the same object: no parse, its chapter opens at the top", first, false, true,
         "chapter(1)-paragraph(0)-sentence(0)"},
        {"an equal but other object is parsed, keeping its position", copyOfFirst, true, false,
         "chapter(1)-paragraph(5)-sentence(3)"},
        {"a book without paths keeps the tree", noPaths, false, true,
         "chapter(null)-paragraph(null)-sentence(null)"},
        {"a book with an empty path list keeps the tree", emptyPaths, false, true,
         "chapter(null)-paragraph(null)-sentence(null)"},
    };
    for (const Case &c : cases) {
        const auto treeBefore = viewModel.getCurrentReadBookData();
        const size_t requestsBefore = files.requests.size();
        recorder.books.clear();
        const std::string out = captureLog([&] { update(c.book); });
        EXPECT_EQ(files.requests.size(), requestsBefore + (c.parses ? 1 : 0)) << c.description;
        EXPECT_EQ(viewModel.getCurrentReadBookInfo(), c.book) << c.description;
        EXPECT_EQ(viewModel.getCurrentReadBookData() == treeBefore, c.keepsTree) << c.description;
        // Each update sends exactly one tree broadcast, even when the tree is kept.
        ASSERT_EQ(recorder.books.size(), 1u) << c.description;
        EXPECT_EQ(recorder.books[0], viewModel.getCurrentReadBookData()) << c.description;
        EXPECT_NE(out.find("[ReaderViewModel][DataViewModel] book info updated, current: "
                           + c.logTail),
                  std::string::npos)
            << c.description << "\n" << out;
        EXPECT_TRUE(viewModel.isReading()) << c.description;
    }
}

// Another record of the book being read (a new division) shows chapters the old tree does not
// have: the old tree goes as the new one is asked for, behind the loading notice, so that the
// book is never held twice; another book's opening leaves the tree shown until it is done.
TEST_F(ReaderDataViewModelTest, ANewRecordOfTheBookReadLetsItsTreeGoBeforeTheNewOneIsBuilt)
{
    struct Case {
        const char *description;
        QString name;
        bool keepsTree;
    };
    const std::vector<Case> cases = {
        {"the book read, divided anew", QStringLiteral("甲"), false},
        {"another book", QStringLiteral("乙"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // The first book opens at once; parking starts only for the next update.
        files.hold = false;
        update(bookNamed(QStringLiteral("甲")));
        const std::weak_ptr<BookDataModel> shown = viewModel.getCurrentReadBookData();
        ASSERT_FALSE(shown.expired());
        recorder.books.clear();

        files.hold = true;
        // Position in `held` of the parse the next update will park.
        const size_t held = files.held.size();
        const auto next = bookNamed(c.name);
        // "甲" names the book already shown, so a new record of it counts as a new division. Any
        // other name is another book.
        viewModel.onBookInfoUpdate(next);
        ASSERT_EQ(files.held.size(), held + 1);
        EXPECT_TRUE(viewModel.isLoading());
        if (c.keepsTree) {
            EXPECT_FALSE(shown.expired());
            EXPECT_EQ(viewModel.getCurrentReadBookData(), shown.lock());
        } else {
            // The current tree is gone at once, and the old tree object must then be freed; it is
            // released on a worker, so the test waits for the weak pointer to expire.
            EXPECT_EQ(viewModel.getCurrentReadBookData(), nullptr);
            // Let go of on a worker.
            EXPECT_TRUE(test_support::spinUntil([&] { return shown.expired(); }))
                << "the old tree is still held";
        }

        files.complete(held, treeOf(next, chapters));
        ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.getCurrentReadBookInfo() == next; }));
        ASSERT_TRUE(viewModel.getCurrentReadBookData());
        EXPECT_EQ(viewModel.getCurrentReadBookData()->bookInfo, next);
        EXPECT_TRUE(viewModel.isReading());
        ASSERT_FALSE(recorder.books.empty());
        EXPECT_EQ(recorder.books.back(), viewModel.getCurrentReadBookData());
    }
}

// The book read, divided anew: its tree goes as the division begins, behind the loading notice,
// so that the new division is not made beside it. A division that replaces nothing opens the
// book again where it was read, unless another book was opened meanwhile.
TEST_F(ReaderDataViewModelTest, ADivisionLetsGoOfTheTreeAsItBeginsAndOneThatFailsOpensTheBookAgain)
{
    // Two chapters of two paragraphs each, so chapter 1, paragraph 1 is a valid place to keep.
    chapters = {{{"一。"}, {"二。"}}, {{"三。"}, {"四。"}}};
    const auto book = bookNamed(QStringLiteral("甲"));
    update(book);
    book->chapterIndex = 1;
    book->paragraphIndex = 1;
    std::weak_ptr<BookDataModel> shown = viewModel.getCurrentReadBookData();
    recorder.books.clear();
    log.clear();

    // A different object with the same name does not count as the book read.
    viewModel.bookDivisionBegin(bookNamed(QStringLiteral("甲")));
    EXPECT_EQ(viewModel.getCurrentReadBookData(), shown.lock()) << "another record let the tree go";

    // Only the same object releases the tree and info, raises the notice and broadcasts the
    // release.
    viewModel.bookDivisionBegin(book);
    EXPECT_EQ(viewModel.getCurrentReadBookData(), nullptr);
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), nullptr);
    EXPECT_TRUE(viewModel.isLoading());
    EXPECT_TRUE(shown.expired()) << "the tree is still held";
    EXPECT_NE(std::find(log.begin(), log.end(), "let go"), log.end());

    const size_t asked = files.requests.size();
    // A failed division asks for one new parse and reopens the book at its kept place.
    viewModel.bookDivisionFailed(book);
    ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.getCurrentReadBookData() != nullptr; }));
    EXPECT_EQ(files.requests.size(), asked + 1);
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), book);
    EXPECT_EQ(book->chapterIndex, 1);
    EXPECT_EQ(book->paragraphIndex, 1);
    EXPECT_TRUE(viewModel.isReading());
    EXPECT_FALSE(viewModel.isLoading());

    // Another book opened while the division ran stays.
    viewModel.bookDivisionBegin(book);
    const auto other = bookNamed(QStringLiteral("乙"));
    update(other);
    viewModel.bookDivisionFailed(book);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), other);
    EXPECT_EQ(files.requests.size(), asked + 2);
}

TEST_F(ReaderDataViewModelTest, NoBookClearsEverything)
{
    update(bookNamed("甲"));
    // The notice is set by hand so the test can check that a null update clears it.
    viewModel.setLoading(true);
    log.clear();
    recorder.books.clear();
    const std::string out = captureLog([&] {
        viewModel.onBookInfoUpdate(nullptr);
        test_support::spinUntil([&] { return !recorder.books.empty(); });
    });
    EXPECT_FALSE(viewModel.isLoading());
    EXPECT_FALSE(viewModel.isReading());
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), nullptr);
    EXPECT_EQ(viewModel.getCurrentReadBookData(), nullptr);
    EXPECT_EQ(recorder.books, std::vector<std::shared_ptr<BookDataModel>>{nullptr});
    // The clear order: notice down, notify, reading change, notify, then a null tree.
    EXPECT_EQ(log, (std::vector<std::string>{"loading(0)", "notify", "reading", "notify",
                                             "data(null)"}));
    EXPECT_NE(out.find("[ReaderViewModel] on BookInfo update: null"), std::string::npos) << out;
    EXPECT_NE(out.find("book info updated, current: chapter(null)-paragraph(null)-sentence(null)"),
              std::string::npos)
        << out;
}

TEST_F(ReaderDataViewModelTest, AChosenChapterOpensAtItsTopAndIsTracked)
{
    chapters = {{{"一。"}, {"二。"}}, {{"三。"}, {"四。"}, {"五。"}}};
    auto book = bookNamed("甲");
    book->customName = QStringLiteral("我的书");
    update(book);
    book->chapterIndex = 1;
    book->paragraphIndex = 2;
    // The tree is already built, so no second parse is asked for, and the chapter opens at its
    // top.
    viewModel.onChapterChanged(book);
    ASSERT_TRUE(test_support::spinUntil([&] { return !EventTrackService::instance().dotList.empty(); }));
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(book->paragraphIndex, 0);
    const DotModel &dot = EventTrackService::instance().dotList.back();
    EXPECT_EQ(dot.tid + "." + dot.ec + "." + dot.ea, "bookshelf.click.click_chapter");
    // "1" and "2" are the chapter and paragraph indices set before the call, though the paragraph
    // index reads 0 afterwards. The last parameter is the custom name, not the book's name.
    EXPECT_EQ(dot.params, (EventTracker::Params{{"od", "1"}, {"og", "2"}, {"oid", "我的书"}}));
}

// A book whose text cannot be built (its copy gone, unreadable, not valid text) made current
// while another book is shown: the loading notice ends at once, without a timer to clear it; the
// other book's tree goes, so that nothing shows or speaks it under this book's name; a toast names
// the book, its file and the reason.
TEST_F(ReaderDataViewModelTest, AFailedOpeningLetsGoOfTheBookShownEndsTheLoadingNoticeAndSaysWhy)
{
    struct Case {
        const char *what;
        BookError error;
        QString toast;
    };
    // The io error's toast names the file path and the reason; the decoding error has no path, so
    // its toast gives only the reason.
    const Case cases[] = {
        {"a copy that is gone",
         BookError::io(BookError::IoFailure::Access::read, "/books/乙.txt", "No such file or directory"),
         "书籍《乙》的文件无法读取: /books/乙.txt（No such file or directory）"},
        {"a copy that is not valid text", BookError(BookError::Kind::decoding, "not valid UTF-8 (from byte 7)"),
         "书籍《乙》的文件无法读取（not valid UTF-8 (from byte 7)）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset each round, because the line below swaps in an answer that throws.
        files.answer = [this](std::shared_ptr<BookInfoModel> book) { return treeOf(book, chapters); };
        const auto first = bookNamed("甲.txt");
        update(first);
        ASSERT_TRUE(viewModel.isReading());
        log.clear();
        seen.clear();
        recorder.books.clear();
        ToastUtils::fToast().clear();
        const BookError error = c.error;
        // The error is captured by value, so each request throws its own copy.
        files.answer = [error](std::shared_ptr<BookInfoModel>) -> std::shared_ptr<BookDataModel> { throw error; };
        const auto second = bookNamed("乙.txt");
        const std::string out = captureLog([&] {
            viewModel.onBookInfoUpdate(second);
            ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.books.empty(); }));
        });
        EXPECT_FALSE(viewModel.isLoading()) << "the loading notice stays";
        EXPECT_FALSE(viewModel.isReading());
        EXPECT_EQ(viewModel.getCurrentReadBookInfo(), nullptr) << "the book shown before is still held";
        EXPECT_EQ(viewModel.getCurrentReadBookData(), nullptr) << "the book shown before is still held";
        EXPECT_EQ(recorder.books, std::vector<std::shared_ptr<BookDataModel>>{nullptr});
        // Told of each change, a listener saw the loading notice, never the other book's text
        // under this book's name, and in the end neither a book nor the notice.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen &state) { return state.loading; }))
            << testing::PrintToString(seen);
        // At no snapshot may the text shown belong to a book other than the current one.
        for (const Seen &state : seen) {
            EXPECT_TRUE(state.text.empty() || state.text == state.book) << testing::PrintToString(state);
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), Seen{});
        // A failed opening never logs the successful-update line.
        EXPECT_EQ(out.find("book info updated"), std::string::npos) << out;
        EXPECT_NE(out.find("update reader render model failed: " + c.error.message().toStdString()), std::string::npos)
            << out;
        EXPECT_EQ(toasts(), QStringList{c.toast});

        // A chapter of a book that cannot be read is not reported as opened; choosing it tries
        // the book again, and says so again.
        viewModel.onChapterChanged(second);
        ASSERT_TRUE(test_support::spinUntil([&] { return toasts().size() == 2; }));
        EXPECT_FALSE(viewModel.isLoading());
        EXPECT_EQ(viewModel.getCurrentReadBookInfo(), nullptr);
        EXPECT_TRUE(EventTrackService::instance().dotList.empty());
        EXPECT_EQ(files.requests.back(), second);
    }
}

// An opening that fails after a later update came first changes nothing and tells nobody: the
// book the user went on to stays.
TEST_F(ReaderDataViewModelTest, AnOvertakenOpeningThatFailsLeavesTheLaterBookAndSaysNothing)
{
    files.hold = true;
    const auto gone = bookNamed("旧");
    const auto later = bookNamed("新");
    bool goneDone = false;
    bool laterDone = false;
    // Both parses are parked: `held[0]` is the older book, `held[1]` the later one.
    runDetached(updateAndMark(&viewModel, gone, &goneDone), "update failed: ");
    runDetached(updateAndMark(&viewModel, later, &laterDone), "update failed: ");
    ASSERT_EQ(files.held.size(), 2u);
    files.complete(1, treeOf(later, chapters));
    ASSERT_TRUE(test_support::spinUntil([&] { return laterDone; }));
    const auto tree = viewModel.getCurrentReadBookData();
    ASSERT_TRUE(tree);
    // The overtaken parse fails last: no state change and no toast.
    files.complete(0, nullptr, true);
    ASSERT_TRUE(test_support::spinUntil([&] { return goneDone; }));
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), later) << "the later book was let go of";
    EXPECT_EQ(viewModel.getCurrentReadBookData(), tree) << "the later book's tree was let go of";
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join('\n').toStdString();
}

TEST_F(ReaderDataViewModelTest, TheLatestUpdateWinsOverAnOlderSlowerParse)
{
    files.hold = true;
    const auto older = bookNamed("旧");
    const auto newer = bookNamed("新");
    bool olderDone = false;
    bool newerDone = false;
    runDetached(updateAndMark(&viewModel, older, &olderDone), "update failed: ");
    runDetached(updateAndMark(&viewModel, newer, &newerDone), "update failed: ");
    ASSERT_EQ(files.held.size(), 2u);

    // The newer parse ends first; the older one, ending after it, must change nothing and send no
    // broadcast.
    files.complete(1, treeOf(newer, chapters));
    ASSERT_TRUE(test_support::spinUntil([&] { return newerDone; }));
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), newer);
    const auto newerTree = viewModel.getCurrentReadBookData();

    files.complete(0, treeOf(older, chapters));
    ASSERT_TRUE(test_support::spinUntil([&] { return olderDone; }));
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), newer);
    EXPECT_EQ(viewModel.getCurrentReadBookData(), newerTree);
    EXPECT_EQ(recorder.books, std::vector<std::shared_ptr<BookDataModel>>{newerTree});

    // A later update of any kind overtakes a running parse, also one that then fails.
    const auto third = bookNamed("三");
    bool thirdDone = false;
    runDetached(updateAndMark(&viewModel, third, &thirdDone), "update failed: ");
    update(nullptr);
    files.complete(2, treeOf(third, chapters));
    ASSERT_TRUE(test_support::spinUntil([&] { return thirdDone; }));
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), nullptr);
    EXPECT_EQ(viewModel.getCurrentReadBookData(), nullptr);
}

// The current book still opening when an imported book opens first: the loading notice goes
// when the overtaken opening ends too, instead of staying (and animating) for good.
TEST_F(ReaderDataViewModelTest, TheLoadingFlagGoesWhenAnOvertakenOpeningEndsLast)
{
    files.hold = true;
    const auto current = bookNamed("旧");
    const auto imported = bookNamed("新");
    // Both openings are parked: `held[0]` is the current book, `held[1]` the imported one.
    viewModel.onBookInfoUpdate(current);
    viewModel.convertBookBegin();
    viewModel.convertBookFinished(imported);
    viewModel.onBookInfoUpdate(imported);
    ASSERT_EQ(files.held.size(), 2u);
    files.complete(1, treeOf(imported, chapters));
    ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.getCurrentReadBookInfo() == imported; }));
    time.advance(ReaderDataViewModel::kLoadingFlagDelayMs);
    // The imported book is shown and its delay has passed, but the current book's tree is still
    // being built.
    EXPECT_TRUE(viewModel.isLoading()) << "cleared while a tree was still being built";

    // Only when the overtaken parse ends may the notice go.
    files.complete(0, treeOf(current, chapters));
    EXPECT_TRUE(test_support::spinUntil([&] { return !viewModel.isLoading(); }, 2000))
        << "the loading notice stayed after the overtaken opening ended";
    EXPECT_EQ(viewModel.getCurrentReadBookInfo(), imported);
}

// ---- a real book through the real import ----

class BookList : public BaseChangeNotifier, public FileManageEvent, public ChapterViewModelInterface {
public:
    void convertBookFinished(std::shared_ptr<BookInfoModel> book) override { finished.push_back(book); }
    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override { ++syncs; }
    void syncCurrentBookInfoThrottle() override {}
    QStringList bookList() const override { return {}; }
    std::vector<std::shared_ptr<BookInfoModel>> finished;
    int syncs = 0;
};

TEST(ReaderDataRealBookTest, AnImportedGbkBookOpensAndFilters)
{
    const QString source = book_test::fixture("books/hongloumeng_gbk.txt");
    // Skipped when the fixture file is not present.
    if (source.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
    VirtualTimeSource time{0};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    // The importer writes into "docs"; the book is copied into "src" first, so the fixture itself
    // is never touched.
    QDir(dir.path()).mkpath(QStringLiteral("docs"));
    QDir(dir.path()).mkpath(QStringLiteral("src"));
    const QString copy = dir.filePath(QStringLiteral("src/hongloumeng_gbk.txt"));
    ASSERT_TRUE(QFile::copy(source, copy));

    BookList books;
    FileManageViewModel importer;
    importer.setDocumentPath(dir.filePath(QStringLiteral("docs")));
    // Any toast from the importer fails the test.
    importer.setToast([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    ReaderDataViewModel viewModel;
    std::vector<std::string> log;
    Recorder recorder(&log);
    auto registry = BusinessDelegator::create();
    registry->init({&books, &importer, &viewModel, &recorder});

    importer.importLocalFile({copy});
    ASSERT_TRUE(test_support::spinUntil([&] { return !books.finished.empty(); }, 60000));
    const auto book = books.finished[0];
    ASSERT_TRUE(book);
    // The notice is raised by the import and stays until the tree is built.
    EXPECT_TRUE(viewModel.isLoading());
    viewModel.onBookInfoUpdate(book);
    ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.books.empty(); }, 60000));
    const auto tree = viewModel.getCurrentReadBookData();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(viewModel.isReading());
    EXPECT_GT(tree->paragraphList.size(), 1000);
    EXPECT_GE(books.syncs, 1);
    EXPECT_EQ(log.front(), "loading(1)");
    EXPECT_EQ(log.back(), "data(" + text(*book->name) + ")");

    // The first paragraph that names 宝玉, and a pattern for what follows the name.
    qsizetype at = 0;
    while (at < tree->paragraphList.size()
           && !contents(*tree->paragraphList[at]).join(QString()).contains(QStringLiteral("宝玉")))
        ++at;
    ASSERT_LT(at, tree->paragraphList.size());
    const QString before = contents(*tree->paragraphList[at]).join(QString());
    // A literal name plus a pattern for two punctuation marks. The expected text is the paragraph
    // with all three removed.
    book->filterTextList = QList<FilterTextModel>{literal("宝玉"), pattern("[，。]")};
    viewModel.updateFilterParagraphData({tree->paragraphList[at]}, true);
    QString after;
    for (const SentenceDataModel &sentence : *tree->paragraphList[at]->filterSentenceList)
        after += sentence.content();
    QString expected = before;
    expected.remove(QStringLiteral("宝玉")).remove(u'，').remove(u'。');
    EXPECT_EQ(after, expected);
    EXPECT_EQ(contents(*tree->paragraphList[at]).join(QString()), expected);
    EXPECT_EQ(viewModel.filterVersion(), 1);

    // Dropping the list entirely, not just emptying it, and passing true restores the paragraph
    // and clears its filtered list.
    book->filterTextList.reset();
    viewModel.updateFilterParagraphData({tree->paragraphList[at]}, true);
    EXPECT_EQ(contents(*tree->paragraphList[at]).join(QString()), before);
    EXPECT_FALSE(tree->paragraphList[at]->filterSentenceList);
    // This test has no fixture TearDown, so it cancels the loading-flag timer itself.
    DebounceUtil::cancel(ReaderDataViewModel::kLoadingFlagTag);
}

} // namespace
