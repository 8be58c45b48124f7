#include "business/home/main/base/model/SentenceDataModel.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

// Millions of them in a book's tree: every byte counts as megabytes of fresh pages.
static_assert(sizeof(void *) != 8 || sizeof(SentenceDataModel) == 16);

namespace {

// A tree's sentence is at most a paragraph of 500 units unless it is one sentence alone, so its
// index in the paragraph is below 500; only a sentence of millions of units is too long.
constexpr int kLengthBits = 23;
constexpr quint32 kLengthMask = (1u << kLengthBits) - 1;
constexpr int kIndexLimit = 1 << (32 - kLengthBits);

bool packable(int sentenceIndex, qsizetype length)
{
    return sentenceIndex >= 0 && sentenceIndex < kIndexLimit && length >= 0
        && length <= qsizetype(kLengthMask);
}

} // namespace

// Three kinds: a chapter's part (the numbers follow from the paragraph starts and the packed
// fields), a part of one sentence with its numbers (`ownNumbers`), and a display part (`content`
// set) over the part it replaced. Every member has an initialiser: each kind names only the
// members it sets.
struct SentenceDataModel::Shared {
    std::atomic<qsizetype> references{1};
    std::shared_ptr<ChapterInfoModel> chapterInfo{};
    std::shared_ptr<const QString> text{};
    // A sentence's book paragraph number less its chapter paragraph number; unset: 0.
    std::optional<int> bookParagraphBase{};
    std::vector<qint32> paragraphStarts{};
    bool ownNumbers = false;
    int chapterParagraph = 0;
    int sentenceIndex = 0;
    qsizetype length = 0;
    std::optional<QString> content{};
    Shared *original = nullptr;

    static Shared *retain(Shared *shared)
    {
        if (shared)
            shared->references.fetch_add(1, std::memory_order_relaxed);
        return shared;
    }

    static void release(Shared *shared, qsizetype count = 1)
    {
        if (shared && shared->references.fetch_sub(count, std::memory_order_acq_rel) == count) {
            release(shared->original);
            delete shared;
        }
    }
};

SentenceDataModel::Source::Source(std::shared_ptr<ChapterInfoModel> chapterInfo,
                                  std::shared_ptr<const QString> text,
                                  std::optional<int> firstBookParagraph,
                                  std::vector<qint32> paragraphStarts, qsizetype sentences)
    : _shared(new Shared{.references = 1 + sentences,
                         .chapterInfo = std::move(chapterInfo),
                         .text = std::move(text),
                         .bookParagraphBase = firstBookParagraph,
                         .paragraphStarts = std::move(paragraphStarts)}),
      _unclaimed(sentences)
{
}

SentenceDataModel::Source::~Source()
{
    Shared::release(_shared, 1 + _unclaimed);
}

SentenceDataModel::Shared *SentenceDataModel::Source::claim()
{
    if (_unclaimed == 0)
        return Shared::retain(_shared);
    --_unclaimed;
    return _shared;
}

SentenceDataModel::SentenceDataModel(Source &source, int chapterParagraphIndex, int sentenceIndex,
                                     qsizetype start, qsizetype length)
    : _start(qint32(start))
{
    if (packable(sentenceIndex, length)) {
        _shared = source.claim();
        _packed = quint32(length) | quint32(sentenceIndex) << kLengthBits;
        Q_ASSERT(this->chapterParagraphIndex() == chapterParagraphIndex);
        return;
    }
    const Shared &chapter = *source._shared;
    _shared = new Shared{.chapterInfo = chapter.chapterInfo,
                         .text = chapter.text,
                         .bookParagraphBase = chapter.bookParagraphBase,
                         .ownNumbers = true,
                         .chapterParagraph = chapterParagraphIndex,
                         .sentenceIndex = sentenceIndex,
                         .length = length};
}

SentenceDataModel::SentenceDataModel(std::shared_ptr<ChapterInfoModel> chapterInfo,
                                     int chapterParagraphIndex, int bookParagraphIndex,
                                     int sentenceIndex, const QString &originContent)
    : _shared(new Shared{.chapterInfo = std::move(chapterInfo),
                         .text = std::make_shared<const QString>(originContent),
                         .bookParagraphBase = bookParagraphIndex - chapterParagraphIndex,
                         .ownNumbers = true,
                         .chapterParagraph = chapterParagraphIndex,
                         .sentenceIndex = sentenceIndex,
                         .length = originContent.size()})
{
}

SentenceDataModel::SentenceDataModel(const SentenceDataModel &other)
    : _shared(Shared::retain(other._shared)), _start(other._start), _packed(other._packed)
{
}

SentenceDataModel &SentenceDataModel::operator=(const SentenceDataModel &other)
{
    if (this != &other)
        *this = SentenceDataModel(other);
    return *this;
}

SentenceDataModel::SentenceDataModel(SentenceDataModel &&other) noexcept
    : _shared(std::exchange(other._shared, nullptr)), _start(other._start), _packed(other._packed)
{
}

SentenceDataModel &SentenceDataModel::operator=(SentenceDataModel &&other) noexcept
{
    if (this != &other) {
        Shared::release(_shared);
        _shared = std::exchange(other._shared, nullptr);
        _start = other._start;
        _packed = other._packed;
    }
    return *this;
}

SentenceDataModel::~SentenceDataModel()
{
    Shared::release(_shared);
}

const SentenceDataModel::Shared *SentenceDataModel::original() const
{
    return _shared && _shared->content ? _shared->original : _shared;
}

int SentenceDataModel::chapterParagraphIndex() const
{
    const Shared *part = original();
    if (!part)
        return 0;
    if (part->ownNumbers)
        return part->chapterParagraph;
    // The last paragraph starting at or before the sentence; an empty one shares the next one's
    // start and comes first, so it is passed over.
    const auto &starts = part->paragraphStarts;
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), _start);
    return after == starts.cbegin() ? 0 : int(after - starts.cbegin() - 1);
}

int SentenceDataModel::bookParagraphIndex() const
{
    const Shared *part = original();
    return part && part->bookParagraphBase ? *part->bookParagraphBase + chapterParagraphIndex() : 0;
}

int SentenceDataModel::sentenceIndex() const
{
    const Shared *part = original();
    if (!part)
        return 0;
    return part->ownNumbers ? part->sentenceIndex : int(_packed >> kLengthBits);
}

std::shared_ptr<ChapterInfoModel> SentenceDataModel::chapterInfo() const
{
    const Shared *part = original();
    return part ? part->chapterInfo : nullptr;
}

QStringView SentenceDataModel::originContent() const
{
    const Shared *part = original();
    if (!part || !part->text)
        return {};
    const qsizetype length = part->ownNumbers ? part->length : qsizetype(_packed & kLengthMask);
    return QStringView(*part->text).mid(_start, length);
}

QString SentenceDataModel::content() const
{
    if (_shared && _shared->content)
        return *_shared->content;
    return originContent().toString();
}

void SentenceDataModel::setContent(const QString &content)
{
    Shared *replaced = _shared && _shared->content ? _shared->original : _shared;
    auto *own = new Shared{.content = content, .original = Shared::retain(replaced)};
    Shared::release(_shared);
    _shared = own;
}

void SentenceDataModel::resetContent()
{
    if (!_shared || !_shared->content)
        return;
    Shared *replaced = Shared::retain(_shared->original);
    Shared::release(_shared);
    _shared = replaced;
}
