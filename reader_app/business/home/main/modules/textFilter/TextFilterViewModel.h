#pragma once

#include "business/home/main/base/model/FilterTextModel.h"
#include "business/home/main/modules/textFilter/ITextFilterInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class DialogHandle;

// The texts the reader cuts out of one book's sentences, and the dialog that edits them.
// Application-wide: made at its first lookup and kept for the whole run.
class TextFilterViewModel : public BaseChangeNotifier, public ITextFilterInterface {
    Q_OBJECT
    Q_PROPERTY(QString presetText READ presetTextOrEmpty NOTIFY changed)
    Q_PROPERTY(bool isRegular READ isRegular NOTIFY changed)
    Q_PROPERTY(QStringList filterContents READ filterContents NOTIFY changed)

public:
    static constexpr int kMaxInputLength = 50;
    using Toast = std::function<void(const QString &)>;

    TextFilterViewModel();
    ~TextFilterViewModel() override;

    void showTextFilterAlert(std::shared_ptr<BookInfoModel> bookInfo,
                             std::optional<QString> text = std::nullopt) override;

    std::shared_ptr<BookInfoModel> bookInfo() const { return _bookInfo; }
    const QList<FilterTextModel> &filterTextList() const { return _filterTextList; }
    std::optional<QString> presetText() const { return _presetText; }
    std::optional<QString> inputText() const { return _inputText; }
    bool isRegular() const { return _isRegular; }
    QString presetTextOrEmpty() const { return _presetText.value_or(QString()); }
    QStringList filterContents() const;

    // Every edit of the input field.
    Q_INVOKABLE void onInputChanged(const QString &text);
    Q_INVOKABLE void saveFilterText();
    Q_INVOKABLE void deleteFilterText(int index);
    Q_INVOKABLE void updateRegularStatus();
    Q_INVOKABLE void closeDialog();

    void setToast(Toast toast);

private:
    void _initData();
    void _storeAndAnnounce();
    void _toastText(const QString &text);

    std::shared_ptr<BookInfoModel> _bookInfo;
    QList<FilterTextModel> _filterTextList;
    std::optional<QString> _presetText;
    std::optional<QString> _inputText;
    bool _isRegular = false;
    Toast _toast;
    QPointer<DialogHandle> _dialog;
};
