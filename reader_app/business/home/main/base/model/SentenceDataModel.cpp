#include "business/home/main/base/model/SentenceDataModel.h"

SentenceDataModel::SentenceDataModel(std::shared_ptr<const Source> source,
                                     int chapterParagraphIndex, int sentenceIndex,
                                     qsizetype start, qsizetype length)
    : chapterParagraphIndex(chapterParagraphIndex),
      sentenceIndex(sentenceIndex),
      _source(std::move(source)),
      _start(qint32(start)),
      _length(qint32(length))
{
}

SentenceDataModel::SentenceDataModel(std::shared_ptr<ChapterInfoModel> chapterInfo,
                                     int chapterParagraphIndex, int bookParagraphIndex,
                                     int sentenceIndex, const QString &originContent)
    : chapterParagraphIndex(chapterParagraphIndex),
      bookParagraphIndex(bookParagraphIndex),
      sentenceIndex(sentenceIndex),
      _source(std::make_shared<const Source>(
          Source{std::move(chapterInfo), std::make_shared<const QString>(originContent)})),
      _length(qint32(originContent.size()))
{
}

SentenceDataModel::SentenceDataModel(const SentenceDataModel &other)
    : chapterParagraphIndex(other.chapterParagraphIndex),
      bookParagraphIndex(other.bookParagraphIndex),
      sentenceIndex(other.sentenceIndex),
      _source(other._source),
      _start(other._start),
      _length(other._length),
      _content(other._content ? std::make_unique<QString>(*other._content) : nullptr)
{
}

SentenceDataModel &SentenceDataModel::operator=(const SentenceDataModel &other)
{
    if (this != &other)
        *this = SentenceDataModel(other);
    return *this;
}

std::shared_ptr<ChapterInfoModel> SentenceDataModel::chapterInfo() const
{
    return _source ? _source->chapterInfo : nullptr;
}

QStringView SentenceDataModel::originContent() const
{
    if (!_source || !_source->text)
        return {};
    return QStringView(*_source->text).mid(_start, _length);
}

QString SentenceDataModel::content() const
{
    return _content ? *_content : originContent().toString();
}

void SentenceDataModel::setContent(const QString &content)
{
    _content = std::make_unique<QString>(content);
}
