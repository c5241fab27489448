#pragma once
// The folder Kovrim works in. Every file is read and written by bare name in the
// current folder, so a program started from the application menu, whose current
// folder is the home folder, must first change to a folder of its own, or it
// would scatter its lists and pictures across the home folder. Started from a
// shell without an option it keeps the current folder, as it always has.
//
// A working folder named on the command line is created when missing and filled
// with the sample files when it is new or empty, so the first start shows a
// working set-up. A folder that holds anything is used as it is: nothing in it
// is replaced, and nothing is added to it.

#include <QString>
#include <QStringList>

#include <optional>

namespace kovrim {

/// What the command line asks for.
struct StartOptions {
    enum class Folder {
        Current, ///< no option: the current folder, untouched
        Given,   ///< --workdir FOLDER or --desktop: `workDir`
    };
    Folder folder = Folder::Current;
    QString workDir;       ///< the folder asked for, as given (may be relative)
    bool showHelp = false; ///< --help: print the usage and end
    QString error;         ///< not empty when the command line is not understood
    QString failure;       ///< not empty when the folder asked for cannot be named (no home folder)
};

/// The user's home folder: HOME when it is an absolute path, else the one the
/// user account database gives. Empty when neither names an absolute folder, so
/// that an empty or relative HOME never puts the working folder at the root or
/// below the current folder.
QString HomeFolder();

/// The folder the application menu starts Kovrim in (--desktop): "Kovrim" in the
/// user's home folder; empty when there is no home folder.
QString DefaultWorkingFolder();

/// The arguments as main() receives them, decoded as file names are.
QStringList CommandLineArguments(int argc, char* argv[]);

/// Reads the arguments, the program name first. Understands --workdir FOLDER,
/// --workdir=FOLDER, --desktop and --help, and passes over the options the GUI
/// library takes for itself (-style fusion, -platform xcb, …), since it is read
/// before that library has removed them; anything else, a missing or empty folder
/// name, or two folder options set `error`. --desktop without a home folder sets
/// `failure`.
StartOptions ParseStartOptions(const QStringList& arguments);

/// The usage text printed for --help and after a command-line error.
QString StartUsage();

/// The folder of sample files for a program whose executable lies in
/// `applicationDir`: the installed one beside the executable
/// (<prefix>/share/kovrim/demo for <prefix>/bin), else the one of the source
/// tree the program was built from. Empty when neither exists.
QString FindSampleFolder(const QString& applicationDir);

/// Makes `path` the current folder. Creates it (with its parents) when missing;
/// when it is new or empty, copies the regular files of `sampleFolder` into it,
/// writable by the user, and draws the blank fallback map "leergroßkreis.png"
/// unless the samples bring one. A folder that holds anything is only entered.
/// Throws platform::PlatformError naming the folder and the system's reason when
/// it cannot be created, filled or entered; a fill that fails part-way removes
/// what it copied, so the folder is empty again and the next start fills it anew.
/// The current folder is unchanged after a failure.
void EnterWorkingFolder(const QString& path, const QString& sampleFolder);

/// The first start-up step of main(), before the GUI starts, so that it needs no
/// display: answers what the command line asks without a window. Returns the exit
/// code when the program ends here: 0 after --help (the usage on standard
/// output), 2 after a command-line error, 1 when there is no home folder for
/// --desktop (both on standard error); nothing when the program goes on.
std::optional<int> AnswerWithoutWindow(const StartOptions& options);

/// The second step, once the application exists and before any window does:
/// enters the working folder the options name. Returns nothing when the program
/// goes on, or 1 after the error box has shown why the folder cannot be used.
std::optional<int> EnterStartFolder(const StartOptions& options, const QString& sampleFolder);

/// Both steps in one, for a caller that has the arguments already.
std::optional<int> PrepareWorkingFolder(const QStringList& arguments, const QString& sampleFolder);

} // namespace kovrim
