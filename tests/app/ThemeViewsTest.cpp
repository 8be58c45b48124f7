/*
 * Loads the theme QML views from the source tree into a QQmlEngine and checks that they follow
 * AppThemeViewModel. SetUp registers the QML types, declares a provider that creates the view
 * model, builds a small QML document that imports the theme folder by file URL, and then fetches
 * the provided view model through AppProviders. A VirtualTimeSource member drives the catch-up
 * timer. TearDown destroys the view tree before resetting the providers.
 */
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QColor>
#include <QDir>
#include <QEasingCurve>
#include <QFileInfo>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString themeFolder()
{
    // Resolved against this source file's own directory, so the QML is found whatever the working
    // directory is.
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/base/theme"));
}

// The theme views in a QML engine, over the application's theme view model.
class ThemeViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        ThemeQmlTypes::registerTypes();
        // Declared before the component is created, so the provider is in place when the views are
        // built.
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        const QByteArray source = QByteArrayLiteral(R"(
            import QtQuick
            import Quorvel.Theme
            import ")") + QUrl::fromLocalFile(themeFolder()).toString().toUtf8() + QByteArrayLiteral(R"("
            Item {
                ThemeContainer { objectName: "container"; listenColor: AppThemeColors.AppThemeColor.color2 }
                ThemeImageWidget {
                    objectName: "image"
                    imageName: "assets/images/themeImage/welcome_image.png"
                    themeStyles: [AppThemeStyles.AppThemeStyle.book, AppThemeStyles.AppThemeStyle.dark]
                }
                ThemeMultiColorWidget { objectName: "multi" }
                ThemeCommonWidget { objectName: "common"; listenColor: AppThemeColors.AppThemeColor.color4 }
            })");
        QQmlComponent component(&engine);
        // The base URL points into the temp directory; the theme folder itself is imported by
        // absolute file URL.
        component.setData(source, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Views.qml"))));
        // root takes ownership of the created item. create() gives null on a QML error, and the
        // assert below prints errorString.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        theme = AppProviders::lookup<AppThemeViewModel>();
        ASSERT_TRUE(theme);
    }
    void TearDown() override
    {
        root.reset();
        AppProviders::reset();
    }

    QObject *view(const char *name) const { return root->findChild<QObject *>(QString::fromLatin1(name)); }
    // The expected colour, taken straight from a ThemeColor updated to the given style.
    static QRgb slot(AppThemeStyle style, AppThemeColor color)
    {
        ThemeColor palette;
        palette.updateColorData(style);
        return palette.getListenColor(color);
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    AppThemeViewModel *theme = nullptr;
};

TEST_F(ThemeViewsTest, AContainerFadesLinearlyFromThePreviousThemesColourIn250Ms)
{
    QObject *container = view("container");
    ASSERT_TRUE(container);
    QObject *fade = container->property("animation").value<QObject *>();
    ASSERT_TRUE(fade);
    // Stops the animation so the colour read below is its start value, not a point partway through
    // the fade.
    fade->setProperty("running", false);
    EXPECT_EQ(container->property("color").value<QColor>().rgba(), slot(AppThemeStyle::light, AppThemeColor::color2));

    theme->setAppThemeStyle(AppThemeStyle::dark);
    // It starts from the old colour, towards the new one.
    EXPECT_EQ(container->property("color").value<QColor>().rgba(), slot(AppThemeStyle::light, AppThemeColor::color2));
    EXPECT_TRUE(fade->property("running").toBool());
    EXPECT_EQ(fade->property("duration").toInt(), 250);
    EXPECT_EQ(fade->property("easing").toEasingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(fade->property("to").value<QColor>().rgba(), slot(AppThemeStyle::dark, AppThemeColor::color2));
    // complete() jumps the animation to its end value, the new style's colour.
    QMetaObject::invokeMethod(fade, "complete");
    EXPECT_EQ(container->property("color").value<QColor>().rgba(), slot(AppThemeStyle::dark, AppThemeColor::color2));

    // After the catch-up a rebuild shows no fade: both ends are the new colour.
    time.advance(AppThemeViewModel::kCatchUpMs);
    theme->notifyListeners();
    EXPECT_EQ(fade->property("from").value<QColor>().rgba(), slot(AppThemeStyle::dark, AppThemeColor::color2));
}

TEST_F(ThemeViewsTest, TheOtherViewsFollowTheStyle)
{
    QObject *image = view("image");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->property("assetName").toString(), "assets/images/themeImage/welcome_image.png");
    theme->setAppThemeStyle(AppThemeStyle::dark);
    EXPECT_EQ(image->property("assetName").toString(), "assets/images/themeImage/welcome_image_dark.png");
    theme->setAppThemeStyle(AppThemeStyle::book);
    EXPECT_EQ(image->property("assetName").toString(), "assets/images/themeImage/welcome_image_book.png");

    QVariant multi = view("multi")->property("colors");
    // The colors property may arrive wrapped in a QJSValue; unwrap it before converting it to a
    // list.
    if (multi.canConvert<QJSValue>())
        multi = multi.value<QJSValue>().toVariant();
    const QVariantList colors = multi.toList();
    // The multi-colour view exposes two colours, which the test expects to be slots color3 and
    // color4 of the active style.
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[0].value<QColor>().rgba(), slot(AppThemeStyle::book, AppThemeColor::color3));
    EXPECT_EQ(colors[1].value<QColor>().rgba(), slot(AppThemeStyle::book, AppThemeColor::color4));
    // The common view follows its listenColor slot of the book palette chosen last.
    EXPECT_EQ(view("common")->property("color").value<QColor>().rgba(), slot(AppThemeStyle::book, AppThemeColor::color4));
}

} // namespace
