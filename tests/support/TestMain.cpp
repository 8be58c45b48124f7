#include <QGuiApplication>

#include <gtest/gtest.h>

// A run that passed but skipped tests ends with this code, which CTest counts as skipped
// (SKIP_RETURN_CODE in tests/CMakeLists.txt). A run with a failure ends with 1 whatever it skipped.
constexpr int kSkippedExitCode = 77;

// Every test binary runs inside a GUI application on the offscreen platform, so UI-thread
// queues, windows and events behave as in the app.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedExitCode;
    return result;
}
