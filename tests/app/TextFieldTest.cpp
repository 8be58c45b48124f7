#include "NativeChannelHarness.h"
#include "Screenshots.h"
#include "WidgetViewHost.h"

#include "base/widget/EditDialog.h"
#include "base/widget/LengthLimitingTextFieldFormatterFixed.h"
#include "base/widget/SimpleTextFieldState.h"
#include "framework/core/VirtualTimeSource.h"

#include <QKeyEvent>
#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Formatter = LengthLimitingTextFieldFormatterFixed;

TEST(TextFieldFormatterTest, CountsUserPerceivedCharacters)
{
    struct Case {
        QString text;
        int count;
    };
    const QList<Case> cases = {
        {"", 0},
        {"书名", 2},
        {"abc", 3},
        {"𠀀𠀁", 2},                                  // outside the BMP: surrogate pairs
        {"👨‍👩‍👧‍👦", 1},                                   // joined family
        {"🇨🇳🇯🇵", 2},                                  // two flags
        {"👍🏽", 1},                                    // skin tone modifier
        {"e\u0301a\u0308\u0323", 2},                 // combining marks
        {"한\u1100\u1161", 2},                        // conjoining jamo
    };
    for (const Case &c : cases)
        EXPECT_EQ(Formatter::graphemeCount(c.text), c.count) << c.text.toStdString();
}

TEST(TextFieldFormatterTest, KeepsFullTextsCutsLongOnesAndLeavesTheLimitOffAtZero)
{
    const QString twenty = QString(QStringLiteral("书")).repeated(20);
    const QString emoji = QStringLiteral("👨‍👩‍👧‍👦");
    struct Case {
        std::optional<int> maxLength;
        TextEditingValue oldValue;
        TextEditingValue newValue;
        TextEditingValue kept;
        bool resend;
    };
    const QList<Case> cases = {
        // Full already: the old text stays and goes back to the text input.
        {20, {twenty, 20, 20}, {twenty + "a", 21, 21}, {twenty, 20, 20}, true},
        // A paste into an empty field keeps the first characters.
        {20, {"", 0, 0}, {twenty + "abcde", 25, 25}, {twenty, 20, 20}, false},
        // A cut never splits an emoji or a letter from its marks.
        {2, {"", 0, 0}, {emoji + "e\u0301x", 14, 14}, {emoji + "e\u0301", 13, 13}, false},
        // A composing range past the cut is dropped; one inside is clamped.
        {2, {"", 0, 0}, {"abcd", 4, 4, 3, 4}, {"ab", 2, 2, -1, -1}, false},
        {2, {"", 0, 0}, {"abcd", 1, 1, 1, 3}, {"ab", 1, 1, 1, 2}, false},
        {3, {"ab", 2, 2}, {"abc", 3, 3}, {"abc", 3, 3}, false},
        {0, {"", 0, 0}, {twenty, 20, 20}, {twenty, 20, 20}, false},
        {std::nullopt, {"", 0, 0}, {twenty, 20, 20}, {twenty, 20, 20}, false},
    };
    for (const Case &c : cases) {
        const Formatter::Result result = Formatter(c.maxLength).formatEditUpdate(c.oldValue, c.newValue);
        EXPECT_EQ(result.value, c.kept) << c.newValue.text.toStdString() << " -> "
                                        << result.value.text.toStdString();
        EXPECT_EQ(result.resendOld, c.resend) << c.newValue.text.toStdString();
    }
}

class TextFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load(R"(
            Item { objectName: "elsewhere"; focus: false; width: 10; height: 10 }
            Item {
                objectName: "page"
                y: 100; width: 400; height: 100
                Loader {
                    objectName: "loader"
                    sourceComponent: SimpleTextField { objectName: "field"; width: 300; text: "初始"; maxLength: 4 }
                }
            })"));
    }
    QQuickItem *editor() { return host.find<QQuickItem>("textEdit"); }
    QStringList switches() const
    {
        QStringList methods;
        for (const host::MethodCall &call : keyboard.calls())
            methods.append(QString::fromStdString(call.method));
        return methods;
    }
    bool waitForSwitches(int count)
    {
        return test_support::spinUntil([&] { return int(keyboard.calls().size()) >= count; });
    }

    native_channels::AttachedHost nativeHost;
    native_channels::FakeNativeSide keyboard{nativeHost.context(), "keyboard_plugin"};
    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(TextFieldTest, FocusSwitchesTheKeyReportsOffAndLosingItOrGoingAwaySwitchesThemOnOnce)
{
    host.window.requestActivate();
    editor()->forceActiveFocus();
    editor()->forceActiveFocus();
    ASSERT_TRUE(waitForSwitches(1));
    host.find("elsewhere")->forceActiveFocus();
    ASSERT_TRUE(waitForSwitches(2));
    editor()->forceActiveFocus();
    ASSERT_TRUE(waitForSwitches(3));
    // Taken out of the view while focused.
    host.find("loader")->setProperty("active", false);
    WidgetViewHost::flush();
    ASSERT_TRUE(waitForSwitches(4));
    QCoreApplication::processEvents();
    EXPECT_EQ(switches(), (QStringList{"removeListenKeyboardInput", "addListenKeyboardInput",
                                       "removeListenKeyboardInput", "addListenKeyboardInput"}));
}

TEST_F(TextFieldTest, EveryWayOfLeavingTheFieldGivesTheKeyboardBackExactlyOnce)
{
    host.window.requestActivate();
    struct Case {
        const char *name;
        std::function<void()> leave;
        std::function<void()> restore;
    };
    const auto press = [this](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QGuiApplication::sendEvent(&host.window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QGuiApplication::sendEvent(&host.window, &up);
    };
    const QList<Case> cases = {
        {"page hidden", [this] { host.find("page")->setVisible(false); },
         [this] { host.find("page")->setVisible(true); }},
        // The sidebar collapses around its page: still drawn, no longer shown.
        {"page closed", [this] { host.find("field")->setProperty("shown", false); },
         [this] { host.find("field")->setProperty("shown", true); }},
        {"click elsewhere", [this] { host.click({600, 20}); }, [] {}},
        {"right-click elsewhere", [this] { host.click({600, 20}, Qt::RightButton); }, [] {}},
        {"click on the page beside the field", [this] { host.click({350, 110}); }, [] {}},
        {"Escape", [&press] { press(Qt::Key_Escape); }, [] {}},
        {"taken out of the view", [this] { host.find("loader")->setProperty("active", false); WidgetViewHost::flush(); },
         [this] { host.find("loader")->setProperty("active", true); }},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor()->forceActiveFocus();
        // A click into the focused field keeps it.
        host.click(editor()->mapToScene({10, 5}));
        ASSERT_TRUE(waitForSwitches(++expected));
        c.leave();
        ASSERT_TRUE(waitForSwitches(++expected));
        QCoreApplication::processEvents();
        ASSERT_EQ(int(keyboard.calls().size()), expected) << switches().join(", ").toStdString();
        EXPECT_EQ(switches().mid(expected - 2),
                  (QStringList{"removeListenKeyboardInput", "addListenKeyboardInput"}));
        if (editor()) {
            // Keys typed now go nowhere near the field.
            EXPECT_FALSE(editor()->hasActiveFocus());
            time.advance(50);
            const QString before = editor()->property("text").toString();
            press(Qt::Key_A);
            EXPECT_EQ(editor()->property("text").toString(), before);
        }
        c.restore();
        QCoreApplication::processEvents();
    }
    // Shown again, the field does not take the keyboard by itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(keyboard.calls().size()), expected);
}

TEST_F(TextFieldTest, TheInitialTextArrivesAfterFiftyMillisecondsAndTheLimitHolds)
{
    EXPECT_EQ(editor()->property("text").toString(), QString());
    time.advance(49);
    EXPECT_EQ(editor()->property("text").toString(), QString());
    time.advance(1);
    EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("初始"));
    EXPECT_EQ(editor()->property("cursorPosition").toInt(), 2);

    editor()->setProperty("text", QStringLiteral("初始👍🏽e\u0301"));
    EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("初始👍🏽e\u0301"));
    editor()->setProperty("text", QStringLiteral("初始👍🏽e\u0301多"));
    EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("初始👍🏽e\u0301"));

    // A field gone before its initial text never receives it.
    host.find("loader")->setProperty("active", false);
    time.advance(100);
}

TEST_F(TextFieldTest, TextTypedBeforeTheInitialTextArrivesIsKept)
{
    host.window.requestActivate();
    editor()->forceActiveFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QGuiApplication::sendEvent(&host.window, &down);
    ASSERT_EQ(editor()->property("text").toString(), QStringLiteral("x"));
    time.advance(50);
    EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("x"));
}

// Keys the user pressed in the field before its initial text came were meant for the empty field
// they saw: the text does not arrive under them, and what they type next stands alone.
TEST_F(TextFieldTest, AKeyPressedBeforeTheInitialTextArrivesKeepsTheFieldAsTheUserHadIt)
{
    host.window.requestActivate();
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const QList<Case> cases = {
        {"select all", Qt::Key_A, Qt::ControlModifier},
        {"Control alone, before its letter", Qt::Key_Control, Qt::ControlModifier},
        {"an arrow", Qt::Key_Left, Qt::NoModifier},
    };
    const auto send = [this](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text) {
        QKeyEvent event(type, key, modifiers, text);
        QGuiApplication::sendEvent(&host.window, &event);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.find("loader")->setProperty("active", false);
        host.find("loader")->setProperty("active", true);
        WidgetViewHost::flush();
        editor()->forceActiveFocus();
        send(QEvent::KeyPress, c.key, c.modifiers, {});
        send(QEvent::KeyRelease, c.key, c.modifiers, {});
        time.advance(50);
        EXPECT_EQ(editor()->property("text").toString(), QString())
            << "the initial text arrived after the user had begun on the empty field";
        send(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("x"));
    }

    // With the text in place, the same keys work on it: select all, then typing replaces it.
    host.find("loader")->setProperty("active", false);
    host.find("loader")->setProperty("active", true);
    WidgetViewHost::flush();
    editor()->forceActiveFocus();
    time.advance(50);
    ASSERT_EQ(editor()->property("text").toString(), QStringLiteral("初始"));
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, {});
    send(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(editor()->property("text").toString(), QStringLiteral("x"));
}

// Fields that hold more than they show: one three lines high and a one-line field, in a list that
// scrolls too.
class ScrollingFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load(R"(
            Flickable {
                objectName: "list"
                width: 300; height: 200
                contentHeight: 600
                Column {
                    SimpleTextField { objectName: "lines"; width: 200; maxLines: 3; maxLength: 500; showCounter: true }
                    SimpleTextField { objectName: "line"; width: 100 }
                }
            })"));
        host.window.requestActivate();
        time.advance(SimpleTextFieldState::kInitialTextDelayMs);
    }
    QQuickItem *field(const char *name) { return host.find(name); }
    QQuickItem *editorOf(const char *name) { return host.find("textEdit", field(name)); }
    QQuickItem *viewOf(const char *name) { return host.find("textView", field(name)); }
    qreal listY() { return host.find("list")->property("contentY").toReal(); }
    bool caretShown(const char *name) { return host.caretShown(field(name)); }
    void type(const char *name, const QString &text)
    {
        editorOf(name)->forceActiveFocus();
        host.typeKeys(text);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QGuiApplication::sendEvent(&host.window, &down);
    }
    void wheel(const char *name, int notches) { host.wheel(host.centreOf(field(name)), QPoint(0, -120 * notches)); }

    native_channels::AttachedHost nativeHost;
    native_channels::FakeNativeSide keyboard{nativeHost.context(), "keyboard_plugin"};
    VirtualTimeSource time;
    WidgetViewHost host;
};

// Typing past the last line shown, or past the right edge, scrolls the field to the caret; the
// field keeps its height, and its counter counts what the limit counts.
TEST_F(ScrollingFieldTest, TheCaretStaysInSightAndTheFieldKeepsItsHeight)
{
    const qreal height = field("lines")->height();
    QString lines;
    for (int line = 1; line <= 12; ++line)
        lines += QStringLiteral("第%1行\n").arg(line);
    type("lines", lines + QStringLiteral("ab👍🏽e\u0301"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field("lines")->height(), height);
    EXPECT_GT(viewOf("lines")->property("contentY").toReal(), 0);
    EXPECT_TRUE(caretShown("lines"));
    // Twelve lines of 51 characters with their breaks, then four.
    EXPECT_EQ(host.find("counter", field("lines"))->property("text").toString(), QStringLiteral("55/500"));
    screenshots::save(host.window, QStringLiteral("text_field_lines_end.png"));
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(viewOf("lines")->property("contentY").toReal(), 0);
    EXPECT_TRUE(caretShown("lines"));
    press(Qt::Key_End, Qt::ControlModifier);
    type("lines", QStringLiteral("ZZZ"));
    EXPECT_TRUE(caretShown("lines"));

    type("line", QString(40, QLatin1Char('x')));
    QCoreApplication::processEvents();
    EXPECT_GT(viewOf("line")->property("contentX").toReal(), 0);
    EXPECT_TRUE(caretShown("line"));
    press(Qt::Key_Home);
    EXPECT_EQ(viewOf("line")->property("contentX").toReal(), 0);
    EXPECT_EQ(listY(), 0) << "nothing around the fields moved";
}

// The wheel over a field scrolls its lines; at their ends, and over a field with nothing more to
// show, it scrolls what holds the field.
TEST_F(ScrollingFieldTest, TheWheelScrollsTheLinesThenWhatHoldsThem)
{
    QString lines;
    for (int line = 1; line <= 12; ++line)
        lines += QStringLiteral("line %1\n").arg(line);
    type("lines", lines);
    press(Qt::Key_Home, Qt::ControlModifier);
    QQuickItem *view = viewOf("lines");
    ASSERT_EQ(view->property("contentY").toReal(), 0);
    const qreal end = view->property("contentHeight").toReal() - view->height();
    ASSERT_GT(end, 0);
    for (int turn = 0; turn < 20 && view->property("contentY").toReal() < end; ++turn) {
        wheel("lines", 1);
        ASSERT_EQ(listY(), 0) << "the list moved before the field's last line showed";
    }
    EXPECT_EQ(view->property("contentY").toReal(), end);
    // The list moves on its own time, as its flick runs.
    wheel("lines", 1);
    EXPECT_TRUE(test_support::spinUntil([&] { return listY() > 0; }));
    ASSERT_TRUE(test_support::spinUntil([&] { return !host.find("list")->property("moving").toBool(); }));
    const qreal listAt = listY();
    wheel("lines", -1);
    EXPECT_LT(view->property("contentY").toReal(), end);
    EXPECT_EQ(listY(), listAt);

    host.find("list")->setProperty("contentY", 0);
    wheel("line", 1);
    EXPECT_TRUE(test_support::spinUntil([&] { return listY() > 0; }));
}

class EditDialogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.load()); }

    QQuickItem *showRename(QList<QString> &confirmed)
    {
        EditDialog dialog(&host.state, "修改书名", "旧名", "确定", "取消", 20, "输入新的书籍名称(最多20个字)",
                          [&confirmed](const QString &text) { confirmed.append(text); });
        QQuickItem *view = dialog.show();
        // The field takes the keyboard on the next turn of the loop.
        QCoreApplication::processEvents();
        time.advance(50);
        return view;
    }
    void press(Qt::Key key, const QString &text = {})
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QGuiApplication::sendEvent(&host.window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QGuiApplication::sendEvent(&host.window, &up);
    }

    native_channels::AttachedHost nativeHost;
    native_channels::FakeNativeSide keyboard{nativeHost.context(), "keyboard_plugin"};
    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(EditDialogTest, ConfirmingPassesTheEditedTextAndCancellingCallsNothing)
{
    QList<QString> confirmed;
    QPointer<QQuickItem> dialog = showRename(confirmed);
    ASSERT_TRUE(dialog);
    host.click(host.centreOf(host.find("editConfirm", dialog)));
    WidgetViewHost::flush();
    EXPECT_EQ(confirmed, QList<QString>{QStringLiteral("旧名")});
    EXPECT_FALSE(dialog);

    dialog = showRename(confirmed);
    host.find<QQuickItem>("textEdit", dialog)->setProperty("text", QStringLiteral("新名"));
    host.click({5, 5});
    EXPECT_TRUE(dialog);
    host.click(host.centreOf(host.find("editConfirm", dialog)));
    EXPECT_EQ(confirmed.last(), QStringLiteral("新名"));

    dialog = showRename(confirmed);
    host.click(host.centreOf(host.find("editCancel", dialog)));
    WidgetViewHost::flush();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(confirmed.size(), 2);
}

// The dialog opens with the keyboard in its field: what is typed at once goes there, and Return
// confirms it.
TEST_F(EditDialogTest, TheFieldHasTheKeyboardAndReturnConfirms)
{
    host.window.requestActivate();
    QList<QString> confirmed;
    QPointer<QQuickItem> dialog = showRename(confirmed);
    ASSERT_TRUE(dialog);
    QQuickItem *edit = host.find<QQuickItem>("textEdit", dialog);
    ASSERT_TRUE(edit->hasActiveFocus());
    press(Qt::Key_Backspace);
    press(Qt::Key_Y, QStringLiteral("y"));
    EXPECT_EQ(edit->property("text").toString(), QStringLiteral("旧y"));
    press(Qt::Key_Return);
    WidgetViewHost::flush();
    EXPECT_EQ(confirmed, QList<QString>{QStringLiteral("旧y")});
    EXPECT_FALSE(dialog);
}

} // namespace
