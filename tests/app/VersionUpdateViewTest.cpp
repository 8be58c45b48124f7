/*
 * Puts the version update alert on screen the way a user meets it and checks what it shows and
 * does. A QML object with a version, a note and two click counters is loaded into the host, found
 * among the root's children and handed to the alert as its viewModel. The alert is parented into
 * the host's root and given virtual time and an event pass, so its images and text are in place
 * before the checks. The checks cover the banner image, the version label, the note inside the
 * app's text field, the keyboard plugin call that a click into the note starts, and one call for
 * each button.
 */
#include "NativeChannelHarness.h"
#include "WidgetViewHost.h"

#include "framework/core/VirtualTimeSource.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

namespace {

// The update offer as the user sees it: the drawn banner with the version, the release note in
// the app's text field (typing there reaches no shortcut), and the two buttons.
TEST(VersionUpdateViewTest, TheOfferShowsItsBannerAndItsNoteInTheAppsTextField)
{
    native_channels::AttachedHost nativeHost;
    // Records each call made to the "keyboard_plugin" channel, so the test can see which call a
    // click into the note triggers.
    native_channels::FakeNativeSide keyboard{nativeHost.context(), "keyboard_plugin"};
    VirtualTimeSource time;
    WidgetViewHost host;
    ASSERT_TRUE(host.load(R"(
        QtObject {
            objectName: "offer"
            property string version: "1.3.0"
            property string releaseNote: "修复了若干问题\n朗读更流畅"
            property int ignored: 0
            property int updated: 0
            function onIgnoreClick() { ignored++ }
            function onUpdateClick() { updated++ }
        })"));
    QObject *offer = nullptr;
    for (QObject *child : host.root->children()) {
        if (child->objectName() == QLatin1String("offer"))
            offer = child;
    }
    ASSERT_NE(offer, nullptr);
    // The path is taken relative to this source file through __FILE__, so the test does not depend
    // on the working directory.
    QQmlComponent component(&host.engine, QUrl::fromLocalFile(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
                                              QStringLiteral("../../reader_app/business/home/main/modules/update/VersionUpdateAlertWidget.qml"))));
    std::unique_ptr<QQuickItem> dialog(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(offer)}})));
    ASSERT_TRUE(dialog) << component.errorString().toStdString();
    // The dialog must sit under the host's root to be drawn and to receive clicks.
    dialog->setParentItem(host.root.get());
    time.advance(50);
    QCoreApplication::processEvents();

    host.expectImagesLoaded(host.find("updateBanner", dialog.get()), {"update_alert_bg.png"});
    EXPECT_EQ(host.find("versionLabel", dialog.get())->property("text").toString(), QStringLiteral("1.3.0"));
    QQuickItem *note = host.find("releaseNote", dialog.get());
    ASSERT_NE(note, nullptr);
    // A non-null fieldState is the test's sign that the note is the app's text field and not a
    // plain text item.
    ASSERT_NE(note->property("fieldState").value<QObject *>(), nullptr) << "the note is not the app's text field";
    QQuickItem *editor = host.find("textEdit", note);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("修复了若干问题\n朗读更流畅"));

    // A click into the note takes the keyboard from the shortcuts.
    host.window.requestActivate();
    host.click(host.centreOf(editor));
    // The plugin call arrives after the click, so the test waits for it; the first call must then
    // release keyboard listening.
    ASSERT_TRUE(test_support::spinUntil([&] { return !keyboard.calls().empty(); }));
    EXPECT_EQ(keyboard.calls().front().method, "removeListenKeyboardInput");

    host.click(host.centreOf(host.find("updateButton", dialog.get())));
    host.click(host.centreOf(host.find("ignoreButton", dialog.get())));
    // Each click calls one of the two viewModel functions, so each counter must be exactly 1.
    EXPECT_EQ(offer->property("updated").toInt(), 1);
    EXPECT_EQ(offer->property("ignored").toInt(), 1);
}

} // namespace
