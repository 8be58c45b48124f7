#include "Screenshots.h"
#include "WidgetViewHost.h"

#include "framework/core/VirtualTimeSource.h"

#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

// What the button reads of the speech controller, driven by the test.
class SpeechStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName MEMBER stateName NOTIFY changed)
    Q_PROPERTY(bool speechButtonCompleteState MEMBER complete NOTIFY changed)
    Q_PROPERTY(QStringList buttonFrames MEMBER buttonFrames CONSTANT)
    Q_PROPERTY(QStringList playingFrames MEMBER playingFrames CONSTANT)

public:
    // Builds 20 start-frame paths and 24 playing-frame paths, each index padded to two digits with
    // zeros.
    SpeechStandIn()
    {
        for (int i = 0; i < 20; ++i)
            buttonFrames << QStringLiteral("assets/images/speechButton/speech_button_0%1.png").arg(i, 2, 10, QLatin1Char('0'));
        for (int i = 0; i < 24; ++i)
            playingFrames << QStringLiteral("assets/images/speechButton/speech_button_playing_0%1.png")
                                 .arg(i, 2, 10, QLatin1Char('0'));
    }

    // The initial state is stopped and not complete.
    QString stateName = QStringLiteral("stopped");
    bool complete = false;
    QStringList buttonFrames;
    QStringList playingFrames;
    // Every QML callback appends here, and only the tests clear it.
    QStringList calls;

    Q_INVOKABLE void onFloatButtonClick() { calls << QStringLiteral("click"); }
    Q_INVOKABLE void speechButtonAnimationEnded(bool forward)
    {
        calls << (forward ? QStringLiteral("end:forward") : QStringLiteral("end:backward"));
    }

    // Both values are set before the single changed signal, so QML never sees the new state paired
    // with the old complete flag.
    void set(const QString &state, bool completeState)
    {
        stateName = state;
        complete = completeState;
        emit changed();
    }

signals:
    void changed();
};

QString speechViewFolder()
{
    // The folder is resolved from this source file's own directory through __FILE__, so it depends
    // on the path the file was compiled from.
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/speech/view"));
}

class SpeechButtonViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.engine.rootContext()->setContextProperty(QStringLiteral("speechStandIn"), &speech);
        const QString url = QUrl::fromLocalFile(speechViewFolder() + QStringLiteral("/FloatSpeechWidget.qml")).toString();
        ASSERT_TRUE(host.load(QByteArrayLiteral("Loader { objectName: \"buttonLoader\"\n"
                                                "  anchors { right: parent.right; bottom: parent.bottom;"
                                                " rightMargin: 20; bottomMargin: 20 }\n"
                                                "  Component.onCompleted: setSource(\"")
                              + url.toUtf8()
                              + QByteArrayLiteral("\", { speechViewModel: speechStandIn }) }")));
        // The loader's item is the widget itself; null here means the QML file did not load.
        button = host.find("buttonLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(button, nullptr);
    }

    void set(const QString &state, bool complete)
    {
        speech.set(state, complete);
        // Processes events so that QML reacts to the changed signal before the test reads any
        // layer.
        QCoreApplication::processEvents();
    }
    QQuickItem *layer(const char *name) { return host.find(name, button); }
    bool playingShown()
    {
        QQuickItem *loader = layer("speechPlayingLoader");
        // The playing loop counts as shown only when its loader exists, has created an item and is
        // visible.
        return loader && loader->property("item").value<QQuickItem *>() != nullptr && loader->isVisible();
    }
    // The run of the start animation: its frame, after time has passed.
    int startFrame() { return layer("speechStartAnimation")->property("frameIndex").toInt(); }

    VirtualTimeSource time;
    WidgetViewHost host;
    SpeechStandIn speech;
    QQuickItem *button = nullptr;
};

TEST_F(SpeechButtonViewTest, EachStateShowsItsLayers)
{
    struct Case {
        const char *state;
        bool complete;
        bool loadingSign;
        bool playingAnimation;
    };
    const Case cases[] = {
        {"stopped", false, false, false},
        {"loading", false, true, false},
        // Playing shows the loop only once the start animation has run to its end.
        {"playing", false, false, false},
        {"playing", true, false, true},
        {"paused", true, false, false},
        {"finished", true, false, false},
        {"loading", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " complete " << c.complete);
        set(QString::fromLatin1(c.state), c.complete);
        EXPECT_EQ(layer("speechLoadingSign")->isVisible(), c.loadingSign);
        EXPECT_EQ(playingShown(), c.playingAnimation);
        // The start animation plays forward for loading and playing, and backward for every other
        // state.
        const bool forward = QByteArray(c.state) == "playing" || QByteArray(c.state) == "loading";
        EXPECT_EQ(layer("speechStartAnimation")->property("playing").toBool(), forward);
    }
    // The looks of the three states, for the eye.
    for (const char *state : {"stopped", "loading", "playing"}) {
        set(QString::fromLatin1(state), false);
        // 700 ms lets the start animation settle before complete is set, so each screenshot shows
        // the finished look.
        time.advance(700);
        set(QString::fromLatin1(state), true);
        time.advance(100);
        screenshots::save(host.window, QStringLiteral("speech_button_%1.png").arg(QString::fromLatin1(state)));
    }

    // 48 by 48, 20 from the right and the bottom.
    EXPECT_EQ(button->size(), QSizeF(48, 48));
    // The centre of the 48-square button lands at 800 - 20 - 24 and 600 - 20 - 24 in the scene.
    EXPECT_EQ(button->mapToScene(QPointF(24, 24)), QPointF(800 - 20 - 24, 600 - 20 - 24));
}

TEST_F(SpeechButtonViewTest, TheStartAnimationRunsForwardThenBackAndReportsEachEnd)
{
    set(QStringLiteral("loading"), false);
    // 630 ms covers a whole forward run to frame 19, the last of the 20 start frames, and that run
    // reports end:forward once.
    time.advance(20 * 30 + 30);
    EXPECT_EQ(speech.calls, QStringList{"end:forward"});
    EXPECT_EQ(startFrame(), 19);
    set(QStringLiteral("stopped"), true);
    // Stopped runs the animation back to frame 0 and reports end:backward.
    time.advance(20 * 30 + 30);
    EXPECT_EQ(startFrame(), 0);
    EXPECT_EQ(speech.calls, (QStringList{"end:forward", "end:backward"}));

    // A pause in the middle of a new run turns it back from where it was, without an end.
    speech.calls.clear();
    set(QStringLiteral("playing"), false);
    // 150 ms stops the new run partway, strictly between the first and last frames.
    time.advance(150);
    const int reached = startFrame();
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 19);
    set(QStringLiteral("paused"), false);
    // Pause reverses from the frame reached, and the interrupted forward run reports no end.
    time.advance(60);
    EXPECT_LT(startFrame(), reached);
    EXPECT_TRUE(speech.calls.isEmpty());
    // A further 600 ms brings it back to frame 0 with a single end:backward.
    time.advance(20 * 30);
    EXPECT_EQ(speech.calls, QStringList{"end:backward"});
    EXPECT_EQ(startFrame(), 0);
}

TEST_F(SpeechButtonViewTest, AClickAnywhereOnTheButtonGoesToTheController)
{
    // The centre, a point near the left edge and a point near the lower right all lie inside the
    // 48-square button.
    for (const QPointF &at : {QPointF(24, 24), QPointF(4, 24), QPointF(44, 40)}) {
        speech.calls.clear();
        host.click(button->mapToScene(at));
        EXPECT_EQ(speech.calls, QStringList{"click"});
    }
    speech.calls.clear();
    // 10 to the left of the button lies outside it, so no click reaches the controller.
    host.click(button->mapToScene(QPointF(-10, 24)));
    EXPECT_TRUE(speech.calls.isEmpty());
}

} // namespace

#include "SpeechButtonViewTest.moc"
