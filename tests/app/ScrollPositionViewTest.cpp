#include "WidgetViewHost.h"

#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

// What the button reads of the reader and the speech view models, driven by the test.
class ReaderStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeechVisible MEMBER isSpeechVisible NOTIFY changed)
    Q_PROPERTY(bool isLastReadVisible MEMBER isLastReadVisible NOTIFY changed)

public:
    bool isSpeechVisible = false;
    bool isLastReadVisible = true;
    // Records each invoked scroll in order, so a test can compare exactly what one click produced.
    QStringList calls;

    Q_INVOKABLE void scrollToSpeechingParagraph() { calls.append(QStringLiteral("speech")); }
    Q_INVOKABLE void scrollToLastReadParagraph() { calls.append(QStringLiteral("lastRead")); }

signals:
    // One signal notifies both properties, so a single emit refreshes every binding on this
    // object.
    void changed();
};

class SpeechStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing MEMBER playing NOTIFY changed)

public:
    bool playing = false;

signals:
    void changed();
};

// Resolves the widget folder from this source file's compile-time path, so the test does not
// depend on the working directory.
QString scrollPositionFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/scrollPosition"));
}

class ScrollPositionViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.engine.rootContext()->setContextProperty(QStringLiteral("readerStandIn"), &reader);
        host.engine.rootContext()->setContextProperty(QStringLiteral("speechStandIn"), &speech);
        const QString url =
            QUrl::fromLocalFile(scrollPositionFolder() + QStringLiteral("/ScrollPositionWidget.qml")).toString();
        ASSERT_TRUE(host.load(QByteArrayLiteral("Loader { objectName: \"buttonLoader\"\n"
                                                "  anchors { right: parent.right; bottom: parent.bottom;"
                                                " rightMargin: 88; bottomMargin: 20 }\n"
                                                "  Component.onCompleted: setSource(\"")
                              + url.toUtf8()
                              + QByteArrayLiteral("\", { readerViewModel: readerStandIn,"
                                                  " speechViewModel: speechStandIn }) }")));
        // The loaded widget is read back through the Loader's item property; null here means the
        // QML did not load.
        button = host.find("buttonLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(button, nullptr);
    }

    void set(bool playing, bool speechVisible, bool lastReadVisible)
    {
        speech.playing = playing;
        reader.isSpeechVisible = speechVisible;
        reader.isLastReadVisible = lastReadVisible;
        emit speech.changed();
        emit reader.changed();
        // The signals are emitted only after all three members are written, so no binding sees a
        // half-updated state. processEvents then lets pending updates settle.
        QCoreApplication::processEvents();
    }
    QString secondLine() { return host.find("scrollPositionTarget", button)->property("text").toString(); }

    WidgetViewHost host;
    ReaderStandIn reader;
    SpeechStandIn speech;
    QQuickItem *button = nullptr;
};

TEST_F(ScrollPositionViewTest, ShowsTheWayBackToWhatIsOffScreen)
{
    struct Case {
        bool playing;
        bool speechVisible;
        bool lastReadVisible;
        bool shown;
        const char *target;
        const char *call;
    };
    const Case cases[] = {
        // While speech is on only the spoken paragraph counts ...
        {true, false, true, true, "正在听", "speech"},
        {true, true, false, false, "正在听", nullptr},
        // ... otherwise only the last-read one, wherever the spoken paragraph is.
        {false, true, false, true, "上次阅读", "lastRead"},
        {false, false, true, false, "上次阅读", nullptr},
    };
    for (const Case &state : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << state.playing << ", speech visible "
                                        << state.speechVisible << ", last read visible " << state.lastReadVisible);
        set(state.playing, state.speechVisible, state.lastReadVisible);
        // Cleared after set() so only calls caused by the click below are compared.
        reader.calls.clear();
        EXPECT_EQ(button->isVisible(), state.shown);
        EXPECT_EQ(secondLine(), QString::fromUtf8(state.target));

        // 88 from the right and 20 from the bottom; 80 by 48.
        const QPointF centre = button->mapToScene(QPointF(40, 24));
        // The expected centre implies an 800 by 600 scene: 800 - 88 - 40 = 672 and 600 - 20 - 24 =
        // 556.
        EXPECT_EQ(centre, QPointF(800 - 88 - 40, 600 - 20 - 24));
        host.click(centre);
        // Rows with a hidden button expect no call at all, so a click on the spot must not reach
        // either scroll method.
        EXPECT_EQ(reader.calls, state.call ? QStringList{QString::fromLatin1(state.call)} : QStringList());
    }
}

TEST_F(ScrollPositionViewTest, StartingSpeechAwayFromTheSpokenParagraphTurnsTheButtonToIt)
{
    set(false, false, true);
    // With speech off and the last-read paragraph in view the button hides. Turning speech on
    // while the spoken paragraph is out of view shows it again with the listening label.
    EXPECT_FALSE(button->isVisible());
    set(true, false, true);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(secondLine(), QStringLiteral("正在听"));
}

} // namespace

#include "ScrollPositionViewTest.moc"
