/*
 * Turns the program's argument list into a CommandLine. Qt's parser decides help, version and
 * mistakes, while a pre-pass lets names that start with "-" but exist on disk through as files.
 * Qt's own application options are registered but hidden, so the parser accepts them and -platform
 * and -display can be read before any display is opened. naming builds the reverse: an argument
 * list that parse reads back as exactly the given files.
 */
#include "embedding/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

namespace host {

namespace {

// Shared by parse and naming, so the separator naming writes is the one parse stops at.
const QString kEndOfOptions = QStringLiteral("--");

// The options Qt's application objects take from the command line (QGuiApplication's, the xcb
// platform's and QApplication's), with a value or without.
const char *const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session",
                                       "style", "stylesheet", "display", "name", "visual", "qmljsdebugger"};
// Every name in these two tables is registered below; an option the parser does not know would
// make parse refuse a line that Qt itself accepts.
const char *const kQtFlags[] = {"reverse", "widgetcount", "dograb", "nograb", "testability"};

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads books aloud. Imports the book files named (TXT in UTF-8 or GBK, or EPUB);\n"
                       "while quorvel runs, a later launch hands its files to it and ends."));
    // "-help" reads as "--help", and "-x.txt" is named whole in a mistake, not letter by letter.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : kQtValueOptions) {
        // Giving a value name makes the option take an argument, so in "-platform xcb" the "xcb"
        // is consumed instead of being read as a book file.
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char *name : kQtFlags) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    parser.addPositionalArgument(
        QStringLiteral("book files"),
        QStringLiteral("The books to import. An argument after \"--\", or one that names an existing "
                       "file, is a book file even when it starts with \"-\"."),
        QStringLiteral("[book files...]"));

    // A file whose name starts with "-" is handed to the parser as "./-name", which it takes
    // for a file; the name given comes back.
    QStringList parsed;
    QHash<QString, QString> given;
    // Once "--" is seen this stays false, so later arguments are passed on untouched and the
    // parser takes them as positional.
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kEndOfOptions) {
            options = false;
        } else if (i > 0 && options && argument.startsWith(QLatin1Char('-')) && QFileInfo::exists(argument)) {
            const QString asFile = QStringLiteral("./") + argument;
            given.insert(asFile, argument);
            parsed.append(asFile);
            continue;
        }
        parsed.append(argument);
    }

    CommandLine line;
    // On a parse error the text joins the error and the full help, for standard error.
    if (!parser.parse(parsed)) {
        line.action = Action::refuse;
        line.text = QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText()
            + QStringLiteral("\n\n") + parser.helpText();
        return line;
    }
    // Help is checked before version, so a line with both prints only the help.
    if (parser.isSet(help)) {
        line.action = Action::help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::version;
        line.text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
            + QLatin1Char('\n');
        return line;
    }
    // Names that were not rewritten are absent from `given` and come back as they are.
    for (const QString &file : parser.positionalArguments())
        line.files.append(given.value(file, file));
    // value() yields an empty string for an option not given, which is what canOpenDisplay treats
    // as "not asked".
    line.platform = parser.value(QStringLiteral("platform"));
    line.display = parser.value(QStringLiteral("display"));
    return line;
}

QStringList CommandLine::naming(const QString &program, const QStringList &files)
{
    // Example: naming("quorvel", {"-a.txt"}) gives "quorvel -- -a.txt", which parse reads as one
    // file.
    return QStringList{program, kEndOfOptions} + files;
}

} // namespace host
