#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <memory>

class BookDataModel;
class ParagraphDataModel;
class ReaderDataViewModel;

// The rows of one reader page: every paragraph of the book being read, then the end marker.
// Rows are read straight from the tree, which the model only holds on to; it starts over when
// the tree changes. A text filter keeps the rows and their place: the rows read their text again.
class ReaderParagraphListModel : public QAbstractListModel {
    Q_OBJECT
    // The reader data (a ReaderDataViewModel); null shows nothing.
    Q_PROPERTY(QObject *readerData READ readerData WRITE setReaderData NOTIFY readerDataChanged)
    Q_PROPERTY(int paragraphCount READ paragraphCount NOTIFY paragraphCountChanged)
    // Grows at every change the rows' paragraphs may show (a filter applied to some of them, a
    // new tree); the paragraph views read their text again when it does.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role { paragraphIndexRole = Qt::UserRole + 1, isEndRole };

    explicit ReaderParagraphListModel(QObject *parent = nullptr);

    QObject *readerData() const;
    void setReaderData(QObject *readerData);
    // For callers that hold the tree themselves.
    void setBookData(std::shared_ptr<BookDataModel> bookData);

    int paragraphCount() const;
    int revision() const { return _revision; }
    // The paragraph of a row; null for the end row or a row out of range.
    std::shared_ptr<ParagraphDataModel> paragraphAt(int row) const;

    // Takes in what the reader data holds now: a new tree starts the rows over; anything else,
    // a changed filter too, only grows `revision`.
    Q_INVOKABLE void refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void readerDataChanged();
    void revisionChanged();
    void paragraphCountChanged();

private:
    void _reset(std::shared_ptr<BookDataModel> bookData);
    void _bump();

    QPointer<ReaderDataViewModel> _readerData;
    QMetaObject::Connection _readerConnection;
    std::shared_ptr<BookDataModel> _bookData;
    int _revision = 0;
};
