// The start-up step that makes the working folder current before any window
// exists: the command line, the first start that fills a new or empty folder
// with the sample files, later starts that change nothing, and the failures that
// end in the error box instead of a program running in the wrong folder.

#include "WorkingFolder.h"
#include "platform/Boxes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using kovrim::StartOptions;

namespace {

const QString DemoSource = QStringLiteral(KOVRIM_DEMO_SOURCE);
// The fallback's name spelled in bytes, to be sure it is UTF-8 on disk.
const QString BlankMap = QString::fromUtf8("leergro\xc3\x9f" "kreis.png");

// Returns the placeholder "<missing>" when the file cannot be opened, so a file that is absent
// compares unequal to real content instead of stopping the comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// QVERIFY2 and QCOMPARE return only from this helper on failure; the failure is still recorded,
// and the calling test goes on running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Every entry of a folder, hidden ones included, sorted.
QStringList entriesIn(const QString& dir)
{
    // Hidden and system entries are listed too, so any dotfile the start-up step leaves behind
    // shows up; sorting makes the comparisons independent of the order the folder lists them in.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Symbolic links are resolved, so a temporary folder reached through a link compares equal to the
// current path; a path that does not exist gives an empty string.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

/// The current folder and HOME as they were, restored at the end of a test, and
/// every error box recorded instead of shown.
class StartSession {
public:
    // The current folder and HOME are saved before the test changes them. Error boxes go into
    // errors, so a failing start records its text instead of opening a window.
    StartSession() : folder_(QDir::currentPath()), home_(qgetenv("HOME"))
    {
        kovrim::platform::setErrorBoxHandler([this](const QString& text) { errors << text; });
    }
    ~StartSession()
    {
        // The destructor also runs when a QVERIFY or QCOMPARE returns early, so each test hands
        // the next one its starting folder and environment.
        kovrim::platform::setErrorBoxHandler({});
        QDir::setCurrent(folder_);
        qputenv("HOME", home_);
    }
    // Copying is deleted because the handler captures this; a copy would record into, and outlive,
    // the original's list.
    StartSession(const StartSession&) = delete;
    StartSession& operator=(const StartSession&) = delete;

    /// Runs the start-up step with these arguments after the program name.
    std::optional<int> start(const QStringList& options, const QString& samples = DemoSource)
    {
        // The program name goes first because PrepareWorkingFolder takes the whole argument list.
        // The tests below expect an empty result when start-up goes on, 0 after help, 2 for a
        // command-line mistake, and 1 when the folder cannot be made, filled or entered.
        return kovrim::PrepareWorkingFolder(QStringList{QStringLiteral("kovrim")} + options, samples);
    }
    QString startFolder() const { return folder_; }

    // One entry per error box, in the order shown; comparing it with an empty list proves that no
    // box appeared.
    QStringList errors;

private:
    QString folder_;
    QByteArray home_;
};

/// The folder holds exactly the sample files, byte for byte, and a blank map.
void checkFilledWithSamples(const QString& folder)
{
    // The fill adds the blank map beside the copies, so it joins the sample names in the expected
    // listing; the mylocs.txt check makes sure DemoSource really is a sample folder.
    QStringList expected = entriesIn(DemoSource);
    QVERIFY(expected.contains(QStringLiteral("mylocs.txt")));
    expected << BlankMap;
    expected.sort();
    QCOMPARE(entriesIn(folder), expected);
    for (const QString& name : entriesIn(DemoSource)) {
        QCOMPARE(readFile(QDir(folder).filePath(name)), readFile(QDir(DemoSource).filePath(name)));
        // The user edits mylocs.txt in the editor, whatever the installed copy allows.
        QVERIFY2(QFile::permissions(QDir(folder).filePath(name)) & QFileDevice::WriteOwner, qPrintable(name));
    }
    // Loading the map as an image makes a zero-length or corrupt file fail the size check as well.
    const QImage blank(QDir(folder).filePath(BlankMap));
    QCOMPARE(blank.size(), QSize(1158, 1158));
}

} // namespace

class WorkingFolderTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void commandLineErrorMakesNothing();
    void newOrEmptyFolderIsFilled_data();
    void newOrEmptyFolderIsFilled();
    void secondStartChangesNothing();
    void folderWithFilesIsUsedAsIs_data();
    void folderWithFilesIsUsedAsIs();
    void desktopStartsInKovrimAtHome();
    void homeFolderWhenHomeIsNotUsable_data();
    void homeFolderWhenHomeIsNotUsable();
    void noOptionKeepsCurrentFolder();
    void failuresShowErrorBox_data();
    void failuresShowErrorBox();
    void failedFillIsRetried();
    void folderThatCannotBeEntered();
    void sampleFolderLookup_data();
    void sampleFolderLookup();
};

void WorkingFolderTest::commandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("error");

    // The --desktop rows expect Kovrim below the home path as it is when the rows are built.
    const QString kovrimAtHome = QDir::homePath() + QStringLiteral("/Kovrim");
    QTest::newRow("no option: current folder") << QStringList{} << false << QString() << false << false;
    QTest::newRow("--workdir FOLDER") << QStringList{"--workdir", "/srv/maps"} << true << "/srv/maps" << false << false;
    QTest::newRow("--workdir=FOLDER") << QStringList{"--workdir=maps/new"} << true << "maps/new" << false << false;
    QTest::newRow("folder with a blank") << QStringList{"--workdir", "My Maps"} << true << "My Maps" << false << false;
    QTest::newRow("--desktop: Kovrim at home") << QStringList{"--desktop"} << true << kovrimAtHome << false << false;
    QTest::newRow("--help") << QStringList{"--help"} << false << QString() << true << false;
    QTest::newRow("-h") << QStringList{"-h"} << false << QString() << true << false;

    // From here on each row is a mistake; the test returns after the error check, so the given and
    // workDir columns of these rows are not compared.
    QTest::newRow("--workdir without folder") << QStringList{"--workdir"} << false << QString() << false << true;
    QTest::newRow("--workdir before an option") << QStringList{"--workdir", "--desktop"} << false << QString() << false << true;
    QTest::newRow("--workdir= empty") << QStringList{"--workdir="} << true << QString() << false << true;
    QTest::newRow("--workdir and empty argument") << QStringList{"--workdir", ""} << true << QString() << false << true;
    // Two folder options, including the same option twice, are refused; neither one wins.
    QTest::newRow("two folders") << QStringList{"--desktop", "--workdir", "x"} << true << "x" << false << true;
    QTest::newRow("--workdir twice") << QStringList{"--workdir=a", "--workdir=b"} << true << "b" << false << true;
    QTest::newRow("misspelt option") << QStringList{"--work-dir", "x"} << false << QString() << false << true;
    QTest::newRow("stray argument") << QStringList{"mylocs.txt"} << false << QString() << false << true;

    // Read before the GUI library has taken its own options out.
    QTest::newRow("GUI option with its value") << QStringList{"-style", "fusion", "--workdir", "x"} << true << "x" << false << false;
    QTest::newRow("GUI option with =") << QStringList{"--platform=offscreen", "--desktop"} << true << kovrimAtHome << false << false;
    // -reverse is a GUI flag without a value, so nothing after it is taken up. -x is no GUI option
    // and is reported as unknown.
    QTest::newRow("GUI flag") << QStringList{"-reverse"} << false << QString() << false << false;
    QTest::newRow("single-dash unknown") << QStringList{"-x"} << false << QString() << false << true;
}

void WorkingFolderTest::commandLine()
{
    QFETCH(QStringList, options);
    QFETCH(bool, given);
    QFETCH(QString, workDir);
    QFETCH(bool, help);
    QFETCH(bool, error);

    // ParseStartOptions also expects the program name as the first word.
    const StartOptions parsed = kovrim::ParseStartOptions(QStringList{QStringLiteral("kovrim")} + options);
    QCOMPARE(parsed.error.isEmpty(), !error);
    QCOMPARE(parsed.showHelp, help);
    if (error)
        return; // the folder fields mean nothing then
    QCOMPARE(parsed.folder == StartOptions::Folder::Given, given);
    QCOMPARE(parsed.workDir, workDir);
}

void WorkingFolderTest::commandLineErrorMakesNothing()
{
    QTemporaryDir tmp;
    StartSession session;
    const QString folder = tmp.filePath(QStringLiteral("new"));

    // The whole command line is read before any folder is made.
    QCOMPARE(session.start({"--workdir", folder, "extra"}), std::optional<int>(2));
    // Exit code 2 comes back before anything is made on disk; the folder still does not exist.
    QVERIFY(!QFileInfo::exists(folder));
    // --help wins over a valid --workdir that follows it, and returns 0 without making the folder.
    QCOMPARE(session.start({"--help", "--workdir", folder}), std::optional<int>(0));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(session.errors, QStringList());
    QCOMPARE(QDir::currentPath(), session.startFolder());
}

void WorkingFolderTest::newOrEmptyFolderIsFilled_data()
{
    QTest::addColumn<QString>("relativeFolder");
    QTest::addColumn<bool>("makeFirst");
    QTest::addColumn<bool>("relativeArgument");

    QTest::newRow("new folder") << "Kovrim" << false << false;
    QTest::newRow("new folder in new parents") << "a/b/Kovrim" << false << false;
    QTest::newRow("existing empty folder") << "Kovrim" << true << false;
    QTest::newRow("relative to the current folder") << "rel/Kovrim" << false << true;
    QTest::newRow("name beyond ASCII") << QString::fromUtf8("Peilung Gro\xc3\x9f") << false << false;
}

void WorkingFolderTest::newOrEmptyFolderIsFilled()
{
    QFETCH(QString, relativeFolder);
    QFETCH(bool, makeFirst);
    QFETCH(bool, relativeArgument);

    QTemporaryDir tmp;
    StartSession session;
    // The folder's parents may be new too ("a/b/Kovrim"); only the "existing empty folder" row
    // makes the folder beforehand.
    const QString folder = tmp.filePath(relativeFolder);
    if (makeFirst)
        QVERIFY(QDir().mkpath(folder));
    // The session was built first, so it restores the original folder and not tmp; the relative
    // argument "rel/Kovrim" resolves below tmp.
    if (relativeArgument)
        QVERIFY(QDir::setCurrent(tmp.path()));

    // std::nullopt means start-up goes on with the working folder now current.
    QCOMPARE(session.start({"--workdir", relativeArgument ? relativeFolder : folder}), std::nullopt);
    QCOMPARE(session.errors, QStringList());
    // Both sides are made canonical because the temporary path may run through a link.
    QCOMPARE(canonical(QDir::currentPath()), canonical(folder));
    checkFilledWithSamples(folder);
}

void WorkingFolderTest::secondStartChangesNothing()
{
    QTemporaryDir tmp;
    StartSession session;
    const QString folder = tmp.filePath(QStringLiteral("Kovrim"));
    // The first start uses the --workdir= spelling and the second the separate one, so both
    // spellings lead to the same folder.
    QCOMPARE(session.start({"--workdir=" + folder}), std::nullopt);
    checkFilledWithSamples(folder);

    // The user edits one list, deletes a spot file and adds a map of their own;
    // every file is dated back, so that any rewrite shows.
    const QDir dir(folder);
    writeFile(dir.filePath(QStringLiteral("mylocs.txt")), "FN20QI\r\n");
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("t3.txt"))));
    writeFile(dir.filePath(QStringLiteral("FN20QI20k.png")), "not really a picture");
    // Every file is opened for reading and writing so that setFileTime can act on it; its contents
    // are taken at the same time for the comparison after the second start.
    const QDateTime old = QDateTime::fromString(QStringLiteral("2020-01-02T03:04:05Z"), Qt::ISODate);
    QMap<QString, QByteArray> before;
    for (const QString& name : entriesIn(folder)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        before[name] = file.readAll();
    }
    // Going back to the start folder means the second start has to change into the folder itself;
    // it cannot find it current already.
    QVERIFY(QDir::setCurrent(session.startFolder()));

    QCOMPARE(session.start({"--workdir", folder}), std::nullopt);
    QCOMPARE(session.errors, QStringList());
    QCOMPARE(canonical(QDir::currentPath()), canonical(folder));
    // QMap keeps its keys sorted, so they line up with the sorted listing.
    QCOMPARE(entriesIn(folder), QStringList(before.keys())); // t3.txt stays deleted
    for (const QString& name : before.keys()) {
        QCOMPARE(readFile(dir.filePath(name)), before[name]);
        QCOMPARE(QFileInfo(dir.filePath(name)).lastModified().toUTC(), old);
    }
}

void WorkingFolderTest::folderWithFilesIsUsedAsIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Any entry at all, a hidden one included, marks the folder as in use; only new or empty
    // folders are filled.
    QTest::newRow("own home list") << "mylocs.txt" << QByteArray("JN78CN\r\n");
    QTest::newRow("unrelated file") << "notes.odt" << QByteArray("x");
    QTest::newRow("only a hidden file") << ".directory" << QByteArray("[Desktop Entry]\n");
}

void WorkingFolderTest::folderWithFilesIsUsedAsIs()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    QTemporaryDir tmp;
    StartSession session;
    writeFile(tmp.filePath(name), bytes);

    QCOMPARE(session.start({"--workdir", tmp.path()}), std::nullopt);
    QCOMPARE(session.errors, QStringList());
    QCOMPARE(canonical(QDir::currentPath()), canonical(tmp.path()));
    // Exactly the one file remains: no samples were copied and no blank map was added.
    QCOMPARE(entriesIn(tmp.path()), QStringList{name});
    QCOMPARE(readFile(tmp.filePath(name)), bytes);
}

void WorkingFolderTest::desktopStartsInKovrimAtHome()
{
    QTemporaryDir home;
    StartSession session;
    // HOME points at a fresh temporary folder. encodeName gives the local 8-bit bytes that the
    // environment holds.
    qputenv("HOME", QFile::encodeName(home.path()));

    QCOMPARE(session.start({"--desktop"}), std::nullopt);
    QCOMPARE(session.errors, QStringList());
    // Nothing but Kovrim appears in the home folder.
    QCOMPARE(entriesIn(home.path()), QStringList{"Kovrim"});
    QCOMPARE(canonical(QDir::currentPath()), canonical(home.filePath(QStringLiteral("Kovrim"))));
    checkFilledWithSamples(home.filePath(QStringLiteral("Kovrim")));
}

void WorkingFolderTest::homeFolderWhenHomeIsNotUsable_data()
{
    QTest::addColumn<QByteArray>("home"); // a null value: HOME unset
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("relative") << QByteArray("rel");
    QTest::newRow("dot") << QByteArray(".");
}

// An empty HOME must not put the folder at the root ("/Kovrim"), nor a relative
// one below the current folder: the account's home folder counts then.
void WorkingFolderTest::homeFolderWhenHomeIsNotUsable()
{
    QFETCH(QByteArray, home);
    // The entry for the effective user in the account database is the fallback; without an
    // absolute home folder there, nothing can be compared.
    const passwd* account = ::getpwuid(::geteuid());
    if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/')
        QSKIP("this user has no home folder in the account database");
    // cleanPath drops a trailing slash or doubled separators from the database entry before it is
    // compared with HomeFolder.
    const QString accountHome = QDir::cleanPath(QFile::decodeName(account->pw_dir));
    StartSession session;
    // QByteArray() is null and QByteArray("") is empty but not null, so the first row unsets HOME
    // and the second sets it to nothing.
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", home);

    // All four rows fall back on the account's folder, "." too, since it is relative.
    QCOMPARE(kovrim::HomeFolder(), accountHome);
    const StartOptions parsed = kovrim::ParseStartOptions({QStringLiteral("kovrim"), QStringLiteral("--desktop")});
    QCOMPARE(parsed.error, QString());
    // failure is a separate field from error, and it is empty as well: the parse finds a folder.
    QCOMPARE(parsed.failure, QString());
    QCOMPARE(parsed.workDir, QDir(accountHome).filePath(QStringLiteral("Kovrim")));
}

void WorkingFolderTest::noOptionKeepsCurrentFolder()
{
    QTemporaryDir tmp;
    StartSession session;
    QVERIFY(QDir::setCurrent(tmp.path()));

    QCOMPARE(session.start({}), std::nullopt);
    QCOMPARE(canonical(QDir::currentPath()), canonical(tmp.path()));
    // Without an option, even an empty current folder is left as it is; only a folder named by an
    // option is filled.
    QCOMPARE(entriesIn(tmp.path()), QStringList()); // an empty current folder is not filled
    QCOMPARE(session.errors, QStringList());
}

void WorkingFolderTest::failuresShowErrorBox_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("boxHolds");

    // The path "file" is made below as a regular file, so using it as a folder, or as a parent,
    // fails.
    QTest::newRow("folder is a file") << "file" << QStringList{"Unable to use working folder", "Not a directory"};
    QTest::newRow("parent is a file") << "file/Kovrim" << QStringList{"Unable to create working folder", "Not a directory"};
    QTest::newRow("no sample files") << "no samples"
                                     << QStringList{"Unable to fill working folder", "sample files are missing"};
    // A folder name so long that one sample's name still fits beside it and the
    // next one's no longer does: the fill fails after a file was written.
    QTest::newRow("fill fails part-way") << "long name"
                                         << QStringList{"Unable to fill working folder", "b-sample-with-a-longer-name.txt",
                                                        "File name too long"};
}

void WorkingFolderTest::failuresShowErrorBox()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, boxHolds);

    QTemporaryDir tmp;
    StartSession session;
    writeFile(tmp.filePath(QStringLiteral("file")), "a file, not a folder");
    // For the first two rows, situation is the path of the folder itself, below tmp.
    QString samples = DemoSource;
    QString folder = tmp.filePath(situation);
    if (situation == QLatin1String("no samples")) {
        samples = tmp.filePath(QStringLiteral("nothing here"));
        folder = tmp.filePath(QStringLiteral("Kovrim"));
    } else if (situation == QLatin1String("long name")) {
        samples = tmp.filePath(QStringLiteral("samples"));
        QVERIFY(QDir().mkpath(samples));
        const QString shortName = QStringLiteral("a-short.txt");
        const QString longName = QStringLiteral("b-sample-with-a-longer-name.txt");
        writeFile(QDir(samples).filePath(shortName), "first\r\n");
        writeFile(QDir(samples).filePath(longName), "second\r\n");
        // PATH_MAX is 4096 bytes with the final NUL; the short name just fits.
        const qsizetype length = 4095 - 1 - shortName.size();
        // Trace: length is 4095 − 1 − 11 = 4083. That folder plus "/" plus the 11-character short
        // name makes 4095 bytes, and the NUL makes 4096. The 31-character long name goes past
        // that.
        folder = tmp.path();
        // Each step appends "/" and at most 200 'k' characters, keeping every single name short
        // enough for common file systems; taking the minimum with length − size − 1 makes the last
        // step end exactly at length.
        while (folder.size() < length)
            folder += QLatin1Char('/') + QString(std::min<qsizetype>(200, length - folder.size() - 1), QLatin1Char('k'));
        QCOMPARE(folder.size(), length);
    }

    // Every failure row ends in exit code 1 with exactly one box.
    QCOMPARE(session.start({"--workdir", folder}, samples), std::optional<int>(1));
    QCOMPARE(session.errors.size(), 1);
    for (const QString& part : boxHolds)
        QVERIFY2(session.errors.first().contains(part), qPrintable(session.errors.first()));
    // After a failure the current folder is still the one the test started in.
    QCOMPARE(QDir::currentPath(), session.startFolder());
    // The file in the way is left untouched by the failed start.
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("file"))), QByteArray("a file, not a folder"));
    // A folder that was made but could not be filled is left empty.
    if (QFileInfo(folder).isDir())
        QCOMPARE(entriesIn(folder), QStringList());
}

void WorkingFolderTest::failedFillIsRetried()
{
    QTemporaryDir tmp;
    StartSession session;
    const QString folder = tmp.filePath(QStringLiteral("Kovrim"));
    // The sample folder does not exist, so this start makes the folder and then fails to fill it.
    QCOMPARE(session.start({"--workdir", folder}, tmp.filePath(QStringLiteral("missing"))), std::optional<int>(1));
    QCOMPARE(session.errors.size(), 1);
    QVERIFY(QFileInfo(folder).isDir());

    // The folder was left empty, so the next start with the samples in place fills it.
    QCOMPARE(session.start({"--workdir", folder}), std::nullopt);
    // The count stays at one: the second start adds no box.
    QCOMPARE(session.errors.size(), 1);
    checkFilledWithSamples(folder);
}

void WorkingFolderTest::folderThatCannotBeEntered()
{
    // Root passes permission checks, so the folder would open anyway.
    if (::geteuid() == 0)
        QSKIP("root enters every folder");
    QTemporaryDir tmp;
    StartSession session;
    const QString folder = tmp.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    writeFile(QDir(folder).filePath(QStringLiteral("mylocs.txt")), "JO31LE\r\n");
    // Read without execute lets the folder's names be listed but not the folder be entered; the
    // mylocs.txt inside makes it count as a folder in use.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner));

    const std::optional<int> exitCode = session.start({"--workdir", folder});
    // Permissions are restored before any check, because a failing QCOMPARE returns at once and
    // QTemporaryDir could not then clear out the locked folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(exitCode, std::optional<int>(1));
    QCOMPARE(session.errors.size(), 1);
    QVERIFY2(session.errors.first().contains(QLatin1String("Unable to enter working folder")), qPrintable(session.errors.first()));
    QVERIFY2(session.errors.first().contains(QLatin1String("Permission denied")), qPrintable(session.errors.first()));
    QCOMPARE(QDir::currentPath(), session.startFolder());
}

void WorkingFolderTest::sampleFolderLookup_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed: share/kovrim/demo beside bin") << true;
    QTest::newRow("not installed: the source tree's") << false;
}

void WorkingFolderTest::sampleFolderLookup()
{
    QFETCH(bool, installed);

    QTemporaryDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const QString installedSamples = prefix.filePath(QStringLiteral("share/kovrim/demo"));
    QVERIFY(QDir().mkpath(bin));
    // Only the installed row makes share/kovrim/demo beside bin; the other row has bin alone.
    if (installed)
        QVERIFY(QDir().mkpath(installedSamples));

    // The two rows expect the installed sample folder when it exists beside bin, and the source
    // tree's samples otherwise.
    const QString found = kovrim::FindSampleFolder(bin);
    QCOMPARE(canonical(found), canonical(installed ? installedSamples : DemoSource));
}

QTEST_MAIN(WorkingFolderTest)
#include "WorkingFolderTest.moc"
