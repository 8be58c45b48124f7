#pragma once

#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "business/home/main/base/shortcut/ShortcutViewModelInterface.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QJsonArray>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

// The keyboard-shortcut table: loaded from the store or the assets, edited by recording a new
// combination for a row, saved with the lookup map from combination to action, and told to the
// keyboard hook (which swallows key-downs only while a row is being recorded). Every other key
// press that matches a combination is sent to the page as that item's action id.
// Application-wide: made at its first lookup and kept for the whole run.
class ShortcutViewModel : public BaseChangeNotifier,
                          public HardWareViewModelEvent,
                          public ISidebarEvent,
                          public ShortcutViewModelInterface {
    Q_OBJECT
    // One map a row: "name", "text" (the readable combination), "recording", "hasEdited".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int editingIndex READ editingIndex NOTIFY changed)
    Q_PROPERTY(QStringList readableTexts READ readableTexts NOTIFY changed)

public:
    static inline const QString kUserShortCutDefaultKey = QStringLiteral("kUserShortCutDefaultKey");
    static inline const QString kUserKeyCodeMapDefaultKey = QStringLiteral("kUserKeyCodeMapDefaultKey");
    // The item the Windows build leaves out of the table.
    static inline const QString kMinimiseWindowName = QStringLiteral("窗口最小化");

    ShortcutViewModel();

    // Where "assets/..." is read from: the application's resources unless a test points
    // elsewhere; an empty text restores them.
    static void setAssetRoot(const QString &root);

    ShortcutModel data() const override;
    const QList<ShortcutItemModel> &itemList() const { return _itemList; }
    QStringList readableTexts() const { return _readableTexts; }
    int editingIndex() const { return _editingIndex; }
    QVariantList rows() const;

    // Starts recording the row (or stops recording with -1).
    Q_INVOKABLE void updateEditingIndex(int index);
    // A tap on a row's key box: recording starts 100 ms later, so the tap's own input is over.
    Q_INVOKABLE void startEditingSoon(int index);
    Q_INVOKABLE void reset();

    void virtualKeyDown(const QStringList &keys) override;
    void showStatusChanged(int index, bool shown) override;

    // `reset` and a recorded key press, completing once the table is saved.
    QCoro::Task<void> resetAsync();
    QCoro::Task<void> recordAsync(QStringList keys);

private:
    QCoro::Task<void> _defaultSetting();
    // The item objects of the stored table, of the asset when there is none or it is corrupt;
    // `fromAsset` tells which.
    QJsonArray _loadItemObjects(bool &fromAsset);
    void _applyWindowsOverlay();
    QCoro::Task<void> _saveShortcutPreference();
    QCoro::Task<void> _changeKeyCodeToReadableString();
    void _removeNoNeedCustomShortcut();
    void _setDisableKeyCode();
    void _dispatchEvent(const QStringList &keys);
    QString _currentBookName() const;

    QList<ShortcutItemModel> _itemList;
    QStringList _readableTexts;
    int _editingIndex = -1;
    int _editingItem = -1; // row of the item last put into recording
    Timer _editTimer;
};
