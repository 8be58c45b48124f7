#include <QGuiApplication>

#include <gtest/gtest.h>

// Every test binary runs inside a GUI application on the offscreen platform, so UI-thread
// queues, windows and events behave as in the app.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
