#include "business/home/main/base/model/SentenceDataModel.h"

#include <atomic>
#include <optional>
#include <utility>

// Millions of them in a book's tree: every byte counts as megabytes of fresh pages.
static_assert(sizeof(void *) != 8 || sizeof(SentenceDataModel) == 24);

struct SentenceDataModel::Shared {
    std::atomic<qsizetype> references{1};
    std::shared_ptr<ChapterInfoModel> chapterInfo;
    std::shared_ptr<const QString> text;
    // A sentence's book paragraph number less its chapter paragraph number; unset: 0.
    std::optional<int> bookParagraphBase;
    // Set in a sentence's own part: its display text, and the part it replaced (held).
    std::optional<QString> content;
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
                                  std::optional<int> firstBookParagraph, qsizetype sentences)
    : _shared(new Shared{{1 + sentences}, std::move(chapterInfo), std::move(text),
                         firstBookParagraph, std::nullopt, nullptr}),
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
    : chapterParagraphIndex(chapterParagraphIndex),
      sentenceIndex(sentenceIndex),
      _start(qint32(start)),
      _length(qint32(length)),
      _shared(source.claim())
{
}

SentenceDataModel::SentenceDataModel(std::shared_ptr<ChapterInfoModel> chapterInfo,
                                     int chapterParagraphIndex, int bookParagraphIndex,
                                     int sentenceIndex, const QString &originContent)
    : chapterParagraphIndex(chapterParagraphIndex),
      sentenceIndex(sentenceIndex),
      _length(qint32(originContent.size())),
      _shared(new Shared{{1}, std::move(chapterInfo), std::make_shared<const QString>(originContent),
                         bookParagraphIndex - chapterParagraphIndex, std::nullopt, nullptr})
{
}

SentenceDataModel::SentenceDataModel(const SentenceDataModel &other)
    : chapterParagraphIndex(other.chapterParagraphIndex),
      sentenceIndex(other.sentenceIndex),
      _start(other._start),
      _length(other._length),
      _shared(Shared::retain(other._shared))
{
}

SentenceDataModel &SentenceDataModel::operator=(const SentenceDataModel &other)
{
    if (this != &other)
        *this = SentenceDataModel(other);
    return *this;
}

SentenceDataModel::SentenceDataModel(SentenceDataModel &&other) noexcept
    : chapterParagraphIndex(other.chapterParagraphIndex),
      sentenceIndex(other.sentenceIndex),
      _start(other._start),
      _length(other._length),
      _shared(std::exchange(other._shared, nullptr))
{
}

SentenceDataModel &SentenceDataModel::operator=(SentenceDataModel &&other) noexcept
{
    if (this != &other) {
        Shared::release(_shared);
        chapterParagraphIndex = other.chapterParagraphIndex;
        sentenceIndex = other.sentenceIndex;
        _start = other._start;
        _length = other._length;
        _shared = std::exchange(other._shared, nullptr);
    }
    return *this;
}

SentenceDataModel::~SentenceDataModel()
{
    Shared::release(_shared);
}

int SentenceDataModel::bookParagraphIndex() const
{
    return _shared && _shared->bookParagraphBase ? *_shared->bookParagraphBase + chapterParagraphIndex
                                                 : 0;
}

std::shared_ptr<ChapterInfoModel> SentenceDataModel::chapterInfo() const
{
    return _shared ? _shared->chapterInfo : nullptr;
}

QStringView SentenceDataModel::originContent() const
{
    if (!_shared || !_shared->text)
        return {};
    return QStringView(*_shared->text).mid(_start, _length);
}

QString SentenceDataModel::content() const
{
    if (_shared && _shared->content)
        return *_shared->content;
    return originContent().toString();
}

void SentenceDataModel::setContent(const QString &content)
{
    Shared *original = _shared && _shared->content ? _shared->original : _shared;
    auto *own = new Shared{{1}, chapterInfo(), original ? original->text : nullptr,
                           original ? original->bookParagraphBase : std::nullopt, content,
                           Shared::retain(original)};
    Shared::release(_shared);
    _shared = own;
}

void SentenceDataModel::resetContent()
{
    if (!_shared || !_shared->content)
        return;
    Shared *original = Shared::retain(_shared->original);
    Shared::release(_shared);
    _shared = original;
}
