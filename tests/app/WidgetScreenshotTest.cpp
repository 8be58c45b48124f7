#include "WidgetViewHost.h"

#include "base/widget/AlertUtils.h"
#include "base/widget/EditDialog.h"
#include "base/widget/MenuAlert.h"
#include "framework/core/VirtualTimeSource.h"

#include <QPointer>

#include "Screenshots.h"

#include <gtest/gtest.h>

namespace {

// The shown text items under `root`, by their text.
QMap<QString, QQuickItem *> shownTexts(QQuickItem *root)
{
    QMap<QString, QQuickItem *> texts;
    QList<QQuickItem *> open{root};
    while (!open.isEmpty()) {
        QQuickItem *item = open.takeFirst();
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickText"))
            texts.insert(item->property("text").toString(), item);
        open.append(item->childItems());
    }
    return texts;
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Shown whole: inside `container`, and the text neither cut nor wider than its own item.
void expectShownWhole(QQuickItem *text, QQuickItem *container)
{
    ASSERT_NE(text, nullptr);
    const std::string name = text->property("text").toString().toStdString();
    EXPECT_TRUE(text->isVisible()) << name;
    EXPECT_FALSE(text->property("truncated").toBool()) << name;
    EXPECT_GT(text->width(), 0) << name;
    EXPECT_TRUE(sceneRect(container).contains(sceneRect(text))) << name;
    // A label centred in a fixed-width item may spill out of it on both sides.
    EXPECT_LE(text->implicitWidth(), text->parentItem()->width() + 0.5) << name;
}

class WidgetScreenshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load(R"(
            Rectangle { objectName: "backdrop"; anchors.fill: parent; color: "white" }
            MenuRightMouseRegionWidget {
                objectName: "menuRegion"
                x: 40; y: 40; width: 300; height: 80
                items: ["修改书名", "继续阅读", "广告过滤", "重新划分章节", "删除"]
                Rectangle { width: 300; height: 80; color: "transparent" }
            })"));
        AlertUtils::injectContext(&host.state);
    }
    void TearDown() override
    {
        AlertUtils::injectContext(nullptr);
        if (MenuAlert::instance().isDialogShowing())
            showMenuAlert(host.find("menuRegion"), {}, {}, {});
    }

    // Lays the current theme's page colour under the widgets, as the main page would.
    void useTheme(AppThemeStyle style)
    {
        auto *theme = AppProviders::lookup<AppThemeViewModel>();
        theme->setAppThemeStyle(style);
        time.advance(AppThemeViewModel::kCatchUpMs);
        QCoreApplication::processEvents();
        host.find("backdrop")->setProperty("color", QColor::fromRgba(theme->themeColor().color1()));
    }

    QQuickItem *openMenu()
    {
        host.click({150, 60}, Qt::RightButton);
        QQuickItem *menu = MenuAlert::instance().openMenu();
        QCoreApplication::processEvents();
        return menu;
    }

    void expectMenu(QQuickItem *menu, QRgb background, QRgb text)
    {
        QQuickItem *panel = host.find("menuPanel", menu);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->property("color").value<QColor>().rgba(), background);
        EXPECT_EQ(sceneRect(panel).topLeft(), QPointF(150, 60));
        const QMap<QString, QQuickItem *> texts = shownTexts(panel);
        ASSERT_EQ(texts.size(), 5);
        qreal lastY = -1;
        const QStringList items{"修改书名", "继续阅读", "广告过滤", "重新划分章节", "删除"};
        for (const QString &item : items) {
            QQuickItem *label = texts.value(item);
            ASSERT_NE(label, nullptr) << item.toStdString();
            expectShownWhole(label, panel);
            EXPECT_EQ(label->property("color").value<QColor>().rgba(), text) << item.toStdString();
            // In order, one below the other.
            EXPECT_GE(sceneRect(label).top(), lastY) << item.toStdString();
            lastY = sceneRect(label).bottom();
        }
    }

    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(WidgetScreenshotTest, AnAlertShowsItsTitleContentAndBothButtonsInsideThePanel)
{
    AlertOptions options;
    options.content = QStringLiteral("将删除书本《三体》及其阅读信息, 此操作不可撤销");
    QPointer<QQuickItem> dialog = showAlert(QStringLiteral("确定删除书籍?"), options);
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();

    QQuickItem *panel = host.find("alertPanel", dialog);
    ASSERT_NE(panel, nullptr);
    EXPECT_LE((sceneRect(panel).center() - QPointF(400, 300)).manhattanLength(), 0.5);
    const QMap<QString, QQuickItem *> texts = shownTexts(panel);
    for (const QString &text : {QStringLiteral("确定删除书籍?"), options.content, QStringLiteral("确认"),
                                QStringLiteral("取消")})
        expectShownWhole(texts.value(text), panel);

    QQuickItem *confirm = host.find("alertConfirm", dialog);
    QQuickItem *cancel = host.find("alertCancel", dialog);
    ASSERT_TRUE(confirm && cancel);
    EXPECT_TRUE(confirm->isVisible() && cancel->isVisible());
    EXPECT_FALSE(sceneRect(confirm).intersects(sceneRect(cancel)));
    EXPECT_LE(sceneRect(texts.value(options.content)).bottom(), sceneRect(confirm).top());
    EXPECT_TRUE(sceneRect(panel).contains(sceneRect(confirm).united(sceneRect(cancel))));
    screenshots::save(host.window, QStringLiteral("alert.png"));
}

TEST_F(WidgetScreenshotTest, TheMenuTakesTheColoursOfTheThemeItOpensIn)
{
    useTheme(AppThemeStyle::light);
    QPointer<QQuickItem> menu = openMenu();
    ASSERT_TRUE(menu);
    expectMenu(menu, qRgb(0xF6, 0xF6, 0xF6), qRgb(0x33, 0x33, 0x33));
    screenshots::save(host.window, QStringLiteral("menu_light.png"));

    // A press beside it closes it; the next one opens in the new theme.
    host.click({700, 500});
    WidgetViewHost::flush();
    ASSERT_FALSE(menu);
    useTheme(AppThemeStyle::dark);
    menu = openMenu();
    ASSERT_TRUE(menu);
    expectMenu(menu, qRgb(0, 0, 0), qRgb(0xFF, 0xFF, 0xFF));
    screenshots::save(host.window, QStringLiteral("menu_dark.png"));
}

TEST_F(WidgetScreenshotTest, TheEditDialogShowsItsTitleTheNameToEditAndBothButtons)
{
    EditDialog edit(&host.state, QStringLiteral("修改书名"), QStringLiteral("三体"), QStringLiteral("确定"),
                    QStringLiteral("取消"), 20, QStringLiteral("输入新的书籍名称(最多20个字)"), {});
    QPointer<QQuickItem> dialog = edit.show();
    ASSERT_TRUE(dialog);
    time.advance(50);
    QCoreApplication::processEvents();

    QQuickItem *field = host.find("editField", dialog);
    QQuickItem *editor = host.find("textEdit", dialog);
    ASSERT_TRUE(field && editor);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("三体"));
    EXPECT_TRUE(editor->isVisible());

    QQuickItem *panel = field;
    while (panel->parentItem() != dialog)
        panel = panel->parentItem();
    // Centred to the half pixel.
    EXPECT_LE((sceneRect(panel).center() - QPointF(400, 300)).manhattanLength(), 0.5);
    EXPECT_TRUE(sceneRect(panel).contains(sceneRect(field)));
    const QMap<QString, QQuickItem *> texts = shownTexts(panel);
    for (const char *text : {"修改书名", "确定", "取消"})
        expectShownWhole(texts.value(QString::fromUtf8(text)), panel);
    // The hint gives way to the name.
    EXPECT_FALSE(texts.contains(QStringLiteral("输入新的书籍名称(最多20个字)")));

    QQuickItem *confirm = host.find("editConfirm", dialog);
    QQuickItem *cancel = host.find("editCancel", dialog);
    ASSERT_TRUE(confirm && cancel);
    EXPECT_FALSE(sceneRect(confirm).intersects(sceneRect(cancel)));
    EXPECT_LE(sceneRect(field).bottom(), sceneRect(confirm).top());
    EXPECT_TRUE(sceneRect(panel).contains(sceneRect(confirm).united(sceneRect(cancel))));
    screenshots::save(host.window, QStringLiteral("edit_dialog.png"));

    // Emptied, the field shows the hint whole.
    editor->setProperty("text", QString());
    QCoreApplication::processEvents();
    expectShownWhole(shownTexts(panel).value(QStringLiteral("输入新的书籍名称(最多20个字)")), field);
    screenshots::save(host.window, QStringLiteral("edit_dialog_hint.png"));
}

} // namespace
