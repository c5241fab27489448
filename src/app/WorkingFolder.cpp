/*
 * Prepares the folder the program works in, before any window exists. ParseStartOptions turns the
 * arguments into StartOptions, and AnswerWithoutWindow ends the program for help, a mistake or a
 * missing home folder. EnterStartFolder then calls EnterWorkingFolder, which creates the folder,
 * fills it from the sample folder when it is new or empty, and makes it the current one. Every
 * failure travels as PlatformError up to EnterStartFolder, which shows it in a box and returns
 * exit code 1.
 */
#include "WorkingFolder.h"

#include "map/DemoMapArt.h"
#include "platform/Boxes.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kovrim {

namespace {

// The blank map the main window falls back on; the name is UTF-8 on disk.
const QString BlankMapFile = QStringLiteral(u"leergroßkreis.png");

// Sample files are a few kilobytes; anything near this is no sample file.
constexpr qint64 SampleFileLimit = 16 * 1024 * 1024;

// Refuses a file above SampleFileLimit twice: once by its size before reading, and again after the
// read in case it grew meanwhile.
QByteArray readSample(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(QStringLiteral("Unable to open file \"%1\": %2").arg(path, file.errorString()));
    if (file.size() > SampleFileLimit)
        throw platform::PlatformError(QStringLiteral("The file \"%1\" is too large for a sample file").arg(path));
    // Asking for one byte past the limit shows growth: a file that reached 16 MiB + 1 byte after
    // the size check returns more than the limit and is refused, not silently cut short.
    const QByteArray bytes = file.read(SampleFileLimit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > SampleFileLimit)
        throw platform::PlatformError(QStringLiteral("Unable to read file \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

// Goes through QFile::encodeName so std::filesystem sees the same bytes Qt uses for the name.
std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Builds messages such as `Unable to create working folder "/home/u/Kovrim": <system reason>`,
// with the folder in native separators.
[[noreturn]] void failFolder(const char* what, const QString& folder, const QString& reason)
{
    throw platform::PlatformError(
        QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), QDir::toNativeSeparators(folder), reason));
}

QString reasonOf(const std::error_code& error) { return QString::fromStdString(error.message()); }

/// True when the folder holds nothing at all, hidden files counted. A folder
/// that cannot be listed is taken as holding something: it is not ours to fill.
bool isEmptyFolder(const QString& folder)
{
    // An unreadable folder counts as not empty, so EnterWorkingFolder only enters it and never
    // fills it.
    if (!QFileInfo(folder).isReadable())
        return false;
    // Hidden and System make dot files and special files count; NoDotAndDotDot drops the "." and
    // ".." entries that every folder lists.
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

/// Writes a new file; never replaces one that has appeared meanwhile.
void writeNewFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // NewOnly makes the open fail on an existing file. A short write or a failed flush counts as a
    // failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw platform::PlatformError(
            QStringLiteral("Unable to write file \"%1\": %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

/// Copies the samples into the empty `folder` and draws the blank map. Throws
/// PlatformError; whatever was written before the failure is removed again.
void fillFolder(const QString& folder, const QString& sampleFolder)
{
    // An empty sampleFolder is what FindSampleFolder returns when neither candidate exists.
    if (sampleFolder.isEmpty() || !QFileInfo(sampleFolder).isDir())
        failFolder("Unable to fill working folder", folder,
                   QStringLiteral("The sample files are missing; the installation is incomplete"));
    const QDir target(folder);
    QStringList written;
    try {
        // QDir::Files without Hidden lists only visible non-folder entries, sorted by name;
        // subfolders are not copied.
        const QFileInfoList samples = QDir(sampleFolder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& sample : samples) {
            const QByteArray bytes = readSample(sample.filePath());
            const QString copy = target.filePath(sample.fileName());
            // Recorded before writing, so a file left half-written by a failed write is removed as
            // well.
            written << copy;
            writeNewFile(copy, bytes);
        }
        const QString blankMap = target.filePath(BlankMapFile);
        // A sample of the same name wins; the picture is drawn only when the samples brought none.
        if (!QFileInfo::exists(blankMap)) {
            written << blankMap;
            platform::savePicturePng(MakeBlankMapDisc(), blankMap);
        }
    } catch (const platform::PlatformError& e) {
        // Removal errors are ignored here; the caught error is the one reported.
        for (const QString& file : written)
            QFile::remove(file);
        // The inner message becomes the reason, e.g. `Unable to fill working folder "F": Unable to
        // write file "F/t1.txt": ...`.
        failFolder("Unable to fill working folder", folder, e.message());
    }
}

/// The options of the GUI library itself (with one dash or two, value apart or
/// after "="): whether one takes a value as the next argument, or nothing when
/// `arg` is none of them.
std::optional<bool> guiLibraryOption(const QString& arg)
{
    // These options expect a value, either attached after "=" or as the next argument.
    static const char* const withValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                            "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                            "display", "geometry", "style", "stylesheet", "qmljsdebugger"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    // A lone "-" or "--" is no option and falls through to the caller's checks.
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") || arg == QLatin1String("--"))
        return std::nullopt;
    // Example: "-style fusion" gives the name "style" with nothing attached, so the result is true
    // and the caller skips "fusion"; "--style=fusion" gives false.
    QStringView name = QStringView(arg).mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool valueAttached = equals >= 0;
    if (valueAttached)
        name = name.left(equals);
    for (const char* option : withValue)
        if (name == QLatin1String(option))
            return !valueAttached;
    for (const char* option : flags)
        if (name == QLatin1String(option) && !valueAttached)
            return false;
    return std::nullopt;
}

} // namespace

QString HomeFolder()
{
    // HOME wins only when it is absolute; otherwise the user account database is asked.
    const QString fromEnvironment = qEnvironmentVariable("HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    // getpwuid_r, not getpwuid: nothing else may share its buffer.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no bound, so 16384 bytes are used then.
    std::vector<char> buffer(std::size_t(bufferSize > 0 ? bufferSize : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // The buffer doubles on each ERANGE, 16384 → 32768 → …, and stops at 1 MiB; any other error
    // ends the loop with found left null.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    const QString fromAccount = QFile::decodeName(found->pw_dir);
    if (fromAccount.isEmpty() || !QDir::isAbsolutePath(fromAccount))
        return {};
    return QDir::cleanPath(fromAccount);
}

QString DefaultWorkingFolder()
{
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral("Kovrim"));
}

QStringList CommandLineArguments(int argc, char* argv[])
{
    QStringList arguments;
    // Decoded as file names are, so a folder argument reaches QFile unchanged.
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

StartOptions ParseStartOptions(const QStringList& arguments)
{
    StartOptions options;
    // The folder is recorded even when an error is set; the loop stops at the first error, so
    // later arguments are not read.
    const auto takeFolder = [&options](const QString& folder) {
        if (options.folder == StartOptions::Folder::Given)
            options.error = QStringLiteral("give only one working folder, with --workdir or --desktop");
        else if (folder.isEmpty())
            options.error = QStringLiteral("the folder name after --workdir is empty");
        options.folder = StartOptions::Folder::Given;
        options.workDir = folder;
    };
    const QString workdirEquals = QStringLiteral("--workdir=");
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString& arg = arguments.at(i);
        if (const std::optional<bool> takesValue = guiLibraryOption(arg)) {
            // "-platform xcb" consumes "xcb". When the value is missing at the end, i passes the
            // last index and the loop ends.
            if (*takesValue)
                ++i;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.showHelp = true;
        } else if (arg == QLatin1String("--desktop")) {
            const QString folder = DefaultWorkingFolder();
            if (folder.isEmpty())
                options.failure = QStringLiteral("--desktop needs a home folder, and neither HOME nor the user "
                                                 "account names an absolute one");
            // Passing "Kovrim" keeps takeFolder from setting the empty-name error, so the user
            // sees the failure text; AnswerWithoutWindow returns 1 before any folder is used.
            takeFolder(folder.isEmpty() ? QStringLiteral("Kovrim") : folder);
        } else if (arg == QLatin1String("--workdir")) {
            // An option in the place of the folder is a forgotten folder, not a
            // folder named "--desktop".
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1Char('-')))
                options.error = QStringLiteral("--workdir needs a folder");
            else
                takeFolder(arguments.at(++i));
        } else if (arg.startsWith(workdirEquals)) {
            // "--workdir=" with nothing after it reaches takeFolder's empty-name error.
            takeFolder(arg.mid(workdirEquals.size()));
        } else if (arg.startsWith(QLatin1Char('-'))) {
            options.error = QStringLiteral("unknown option %1").arg(arg);
        } else {
            options.error = QStringLiteral("unexpected argument %1").arg(arg);
        }
    }
    return options;
}

QString StartUsage()
{
    // %1 is the home folder path with native separators, or "~/Kovrim" when there is no home
    // folder.
    return QStringLiteral(
        "usage: kovrim [--workdir FOLDER | --desktop]\n"
        "  --workdir FOLDER  work in FOLDER; a new or empty folder is first filled with the sample files\n"
        "  --desktop         work in %1, as started from the application menu\n"
        "Without an option Kovrim works in the current folder.\n")
        .arg(DefaultWorkingFolder().isEmpty() ? QStringLiteral("~/Kovrim")
                                              : QDir::toNativeSeparators(DefaultWorkingFolder()));
}

QString FindSampleFolder(const QString& applicationDir)
{
    const QString candidates[] = {
        QDir(applicationDir).filePath(QStringLiteral(KOVRIM_SAMPLES_FROM_BINDIR)),
        QStringLiteral(KOVRIM_SOURCE_SAMPLES),
    };
    // The first existing candidate wins, returned absolute and cleaned.
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return {};
}

void EnterWorkingFolder(const QString& path, const QString& sampleFolder)
{
    // A relative path is resolved against the current folder at this call, and messages name the
    // full path.
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(folder);
    bool fresh = false;
    if (!info.exists()) {
        std::error_code error;
        // Creates any missing parents as well.
        std::filesystem::create_directories(nativePath(folder), error);
        if (error)
            failFolder("Unable to create working folder", folder, reasonOf(error));
        fresh = true;
    } else if (!info.isDir()) {
        // A file standing in the way is reported with the system's text for "not a directory".
        failFolder("Unable to use working folder", folder, reasonOf(std::make_error_code(std::errc::not_a_directory)));
    } else {
        fresh = isEmptyFolder(folder);
    }
    // Filled before the change of folder, so a failed fill leaves the current folder as it was.
    if (fresh)
        fillFolder(folder, sampleFolder);
    std::error_code error;
    // Changes the current folder of the whole process; every later bare file name resolves against
    // it.
    std::filesystem::current_path(nativePath(folder), error);
    if (error)
        failFolder("Unable to enter working folder", folder, reasonOf(error));
}

std::optional<int> AnswerWithoutWindow(const StartOptions& options)
{
    if (!options.error.isEmpty()) {
        // The error test comes first: with "--help --bogus", showHelp is set but the error still
        // gives exit code 2.
        QTextStream(stderr) << "kovrim: " << options.error << "\n" << StartUsage();
        return 2;
    }
    if (options.showHelp) {
        QTextStream(stdout) << StartUsage();
        return 0;
    }
    if (!options.failure.isEmpty()) {
        QTextStream(stderr) << "kovrim: " << options.failure << "\n";
        return 1;
    }
    return std::nullopt;
}

std::optional<int> PrepareWorkingFolder(const QStringList& arguments, const QString& sampleFolder)
{
    const StartOptions options = ParseStartOptions(arguments);
    if (const std::optional<int> exitCode = AnswerWithoutWindow(options))
        return exitCode;
    // EnterStartFolder reports failures in an error box, so this call belongs after the
    // application object exists.
    return EnterStartFolder(options, sampleFolder);
}

std::optional<int> EnterStartFolder(const StartOptions& options, const QString& sampleFolder)
{
    // Without a folder option nothing is created, filled or entered.
    if (options.folder == StartOptions::Folder::Current)
        return std::nullopt;
    try {
        EnterWorkingFolder(options.workDir, sampleFolder);
    } catch (const platform::PlatformError& e) {
        platform::showErrorBox(e.message());
        return 1;
    }
    return std::nullopt;
}

} // namespace kovrim
