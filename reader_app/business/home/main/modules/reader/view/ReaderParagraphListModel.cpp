#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"

ReaderParagraphListModel::ReaderParagraphListModel(QObject *parent) : QAbstractListModel(parent)
{
}

QObject *ReaderParagraphListModel::readerData() const
{
    return _readerData;
}

void ReaderParagraphListModel::setReaderData(QObject *readerData)
{
    auto *typed = qobject_cast<ReaderDataViewModel *>(readerData);
    if (_readerData == typed)
        return;
    disconnect(_readerConnection);
    _readerData = typed;
    if (_readerData)
        _readerConnection = connect(_readerData, &BaseChangeNotifier::changed, this, &ReaderParagraphListModel::refresh);
    emit readerDataChanged();
    if (_readerData)
        refresh();
    else
        setBookData(nullptr);
}

void ReaderParagraphListModel::setBookData(std::shared_ptr<BookDataModel> bookData)
{
    // A text filter changes the rows' text, never their number: starting the rows over would
    // drop the reader's place and show the book's start.
    if (bookData != _bookData)
        _reset(std::move(bookData));
    else
        _bump();
}

void ReaderParagraphListModel::refresh()
{
    // Without reader data the rows are whatever `setBookData` gave.
    if (_readerData)
        setBookData(_readerData->getCurrentReadBookData());
    else
        _bump();
}

void ReaderParagraphListModel::_reset(std::shared_ptr<BookDataModel> bookData)
{
    beginResetModel();
    _bookData = std::move(bookData);
    endResetModel();
    emit paragraphCountChanged();
    _bump();
}

void ReaderParagraphListModel::_bump()
{
    ++_revision;
    emit revisionChanged();
}

int ReaderParagraphListModel::paragraphCount() const
{
    return _bookData ? int(_bookData->paragraphList.size()) : 0;
}

std::shared_ptr<ParagraphDataModel> ReaderParagraphListModel::paragraphAt(int row) const
{
    if (!_bookData || row < 0 || row >= _bookData->paragraphList.size())
        return nullptr;
    return _bookData->paragraphList.at(row);
}

int ReaderParagraphListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // No book or an empty one draws nothing, not even the end marker.
    const int paragraphs = paragraphCount();
    return paragraphs > 0 ? paragraphs + 1 : 0;
}

QVariant ReaderParagraphListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case paragraphIndexRole:
        return index.row();
    case isEndRole:
        return index.row() == paragraphCount();
    default:
        return {};
    }
}

QHash<int, QByteArray> ReaderParagraphListModel::roleNames() const
{
    return {{paragraphIndexRole, "paragraphIndex"}, {isEndRole, "isEnd"}};
}
