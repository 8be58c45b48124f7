#pragma once

#include "business/home/main/base/model/ChapterRegexModel.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class BookInfoModel;
class DialogHandle;

// Divides a book into chapters anew with another rule and announces the new description like a
// finished import. Application-wide: made at its first lookup and kept for the whole run, so the
// dialog finds its state again.
class ResetChapterViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(QString currentRegexName READ currentRegexName NOTIFY changed)
    Q_PROPERTY(bool customSelected READ customSelected NOTIFY changed)
    Q_PROPERTY(QStringList regexNames READ regexNames NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool showStatus READ showStatus NOTIFY changed)
    Q_PROPERTY(bool animationStatus READ animationStatus NOTIFY changed)
    Q_PROPERTY(bool regexExampleShowStatus READ regexExampleShowStatus NOTIFY changed)
    Q_PROPERTY(bool exampleAnimationStatus READ exampleAnimationStatus NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    static const QString kDefaultRuleName;
    static const QString kCustomRuleName;
    static const QString kDefaultRuleExample;
    // The first built-in chapter expression, offered for copying.
    static const QString kExampleExpression;

    static constexpr qint64 kOpenDelayMs = 200;

    ResetChapterViewModel();
    ~ResetChapterViewModel() override;

    // Opens the dialog on the main page's context; the book's state arrives a moment later, so
    // until then the dialog shows what it held last time.
    void showResetChapterAlert(std::shared_ptr<BookInfoModel> bookInfo);

    void initData(std::shared_ptr<BookInfoModel> bookInfo);
    void updateCurrentRegex(const ChapterRegexModel &rule);
    Q_INVOKABLE void selectRegex(int index);
    Q_INVOKABLE void updateAnimationStatus();
    Q_INVOKABLE void updateShowStatus();
    Q_INVOKABLE void updateExampleAnimationStatus();
    Q_INVOKABLE void updateRegexExzmpleShowStatus();
    // Divides the book again; a confirmation while one runs is ignored.
    QCoro::Task<void> resetChapter();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void close();
    // Puts the example expression on the clipboard and says so.
    Q_INVOKABLE void copyExample();

    const std::shared_ptr<BookInfoModel> &bookInfo() const { return _bookInfo; }
    const QList<ChapterRegexModel> &regexList() const { return _regexList; }
    const std::optional<ChapterRegexModel> &currentRegex() const { return _currentRegex; }
    QString currentRegexName() const { return _currentRegex ? _currentRegex->name.value_or(QString()) : QString(); }
    bool customSelected() const { return _currentRegex && _currentRegex->name == kCustomRuleName; }
    QStringList regexNames() const;
    const QString &text() const { return _text; }
    void setText(const QString &text);
    bool showStatus() const { return _showStatus; }
    bool animationStatus() const { return _animationStatus; }
    bool regexExampleShowStatus() const { return _regexExampleShowStatus; }
    bool exampleAnimationStatus() const { return _exampleAnimationStatus; }
    bool running() const { return _running; }

signals:
    void closeRequested();

private:
    // Whether dividing the book may write what it writes: an EPUB's extracted text, written anew,
    // only over the book's own file in the documents folder.
    bool _mayWriteText(const BookInfoModel &book) const;

    std::shared_ptr<BookInfoModel> _bookInfo;
    QList<ChapterRegexModel> _regexList;
    std::optional<ChapterRegexModel> _currentRegex;
    QString _text;
    bool _showStatus = false;
    bool _animationStatus = false;
    bool _regexExampleShowStatus = false;
    bool _exampleAnimationStatus = false;
    bool _running = false;
    QPointer<DialogHandle> _dialog;
    Timer _openDelay;
};
