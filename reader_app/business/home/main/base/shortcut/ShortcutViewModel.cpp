/*
 * Keeps the keyboard-shortcut table. The constructor loads it from the stored table, or else from
 * the asset plus the Windows overlay. Every change then goes through `_saveShortcutPreference`,
 * which drops customs equal to their default, asks the keyboard plugin for readable names, stores
 * the table and the map from joined combination to action id, and ends recording.
 * `_setDisableKeyCode` tells the hook which combinations to swallow. A key-down is either recorded
 * into `_editingItem` or looked up in the stored map and sent to every `IShortcutViewModelEvent`
 * receiver.
 */
#include "business/home/main/base/shortcut/ShortcutViewModel.h"

#include "business/home/main/base/shortcut/IShortcutViewModelEvent.h"
#include "business/home/main/modules/settings/SettingsDot.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "keyboard_plugin/KeyboardPlugin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <stdexcept>

namespace {

const QString kDefaultAssetRoot = QStringLiteral(":/Quorvel/Reader/");
// Shared by every instance and read at each load, so a test must call `setAssetRoot` before the
// model is made for the first load to use it.
QString g_assetRoot = kDefaultAssetRoot;

QString listText(const QStringList &keys)
{
    // For example, {"Ctrl","S"} gives "[Ctrl, S]"; the result is used only in log lines.
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The "shortcut" array of an asset file; throws with the reason when it cannot be read.
QJsonArray assetItems(const QString &name)
{
    QFile file(g_assetRoot + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot open %1").arg(file.fileName()).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A failed parse gives an empty document, so reading the key first is harmless; either failure
    // throws the same message.
    const QJsonValue items = document.object().value(QStringLiteral("shortcut"));
    if (error.error != QJsonParseError::NoError || !items.isArray())
        throw std::runtime_error(QStringLiteral("%1 holds no \"shortcut\" list").arg(name).toStdString());
    return items.toArray();
}

QList<ShortcutItemModel> itemsOf(const QJsonArray &objects)
{
    QList<ShortcutItemModel> items;
    for (const QJsonValue &object : objects) {
        // One entry that is not an object rejects the whole list, which makes `_loadItemObjects`
        // fall back to the asset.
        if (!object.isObject())
            throw std::runtime_error("a shortcut item is not an object");
        ShortcutItemModel item = ShortcutItemModel::fromJson(object.toObject());
        // The item of this name is left out of every loaded table, whether it was stored or came
        // from the asset.
        if (item.name == ShortcutViewModel::kMinimiseWindowName)
            continue;
        items.append(std::move(item));
    }
    return items;
}

} // namespace

ShortcutViewModel::ShortcutViewModel()
{
    // Loading runs without being awaited, so the table stays empty until it completes; a failure
    // goes to `runDetached` with this prefix.
    runDetached(_defaultSetting(), QStringLiteral("[Shortcut] loading failed: "));
}

void ShortcutViewModel::setAssetRoot(const QString &root)
{
    g_assetRoot = root.isEmpty() ? kDefaultAssetRoot : root;
}

ShortcutModel ShortcutViewModel::data() const
{
    return ShortcutModel{_itemList};
}

QVariantList ShortcutViewModel::rows() const
{
    QVariantList rows;
    for (qsizetype i = 0; i < _itemList.size(); ++i) {
        const ShortcutItemModel &item = _itemList[i];
        rows.append(QVariantMap{
            {QStringLiteral("name"), item.name.value_or(QString())},
            {QStringLiteral("text"), i < _readableTexts.size() ? _readableTexts[i] : QString()},
            {QStringLiteral("recording"), i == _editingIndex},
            {QStringLiteral("hasEdited"), item.hasEdited},
        });
    }
    return rows;
}

void ShortcutViewModel::updateEditingIndex(int index)
{
    _editTimer.stop();
    // An out-of-range index, such as 7 in a five-row table, ends recording just as -1 does.
    _editingIndex = index >= 0 && index < _itemList.size() ? index : -1;
    // Tells the hook the list for the new state: an empty list while recording, so all key-downs
    // are swallowed; the full list otherwise.
    _setDisableKeyCode();
    // Any change of recording clears the edited mark of every row, including marks set by the
    // overlay or by the last recording.
    for (ShortcutItemModel &item : _itemList)
        item.hasEdited = false;
    // `_editingItem` keeps the row after `_editingIndex` returns to -1, which happens in the save
    // that follows each recording.
    if (_editingIndex != -1)
        _editingItem = _editingIndex;
    notifyListeners();
}

void ShortcutViewModel::startEditingSoon(int index)
{
    // The captured index is range-checked only when the timer fires, by `updateEditingIndex`.
    _editTimer.start(100, [this, index] { updateEditingIndex(index); });
}

void ShortcutViewModel::reset()
{
    runDetached(resetAsync(), QStringLiteral("[Shortcut] reset failed: "));
}

void ShortcutViewModel::showStatusChanged(int, bool)
{
    // Any show or hide of a sidebar ends recording.
    updateEditingIndex(-1);
}

void ShortcutViewModel::virtualKeyDown(const QStringList &keys)
{
    Console::log(QStringLiteral("flagKeyCode ") + listText(keys));
    // While a row records, every key-down becomes that row's combination; otherwise it is looked
    // up as a shortcut.
    if (_editingIndex != -1)
        runDetached(recordAsync(keys), QStringLiteral("[Shortcut] recording failed: "));
    else
        _dispatchEvent(keys);
}

QJsonArray ShortcutViewModel::_loadItemObjects(bool &fromAsset)
{
    fromAsset = false;
    if (std::optional<QString> stored = Preferences::instance().getString(kUserShortCutDefaultKey)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        QString problem;
        if (error.error != QJsonParseError::NoError || !document.isArray())
            problem = QStringLiteral("not a JSON list");
        else {
            try {
                // Parsed only to validate the items; `_defaultSetting` builds them again from the
                // returned array.
                itemsOf(document.array());
                return document.array();
            } catch (const std::exception &e) {
                problem = QString::fromUtf8(e.what());
            }
        }
        // A broken table must not leave the user without shortcuts: the defaults take over.
        Console::log(QStringLiteral("[Shortcut] stored table is unreadable (%1), using the defaults: %2")
                         .arg(problem, *stored));
    }
    // Reached when nothing is stored or the stored table failed; an unreadable asset throws out of
    // here.
    fromAsset = true;
    return assetItems(QStringLiteral("assets/shortcut.json"));
}

void ShortcutViewModel::_applyWindowsOverlay()
{
    // Each overlay item whose name matches sets that item's custom combination to the overlay's
    // default and marks it edited; items without a name match nothing.
    for (const QJsonValue &value : assetItems(QStringLiteral("assets/shortcut_windows.json"))) {
        const QJsonObject object = value.toObject();
        const ShortcutItemModel overlay = ShortcutItemModel::fromJson(object);
        for (ShortcutItemModel &item : _itemList) {
            if (item.name && item.name == overlay.name) {
                item.customFlagKeyCode = overlay.defaultFlagKeyCode;
                item.hasEdited = true;
            }
        }
    }
}

QCoro::Task<void> ShortcutViewModel::_defaultSetting()
{
    bool fromAsset = false;
    const QJsonArray objects = _loadItemObjects(fromAsset);
    _itemList = itemsOf(objects);
    // The overlay is applied only after an asset load, so a stored table keeps the user's own
    // combinations.
    if (fromAsset)
        _applyWindowsOverlay();
    // Even an unchanged stored table is saved, which rewrites the lookup map and fetches readable
    // names.
    QCoro::Task<void> saving = _saveShortcutPreference();
    co_await saving;
    _setDisableKeyCode();
    notifyListeners();
}

QCoro::Task<void> ShortcutViewModel::_saveShortcutPreference()
{
    QJsonObject map;
    for (const ShortcutItemModel &item : _itemList)
        map.insert(item.effectiveKeyCode().join(QLatin1Char(',')),
                   QJsonArray::fromStringList(item.defaultFlagKeyCode.value_or(QStringList())));
    // Customs equal to their default are dropped before the table is stored, so the stored table
    // keeps only real changes.
    _removeNoNeedCustomShortcut();
    QCoro::Task<void> naming = _changeKeyCodeToReadableString();
    co_await naming;
    Preferences &store = Preferences::instance();
    // Both keys are written only after naming completes, including when naming failed.
    store.setString(kUserShortCutDefaultKey, QString::fromUtf8(data().shortcutJson()));
    store.setString(kUserKeyCodeMapDefaultKey,
                    QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
    // Every save ends with recording off and the edited marks cleared.
    updateEditingIndex(-1);
    notifyListeners();
}

void ShortcutViewModel::_removeNoNeedCustomShortcut()
{
    for (ShortcutItemModel &item : _itemList) {
        // Removed only when both combinations exist and match; an empty custom list, which marks a
        // cleared combination, stays.
        if (item.customFlagKeyCode && item.defaultFlagKeyCode
            && *item.customFlagKeyCode == *item.defaultFlagKeyCode)
            item.customFlagKeyCode.reset();
    }
}

QCoro::Task<void> ShortcutViewModel::_changeKeyCodeToReadableString()
{
    _readableTexts.clear();
    QList<QStringList> combinations;
    for (const ShortcutItemModel &item : _itemList)
        combinations.append(item.effectiveKeyCode());
    try {
        QCoro::Task<QStringList> naming = KeyboardPlugin::instance().getReadableString(combinations);
        // The plugin's list is taken as given; `rows` pairs it with the items by index and
        // tolerates a shorter list.
        _readableTexts = co_await naming;
    } catch (const std::exception &e) {
        // The table is still saved; only the key boxes stay empty.
        Console::log(QStringLiteral("[Shortcut] naming the combinations failed: ")
                     + QString::fromUtf8(e.what()));
    }
}

void ShortcutViewModel::_setDisableKeyCode()
{
    QList<QStringList> combinations;
    // While a row records, the list stays empty, so the hook swallows every key-down for the
    // recording.
    if (_editingIndex == -1) {
        for (const ShortcutItemModel &item : _itemList)
            combinations.append(item.effectiveKeyCode());
        // An empty list makes the hook swallow every key-down, which only recording may do.
        if (combinations.isEmpty())
            combinations.append(QStringList());
    }
    runDetached(KeyboardPlugin::instance().disableKeyDownResponseWithKeyCode(combinations),
                QStringLiteral("[Shortcut] disableKeyDownResponseWithKeyCode failed: "));
}

QCoro::Task<void> ShortcutViewModel::recordAsync(QStringList keys)
{
    for (ShortcutItemModel &item : _itemList) {
        // An item holds the pressed combination through its custom one when set, else its default.
        // For example, pressing Ctrl+S when another row's default is Ctrl+S clears that row to an
        // empty list and turns off its global flag, so a combination stays bound once.
        const bool holds = item.customFlagKeyCode ? *item.customFlagKeyCode == keys
                                                  : item.defaultFlagKeyCode == keys;
        if (holds) {
            item.customFlagKeyCode = QStringList();
            item.enableGlobal = false;
        }
    }
    // Guards against `_editingItem` still being -1 or pointing past a table a reset has shrunk.
    if (_editingItem >= 0 && _editingItem < _itemList.size()) {
        _itemList[_editingItem].customFlagKeyCode = keys;
        _itemList[_editingItem].hasEdited = true;
    }
    QCoro::Task<void> saving = _saveShortcutPreference();
    co_await saving;
    // The settings event goes out only after the table is saved.
    SettingsDot::evtkSetShortcutInSetting(QStringLiteral("0"), QString::fromUtf8(data().shortcutJson()),
                                          _currentBookName());
}

QCoro::Task<void> ShortcutViewModel::resetAsync()
{
    updateEditingIndex(-1);
    // Both stored keys are removed before reloading, so `_defaultSetting` falls back to the asset
    // and the Windows overlay.
    Preferences::instance().remove(kUserShortCutDefaultKey);
    Preferences::instance().remove(kUserKeyCodeMapDefaultKey);
    _itemList.clear();
    QCoro::Task<void> loading = _defaultSetting();
    co_await loading;
    SettingsDot::evtkSetShortcutInSetting(QStringLiteral("1"), QString::fromUtf8(data().shortcutJson()),
                                          _currentBookName());
}

void ShortcutViewModel::_dispatchEvent(const QStringList &keys)
{
    const std::optional<QString> stored = Preferences::instance().getString(kUserKeyCodeMapDefaultKey);
    // No map exists until the first save completes, so key-downs are ignored until then.
    if (!stored)
        return;
    // An unknown combination gives an undefined value whose array is empty, so nothing is sent.
    const QJsonValue found =
        QJsonDocument::fromJson(stored->toUtf8()).object().value(keys.join(QLatin1Char(',')));
    QStringList actionId;
    for (const QJsonValue &code : found.toArray())
        actionId.append(code.toString());
    if (actionId.isEmpty())
        return;
    Console::log(listText(actionId));
    BusinessDelegator *bus = delegator();
    // Without a delegator there are no receivers to reach.
    if (!bus)
        return;
    for (IShortcutViewModelEvent *receiver : bus->dispatchEvent<IShortcutViewModelEvent>())
        receiver->shortcutKeyDown(actionId);
}

QString ShortcutViewModel::_currentBookName() const
{
    return SettingsDot::readingBookName(delegator());
}
