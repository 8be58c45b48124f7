#include "NativeChannelHarness.h"

#include "business/home/main/base/shortcut/IShortcutViewModelEvent.h"
#include "business/home/main/base/shortcut/ShortcutViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "keyboard_plugin/KeyboardPlugin.h"

#include "embedding/InputTaps.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace native_channels;

QString assetRoot()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../reader_app/"))
           + QLatin1Char('/');
}

class ActionRecorder : public BaseChangeNotifier, public IShortcutViewModelEvent {
public:
    ActionRecorder(QString name, std::shared_ptr<QStringList> log) : _name(std::move(name)), _log(std::move(log)) {}
    void shortcutKeyDown(const QStringList &actionId) override
    {
        _log->append(_name + QLatin1Char(' ') + actionId.join(QLatin1Char(',')));
    }

private:
    QString _name;
    std::shared_ptr<QStringList> _log;
};

// The view model over the real keyboard library, a fresh preference file and the real assets.
class ShortcutViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        ShortcutViewModel::setAssetRoot(assetRoot());
        ASSERT_TRUE(host.loadRealPlugins());
    }
    void TearDown() override { ShortcutViewModel::setAssetRoot({}); }

    std::unique_ptr<ShortcutViewModel> makeLoaded()
    {
        auto vm = std::make_unique<ShortcutViewModel>();
        EXPECT_TRUE(test_support::spinUntil([] {
            return Preferences::instance().contains(ShortcutViewModel::kUserKeyCodeMapDefaultKey);
        }));
        return vm;
    }

    // Records `keys` for `row` the way the settings section and the hook do.
    static void record(ShortcutViewModel &vm, int row, const QStringList &keys)
    {
        vm.updateEditingIndex(row);
        vm.virtualKeyDown(keys);
        EXPECT_TRUE(test_support::spinUntil([&] { return vm.editingIndex() == -1; }));
    }

    static QJsonObject storedMap()
    {
        return QJsonDocument::fromJson(
                   Preferences::instance().getString(ShortcutViewModel::kUserKeyCodeMapDefaultKey).value_or(QString()).toUtf8())
            .object();
    }

    static std::optional<QStringList> custom(const ShortcutViewModel &vm, int row)
    {
        return vm.itemList().at(row).customFlagKeyCode;
    }

    // Whether the real hook swallows a key-down in our window now.
    bool swallows()
    {
        host.context().taskQueue().runUntilIdle();
        QCoreApplication::processEvents();
        host::KeyTapEvent space;
        space.qtKey = Qt::Key_Space;
        testing::internal::CaptureStdout();
        const bool consumed = host.context().keyTap().dispatch(space);
        testing::internal::GetCapturedStdout();
        return consumed;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    AttachedHost host;
};

const QStringList kNames = {"播放/暂停", "上一段", "下一段", "上一页", "下一页", "加快语速", "减慢语速"};

TEST_F(ShortcutViewModelTest, FirstStartTakesTheAssetWithTheWindowsCombinationsAndStoresBoth)
{
    auto vm = makeLoaded();
    QStringList names;
    for (const ShortcutItemModel &item : vm->itemList()) {
        names.append(item.name.value_or(QString()));
        EXPECT_TRUE(item.customFlagKeyCode.has_value()) << item.name->toStdString();
    }
    EXPECT_EQ(names, kNames) << "the minimise item is left out";
    EXPECT_EQ(custom(*vm, 0), QStringList{"32"});
    EXPECT_EQ(custom(*vm, 5), (QStringList{"17", "38"}));
    EXPECT_EQ(vm->readableTexts(),
              (QStringList{"Space", "↑", "↓", "←", "→", "Control+↑", "Control+↓"}));

    const QJsonObject map = storedMap();
    EXPECT_EQ(map.value("32").toVariant().toStringList(), QStringList{"49"});
    EXPECT_EQ(map.value("39").toVariant().toStringList(), QStringList{"124"});
    EXPECT_EQ(map.value("17,40").toVariant().toStringList(), (QStringList{"55", "125"}));
    EXPECT_EQ(map.size(), 7);
    // No action id is a bound key: they would fire the wrong action.
    EXPECT_FALSE(map.contains("49"));

    const QJsonDocument table = QJsonDocument::fromJson(
        Preferences::instance().getString(ShortcutViewModel::kUserShortCutDefaultKey)->toUtf8());
    ASSERT_TRUE(table.isArray());
    EXPECT_EQ(table.array().size(), 7);
    EXPECT_TRUE(Preferences::instance().getString(ShortcutViewModel::kUserShortCutDefaultKey)
                    ->startsWith(QStringLiteral("[{\"name\":\"播放/暂停\",\"defaultFlagKeyCode\":[\"49\"],"
                                                "\"customFlagKeyCode\":[\"32\"],\"hasEdited\":true,")))
        << "the copied Windows combinations are marked as edited until the recording state changes";
}

TEST_F(ShortcutViewModelTest, RecordingTakesTheCombinationFromWhoeverHeldIt)
{
    auto vm = makeLoaded();
    struct Step {
        const char *what;
        int row;
        QStringList keys;
        QList<std::pair<int, std::optional<QStringList>>> customs; // rows checked afterwards
        QString mapKey;
        QStringList action;
    };
    const Step steps[] = {
        {"a free combination", 0, {"17", "39"}, {{0, QStringList{"17", "39"}}, {4, QStringList{"39"}}},
         "17,39", {"49"}},
        {"a custom combination of another row", 5, {"39"}, {{4, QStringList{}}, {5, QStringList{"39"}}},
         "39", {"55", "126"}},
        {"the row's own default", 1, {"126"}, {{1, std::nullopt}}, "126", {"126"}},
        {"a default combination of another row", 3, {"126"}, {{1, QStringList{}}, {3, QStringList{"126"}}},
         "126", {"123"}},
        {"Esc does not cancel", 2, {"27"}, {{2, QStringList{"27"}}}, "27", {"125"}},
    };
    for (const Step &step : steps) {
        record(*vm, step.row, step.keys);
        for (const auto &[row, expected] : step.customs)
            EXPECT_EQ(custom(*vm, row), expected) << step.what << ", row " << row;
        EXPECT_EQ(storedMap().value(step.mapKey).toVariant().toStringList(), step.action) << step.what;
    }
    EXPECT_EQ(vm->itemList().at(4).enableGlobal, false);
    EXPECT_EQ(vm->readableTexts().at(4), QString()) << "a row that lost its combination shows nothing";
    EXPECT_EQ(vm->readableTexts().at(0), QStringLiteral("Control+→"));
}

TEST_F(ShortcutViewModelTest, PressesDispatchTheLaterDuplicateAndNothingWhileRecording)
{
    // Two items with one combination: the later one's action wins.
    Preferences::instance().setString(
        ShortcutViewModel::kUserShortCutDefaultKey,
        QStringLiteral(R"([{"name":"a","defaultFlagKeyCode":["49"],"customFlagKeyCode":["65"]},)"
                       R"({"name":"b","defaultFlagKeyCode":["124"],"customFlagKeyCode":["65"]},)"
                       R"({"name":"c","defaultFlagKeyCode":["123"],"customFlagKeyCode":null}])"));
    auto vm = makeLoaded();
    auto log = std::make_shared<QStringList>();
    ActionRecorder speech(QStringLiteral("speech"), log), reader(QStringLiteral("reader"), log);
    auto bus = BusinessDelegator::create();
    bus->init({&speech, vm.get(), &reader});

    struct Press {
        const char *what;
        int recordingRow;
        QStringList keys;
        QStringList heard;
    };
    const Press presses[] = {
        {"duplicate", -1, {"65"}, {"speech 124", "reader 124"}},
        {"a default", -1, {"123"}, {"speech 123", "reader 123"}},
        {"unbound", -1, {"17", "65"}, {}},
        {"nothing bound is not a key", -1, {}, {}},
    };
    for (const Press &press : presses) {
        log->clear();
        vm->virtualKeyDown(press.keys);
        EXPECT_EQ(*log, press.heard) << press.what;
    }

    log->clear();
    record(*vm, 2, {"65"});
    EXPECT_TRUE(log->isEmpty()) << "a press while recording is recorded, not dispatched";

    log->clear();
    Preferences::instance().remove(ShortcutViewModel::kUserKeyCodeMapDefaultKey);
    vm->virtualKeyDown({"65"});
    EXPECT_TRUE(log->isEmpty()) << "no stored map, nothing dispatched";
}

TEST_F(ShortcutViewModelTest, KeysAreSwallowedOnlyWhileARowIsRecorded)
{
    ASSERT_TRUE(finish(KeyboardPlugin::instance().addListenKeyboardInput()).value);
    EXPECT_FALSE(swallows()) << "before any table is told to the hook";
    auto vm = makeLoaded();
    EXPECT_FALSE(swallows());
    vm->updateEditingIndex(3);
    EXPECT_TRUE(swallows());
    vm->showStatusChanged(1, true);
    EXPECT_EQ(vm->editingIndex(), -1);
    EXPECT_FALSE(swallows());
    ASSERT_TRUE(finish(KeyboardPlugin::instance().removeListenKeyboardInput()).value);
}

TEST_F(ShortcutViewModelTest, AnEmptyTableLeavesTheKeyboardAlone)
{
    Preferences::instance().setString(ShortcutViewModel::kUserShortCutDefaultKey, QStringLiteral("[]"));
    ASSERT_TRUE(finish(KeyboardPlugin::instance().addListenKeyboardInput()).value);
    auto vm = makeLoaded();
    EXPECT_TRUE(vm->itemList().isEmpty());
    EXPECT_FALSE(swallows());
    ASSERT_TRUE(finish(KeyboardPlugin::instance().removeListenKeyboardInput()).value);
}

TEST_F(ShortcutViewModelTest, AnUnreadableStoredTableFallsBackToTheDefaults)
{
    for (const QString &broken : {QStringLiteral("{not json"), QStringLiteral(R"({"shortcut":[]})"),
                                  QStringLiteral(R"([{"name":"a","defaultFlagKeyCode":[49]}])")}) {
        Preferences::instance().remove(ShortcutViewModel::kUserKeyCodeMapDefaultKey);
        Preferences::instance().setString(ShortcutViewModel::kUserShortCutDefaultKey, broken);
        auto vm = makeLoaded();
        EXPECT_EQ(vm->itemList().size(), kNames.size()) << broken.toStdString();
        EXPECT_EQ(storedMap().value("32").toVariant().toStringList(), QStringList{"49"}) << broken.toStdString();
    }
}

TEST_F(ShortcutViewModelTest, ResetBringsBackTheFirstStartTable)
{
    auto vm = makeLoaded();
    const QString table = *Preferences::instance().getString(ShortcutViewModel::kUserShortCutDefaultKey);
    const QString map = *Preferences::instance().getString(ShortcutViewModel::kUserKeyCodeMapDefaultKey);
    const QStringList texts = vm->readableTexts();

    record(*vm, 0, {"17", "39"});
    record(*vm, 6, {"16", "65"});
    ASSERT_NE(*Preferences::instance().getString(ShortcutViewModel::kUserKeyCodeMapDefaultKey), map);
    vm->updateEditingIndex(2);
    ASSERT_TRUE(finish(vm->resetAsync()).value);

    EXPECT_EQ(vm->editingIndex(), -1);
    EXPECT_EQ(*Preferences::instance().getString(ShortcutViewModel::kUserShortCutDefaultKey), table);
    EXPECT_EQ(*Preferences::instance().getString(ShortcutViewModel::kUserKeyCodeMapDefaultKey), map);
    EXPECT_EQ(vm->readableTexts(), texts);
    EXPECT_EQ(vm->itemList().size(), kNames.size());
}

// The section, loaded as the settings panel will load it.
TEST_F(ShortcutViewModelTest, TheSectionShowsEveryRowAndRecordsTheTappedOne)
{
    ThemeQmlTypes::registerTypes();
    AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
    auto vm = makeLoaded();
    QQmlEngine engine;
    const QString folder = assetRoot() + QStringLiteral("business/home/main/base/shortcut");
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport \"")
                          + QUrl::fromLocalFile(folder).toString().toUtf8()
                          + QByteArrayLiteral("\"\nShortcutWidget { width: 320 }"),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("Section.qml"))));
    std::unique_ptr<QQuickItem> section(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(section) << component.errorString().toStdString();
    section->setProperty("viewModel", QVariant::fromValue<QObject *>(vm.get()));
    QCoreApplication::processEvents();

    QObject *list = section->findChild<QObject *>(QStringLiteral("shortcutList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("height").toDouble(), 36.0 * kNames.size() + 7);
    // Delegates hang in the item tree only, so they are looked up there.
    std::function<QQuickItem *(QQuickItem *, const QString &)> find = [&](QQuickItem *from, const QString &name) -> QQuickItem * {
        for (QQuickItem *child : from->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    };
    auto box = [&](int row) { return find(section.get(), QStringLiteral("keyBox%1").arg(row)); };
    ASSERT_TRUE(box(5));
    EXPECT_EQ(box(5)->property("shownText").toString(), QStringLiteral("Control+↑"));

    // A tap starts the recording 100 ms later.
    vm->startEditingSoon(2);
    time.advance(99);
    EXPECT_EQ(vm->editingIndex(), -1);
    time.advance(1);
    EXPECT_EQ(vm->editingIndex(), 2);
    EXPECT_EQ(box(2)->property("shownText").toString(), QStringLiteral("请按键"));
    EXPECT_EQ(box(2)->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(0xFF00B86F));

    vm->virtualKeyDown({"17", "65"});
    ASSERT_TRUE(test_support::spinUntil([&] { return vm->editingIndex() == -1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(box(2)->property("shownText").toString(), QStringLiteral("Control+A"));
    EXPECT_EQ(box(2)->property("border").value<QObject *>()->property("color").value<QColor>(), QColor(0xFFCCD4DB));

    // A long combination stays inside its 88-wide box.
    vm->startEditingSoon(3);
    time.advance(100);
    vm->virtualKeyDown({"16", "17", "75"});
    ASSERT_TRUE(test_support::spinUntil([&] { return vm->editingIndex() == -1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(box(3)->property("shownText").toString(), QStringLiteral("Shift+Control+K"));
    QQuickItem *text = find(box(3), QStringLiteral("keyText"));
    ASSERT_TRUE(text);
    const QRectF drawn = text->mapRectToItem(box(3), QRectF(text->property("contentX").toDouble(), 0,
                                                            text->property("contentWidth").toDouble(), 1));
    EXPECT_GE(drawn.left(), 0);
    EXPECT_LE(drawn.right(), box(3)->width());
    EXPECT_EQ(text->property("truncated").toBool(), false) << "the whole combination is shown";
    section.reset();
    AppProviders::reset();
}

} // namespace
