/*
 * Loads the reset-chapter dialog's widgets into a WidgetViewHost and drives them with clicks, key
 * events and virtual time against a live ResetChapterViewModel. SetUp points the widget loader at
 * the widget folder, publishes the host's state to GlobalContext and ToastUtils, writes a
 * three-heading book, and registers the view model and a FinishedRecorder on a delegator. TearDown
 * withdraws the published state and clears toasts, so no test sees another's. open shows the
 * dialog and advances VirtualTimeSource by kOpenDelayMs, because the book's state reaches the
 * dialog only after that delay.
 */
#include "WidgetViewHost.h"

#include "Screenshots.h"

#include "BookTestSupport.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/VirtualTimeSource.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

// Keeps each book announced through convertBookFinished, so a test can count successful divisions.
class FinishedRecorder : public BaseChangeNotifier, public FileManageEvent {
public:
    QList<Book> finished;
    void convertBookFinished(Book book) override { finished.append(book); }
};

class ResetChapterViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash makes the folder a base URL, so relative widget names resolve inside
        // it rather than beside it.
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(WidgetViewHost::widgetFolder() + QStringLiteral("/")));
        ASSERT_TRUE(host.load());
        GlobalContext::publish(&host.state);
        // Toasts left from an earlier test are cleared before the host's state is injected, so
        // toast() sees only this test's.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&host.state);
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("book.txt");
        book_test::writeFile(path, "第1章 开始\n一段。\n第2章 继续\n两段。\n卷三 终\n三段。\n");
        book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = QStringLiteral("book.txt"), .customName = QStringLiteral("我的书"),
            .localPathList = QStringList{path}});
        // delegator already exists from its member initializer; this book carries no rule and no
        // reading position.
        delegator->init({&viewModel, &recorder});
    }
    void TearDown() override
    {
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        GlobalContext::publish(nullptr);
    }

    // Lookups through in() are scoped to the dialog item, so a name such as ruleName is found only
    // inside resetChapterDialog.
    QQuickItem *dialog() { return host.find("resetChapterDialog"); }
    QQuickItem *in(const char *name) { return host.find(name, dialog()); }
    void clickOn(const char *name)
    {
        QQuickItem *item = in(name);
        ASSERT_TRUE(item) << name;
        host.click(host.centreOf(item));
    }
    QQuickItem *edit() { return host.find("textEdit", in("expressionField")); }
    // The toast on screen, or "" when none shows.
    std::string toast()
    {
        QQuickItem *box = host.find("toastBox");
        QQuickItem *text = box ? host.find("toastText", box) : nullptr;
        // A hidden toast reads as "", just like a missing box or a missing text item.
        return text && box->isVisible() ? text->property("text").toString().toStdString() : std::string();
    }
    // Inserted at the cursor, as typing would.
    void type(const QString &text)
    {
        QQuickItem *field = edit();
        ASSERT_TRUE(field);
        // Calling the field's own insert method, rather than setting viewModel text, makes the
        // change flow from the widget back into the view model.
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, field->property("cursorPosition").toInt()),
                                  Q_ARG(QString, text));
    }
    // Opens the dialog and lets its state arrive.
    QPointer<QQuickItem> open()
    {
        viewModel.showResetChapterAlert(book);
        time.advance(ResetChapterViewModel::kOpenDelayMs);
        // The returned QPointer turns null once the dialog item is destroyed, which is how tests
        // detect that the dialog closed.
        return dialog();
    }

    VirtualTimeSource time;
    WidgetViewHost host;
    QTemporaryDir dir;
    Book book;
    ResetChapterViewModel viewModel;
    FinishedRecorder recorder;
    std::shared_ptr<BusinessDelegator> delegator = BusinessDelegator::create();
    bool tappedAgain = false;
    bool started = false;
};

TEST_F(ResetChapterViewTest, TheBooksStateArrivesTwoHundredMillisecondsAfterOpening)
{
    // Left over from an earlier showing.
    viewModel.selectRegex(1);
    // selectRegex(1) leaves the custom rule showing, and the dialog must keep showing it until the
    // delay has passed.
    viewModel.showResetChapterAlert(book);
    ASSERT_TRUE(dialog());
    // One millisecond short of kOpenDelayMs nothing has arrived; the last millisecond brings the
    // built-in rule, its example text and its read-only state.
    time.advance(ResetChapterViewModel::kOpenDelayMs - 1);
    EXPECT_EQ(in("ruleName")->property("text").toString(), QStringLiteral("自定义规则"));
    time.advance(1);
    EXPECT_EQ(in("ruleName")->property("text").toString(), QStringLiteral("默认规则"));
    EXPECT_EQ(edit()->property("text").toString(), QStringLiteral("示例: \n第18章 三体、墨子、烈焰\n第十八回 三体、墨子、烈焰\n十八卷 三体、墨子、烈焰\n..."));
    EXPECT_TRUE(edit()->property("readOnly").toBool());
    EXPECT_FALSE(in("exampleLink")->isVisible());
}

TEST_F(ResetChapterViewTest, TheRuleListSelectsTheCustomRuleAndTheExampleOverlayCopies)
{
    ASSERT_TRUE(open());
    screenshots::save(host.window, QStringLiteral("reset_chapter.png"));
    // Opening the rule list sets animationStatus, and the list shows during its 250 ms animation.
    clickOn("ruleRow");
    EXPECT_TRUE(viewModel.animationStatus());
    EXPECT_TRUE(in("ruleList")->isVisible());
    time.advance(250);
    screenshots::save(host.window, QStringLiteral("reset_chapter_rules.png"));
    clickOn("ruleItem1");
    // Picking the custom rule clears animationStatus at once, yet the list stays visible until its
    // 250 ms closing animation ends.
    EXPECT_FALSE(viewModel.animationStatus());
    EXPECT_TRUE(viewModel.customSelected());
    EXPECT_EQ(edit()->property("text").toString(), QString());
    EXPECT_FALSE(edit()->property("readOnly").toBool());

    EXPECT_TRUE(in("ruleList")->isVisible());
    time.advance(250);
    ASSERT_FALSE(in("ruleList")->isVisible());
    // The example link shows only under the custom rule; under the built-in rule it is hidden.
    clickOn("exampleLink");
    EXPECT_TRUE(in("exampleOverlay")->isVisible());
    time.advance(250);
    host.expectImagesLoaded(dialog(), {"regex_example.png", "regex_example_back.png", "regex_paste.png"});
    screenshots::save(host.window, QStringLiteral("reset_chapter_example.png"));
    // The overlay takes the taps meant for the dialog beneath.
    host.click(host.centreOf(in("resetConfirm")));
    // Nothing runs, nothing is announced and no toast shows, so the tap never reached
    // resetConfirm.
    EXPECT_FALSE(viewModel.running());
    EXPECT_TRUE(recorder.finished.isEmpty());
    ASSERT_EQ(toast(), "");
    // Copy places the example expression on the clipboard and raises a toast reading 已复制.
    clickOn("exampleCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ \t]+).{0,30}"));
    EXPECT_EQ(toast(), "已复制") << "the toast the user reads";
    // exampleBack clears exampleAnimationStatus at once, and the overlay hides only after its 250
    // ms animation.
    clickOn("exampleBack");
    EXPECT_FALSE(viewModel.exampleAnimationStatus());
    time.advance(250);
    EXPECT_FALSE(in("exampleOverlay")->isVisible());
}

// A rule longer than the box shows: the field scrolls to where the user types, and the link to
// the examples lies under the lines, never over them.
TEST_F(ResetChapterViewTest, ALongRuleScrollsToTheCaretAndTheExampleLinkCoversNoLine)
{
    host.window.requestActivate();
    ASSERT_TRUE(open());
    viewModel.selectRegex(1);
    // Segments are appended until the text reaches at least 2464 characters, left() trims it to
    // exactly 2464, and ").*" makes 2467, enough to overflow the box.
    QString rule = QStringLiteral("^(");
    while (rule.size() < 2464)
        rule += QStringLiteral("第[一二三四五六七八九十]+章|");
    rule = rule.left(2464) + QStringLiteral(").*");
    ASSERT_EQ(rule.size(), 2467);
    viewModel.setText(rule);
    QQuickItem *field = in("expressionField");
    ASSERT_EQ(edit()->property("text").toString(), rule);
    // Key events go to the window, which delivers them to the item holding active focus, here the
    // edit.
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QGuiApplication::sendEvent(&host.window, &down);
    };
    edit()->forceActiveFocus();
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(host.caretShown(field));
    // Ctrl+End then three Shift+Z presses type at the far end of the text, which must then be
    // scrolled into view.
    press(Qt::Key_End, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("ZZZ"))
        press(Qt::Key_Z, Qt::ShiftModifier, c);
    EXPECT_EQ(viewModel.text(), rule + QStringLiteral("ZZZ"));
    EXPECT_TRUE(host.caretShown(field)) << "the typed text is out of sight";
    QQuickItem *view = host.find("textView", field);
    // textView's rectangle in scene coordinates is the visible part of the text, and the link's
    // scene rectangle must not overlap it.
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    QQuickItem *link = in("exampleLink");
    ASSERT_TRUE(link->isVisible());
    EXPECT_FALSE(shown.intersects(link->mapRectToScene(link->boundingRect()))) << "the link lies over the lines";
    screenshots::save(host.window, QStringLiteral("reset_chapter_long_rule_end.png"));
}

TEST_F(ResetChapterViewTest, ConfirmDividesOnceEvenWhenTappedAgainWhileRunningAndCloses)
{
    QPointer<QQuickItem> opened = open();
    ASSERT_TRUE(opened);
    viewModel.selectRegex(1);
    type(QStringLiteral("^第\\d+章.*"));
    EXPECT_EQ(viewModel.text(), QStringLiteral("^第\\d+章.*"));

    // On the first notice with running() true, the listener emits the confirm button's clicked
    // signal directly: a second tap while the division runs.
    viewModel.addListener([&] {
        if (viewModel.running() && !tappedAgain) {
            tappedAgain = true;
            QMetaObject::invokeMethod(in("resetConfirm"), "clicked");
        }
    });
    clickOn("resetConfirm");
    // The spin needs both the second tap and the end of the run; flush follows before opened is
    // checked.
    ASSERT_TRUE(test_support::spinUntil([&] { return !viewModel.running() && tappedAgain; }, 60000));
    WidgetViewHost::flush();

    EXPECT_TRUE(tappedAgain);
    ASSERT_EQ(recorder.finished.size(), 1);
    ASSERT_TRUE(recorder.finished.first());
    EXPECT_EQ(recorder.finished.first()->chapterList->size(), 2);
    EXPECT_EQ(recorder.finished.first()->customName, QStringLiteral("我的书"));
    // The guarded pointer is null, so the dialog item was destroyed by the close.
    EXPECT_FALSE(opened);
}

TEST_F(ResetChapterViewTest, AFailedDivisionLeavesTheDialogOpen)
{
    QPointer<QQuickItem> opened = open();
    ASSERT_TRUE(opened);
    viewModel.selectRegex(1);
    // started latches true once any notice shows running(); it is reset before each tap so each
    // expression proves that its own run began.
    viewModel.addListener([this] { started = started || viewModel.running(); });
    // One rule matches no heading and "([" is not a valid expression; neither may close the dialog
    // or announce a book.
    for (const QString &expression : {QStringLiteral("^无此标题"), QStringLiteral("([")}) {
        viewModel.setText(expression);
        started = false;
        clickOn("resetConfirm");
        ASSERT_TRUE(test_support::spinUntil([&] { return started && !viewModel.running(); }, 60000));
        WidgetViewHost::flush();
        EXPECT_TRUE(opened) << expression.toStdString();
        EXPECT_TRUE(recorder.finished.isEmpty());
    }
}

} // namespace
