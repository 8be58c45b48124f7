#pragma once

#include <QString>
#include <QStringList>

namespace host {

// The command line of `quorvel`, read by Qt's parser. The host answers --help, --version and a
// mistake itself, before anything starts and before a display is needed; the application module
// reads the same line for its files. Qt's own options (-platform, -display and the others its
// application objects take) are known, so a line reads the same before and after they are taken.
struct CommandLine {
    enum class Action {
        // Start (or hand the files to the app that runs).
        run,
        // Print `text` to standard output and end with 0.
        help,
        version,
        // Print `text` to standard error and end with kUsageExitCode.
        refuse,
    };

    static constexpr int kUsageExitCode = 2;

    Action action = Action::run;
    // The book files named, in the order given, as given.
    QStringList files;
    // Qt's -platform and -display options as given; empty when not.
    QString platform;
    QString display;
    QString text;

    // `arguments` starts with the program. An argument after "--" is a file, and so is one that
    // names an existing file or folder, even when it starts with "-": no file named is dropped.
    static CommandLine parse(const QStringList &arguments);
    // A command line that names exactly `files`, whatever their names: `program`, "--", files.
    static QStringList naming(const QString &program, const QStringList &files);
};

} // namespace host
