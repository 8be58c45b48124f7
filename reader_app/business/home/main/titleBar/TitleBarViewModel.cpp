#include "business/home/main/titleBar/TitleBarViewModel.h"

#include "business/home/main/base/model/BookInfoModel.h"

#include <cmath>

const QString TitleBarViewModel::kProductName = QStringLiteral("Quorvel听书");

TitleBarViewModel::TitleBarViewModel(QObject *parent)
    : BaseChangeNotifier(parent)
    , _title(kProductName)
{
}

void TitleBarViewModel::onBookInfoUpdate(BookInfoModel *book)
{
    _updateTitle(book);
}

void TitleBarViewModel::onChapterChanged(BookInfoModel *book)
{
    _updateTitle(book);
}

void TitleBarViewModel::onUserCustomBookName(BookInfoModel *book)
{
    _updateTitle(book);
}

void TitleBarViewModel::onReadProgressChanged(BookInfoModel *book)
{
    _updateTitle(book);
}

void TitleBarViewModel::_updateTitle(const BookInfoModel *book)
{
    _title = titleFor(book);
    notifyListeners();
}

QString TitleBarViewModel::getBookName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString TitleBarViewModel::titleFor(const BookInfoModel *book)
{
    if (!book || !book->name)
        return kProductName;

    // Rounded once here so that 0.99999 reads 100.0%, never 99.10% or the like.
    const double tenths = std::round(book->progress.value_or(0.0) * 1000.0);
    const QString progress = QString::number(tenths / 10.0, 'f', 1) + QLatin1Char('%');

    QString name = getBookName(book->customName ? *book->customName : *book->name);
    if (name.size() > kMaxNameLength) {
        qsizetype cut = kMaxNameLength;
        // Never leave half of a surrogate pair at the end.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name = name.left(cut) + QStringLiteral("...");
    }
    return QStringLiteral("  ") + name + QStringLiteral("  ") + progress;
}
