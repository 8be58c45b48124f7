#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A run that passed but skipped tests ends with this code, which CTest counts as skipped
// (SKIP_RETURN_CODE in tests/CMakeLists.txt). A run with a failure ends with 1 whatever it skipped.
constexpr int kSkippedExitCode = 77;

constexpr std::string_view kTestsOfOption = "--tests-of=";

// Removes --tests-of=FILE from the arguments and answers FILE. It is not passed on, so a test that
// starts its own binary again never inherits it.
std::optional<std::string> takeTestsOf(int &argc, char **argv)
{
    std::optional<std::string> file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.substr(0, kTestsOfOption.size()) == kTestsOfOption)
            file = std::string(argument.substr(kTestsOfOption.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return file;
}

// Whether `path` (as the compiler named the source, absolute or relative) is `file` or ends
// with "/" + `file`.
bool namesFile(std::string_view path, std::string_view file)
{
    if (path.size() < file.size() || path.substr(path.size() - file.size()) != file)
        return false;
    return path.size() == file.size() || path[path.size() - file.size() - 1] == '/';
}

// The filter that runs exactly the tests defined in `file`, or empty when it defines none.
std::string filterForFile(const std::string &file)
{
    std::string filter;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo &info = *suite.GetTestInfo(j);
            if (!namesFile(info.file(), file))
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(suite.name()) + '.' + info.name();
        }
    }
    return filter;
}

} // namespace

// Every test binary runs inside a GUI application on the offscreen platform, so UI-thread
// queues, windows and events behave as in the app. With --tests-of=FILE (a path relative to
// tests/, as CTest passes it) only the tests that FILE defines run: CTest runs a binary of many
// files as one entry per file, so that an abort in one file hides nothing of the others.
int main(int argc, char **argv)
{
    const std::optional<std::string> testsOf = takeTestsOf(argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (testsOf) {
        if (GTEST_FLAG_GET(filter) != "*") {
            std::fprintf(stderr, "--tests-of and --gtest_filter cannot be combined\n");
            return 2;
        }
        const std::string filter = filterForFile(*testsOf);
        if (filter.empty()) {
            // A renamed or mistyped file would otherwise pass with nothing run.
            std::fprintf(stderr, "no test is defined in %s\n", testsOf->c_str());
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    if (GTEST_FLAG_GET(filter) != "*" && !GTEST_FLAG_GET(list_tests) && unit.test_to_run_count() == 0) {
        // A renamed test or a mistyped filter (as a CTest entry passes it) would pass with nothing run.
        std::fprintf(stderr, "no test matches the filter %s\n", GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    if (result == 0 && unit.skipped_test_count() > 0)
        return kSkippedExitCode;
    return result;
}
