// `cmake --install` of this build folder into a temporary prefix, checked the way
// a desktop and a user meet the result: the usual prefix layout, a desktop entry
// that desktop-file-validate accepts and whose command and icon are installed,
// the sample files the program finds beside itself, and the installed program
// started with the desktop entry's command line from the home folder.

#include "WorkingFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString DemoSource = QStringLiteral(KOVRIM_DEMO_SOURCE);
const QString BlankMap = QString::fromUtf8("leergro\xc3\x9f" "kreis.png");
const QString DesktopEntry = QStringLiteral("share/applications/kovrim.desktop");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList entriesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

/// The keys of the [Desktop Entry] group; comments and other groups skipped.
QMap<QString, QString> desktopEntryKeys(const QString& path)
{
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : readFile(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0)
            keys[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return keys;
}

/// The Exec line as the menu runs it: program and arguments. The entry uses no
/// quoting and no field codes (checked), so blanks separate the words.
QStringList execWords(const QString& exec) { return exec.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

class InstallTreeTest : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;
    QString installed(const QString& relative) const { return prefix.filePath(relative); }

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void samplesInstalled();
    void programFindsInstalledSamples();
    void desktopEntryValidates();
    void desktopEntryStartsInstalledProgram();
    void icons();
    void startFromDesktopEntry();
};

void InstallTreeTest::initTestCase()
{
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KOVRIM_CMAKE),
                  {"--install", QStringLiteral(KOVRIM_BUILD_DIR), "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(300000));
    const QByteArray output = install.readAll();
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, output.constData());
}

void InstallTreeTest::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    QTest::newRow("program") << "bin/kovrim" << true;
    QTest::newRow("demo-data tool") << "bin/kovrim-demo-data" << true;
    QTest::newRow("map tool") << "bin/kovrim-mapgen" << true;
    QTest::newRow("fetch tool") << "bin/kovrim-fetch" << true;
    QTest::newRow("render tool") << "bin/kovrim-render" << true;
    QTest::newRow("report tool") << "bin/kovrim-report" << true;
    QTest::newRow("desktop entry") << DesktopEntry << false;
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/kovrim.svg" << false;
    QTest::newRow("64 px icon") << "share/icons/hicolor/64x64/apps/kovrim.png" << false;
    QTest::newRow("sample home list") << "share/kovrim/demo/mylocs.txt" << false;
    QTest::newRow("manual page of the program") << "share/man/man1/kovrim.1.gz" << false;
    QTest::newRow("manual page of the demo-data tool") << "share/man/man1/kovrim-demo-data.1.gz" << false;
    QTest::newRow("manual page of the map tool") << "share/man/man1/kovrim-mapgen.1.gz" << false;
    QTest::newRow("manual page of the fetch tool") << "share/man/man1/kovrim-fetch.1.gz" << false;
    QTest::newRow("manual page of the render tool") << "share/man/man1/kovrim-render.1.gz" << false;
    QTest::newRow("manual page of the report tool") << "share/man/man1/kovrim-report.1.gz" << false;
    QTest::newRow("copyright") << "share/doc/kovrim/copyright" << false;
    QTest::newRow("changelog") << "share/doc/kovrim/changelog.gz" << false;
}

void InstallTreeTest::layout()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);

    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    QCOMPARE(info.isExecutable(), executable);
    QVERIFY(info.permissions() & QFileDevice::ReadOther); // a package installs for every user
}

void InstallTreeTest::samplesInstalled()
{
    const QString samples = installed(QStringLiteral("share/kovrim/demo"));
    QCOMPARE(entriesIn(samples), entriesIn(DemoSource));
    for (const QString& name : entriesIn(DemoSource))
        QCOMPARE(readFile(QDir(samples).filePath(name)), readFile(QDir(DemoSource).filePath(name)));
}

void InstallTreeTest::programFindsInstalledSamples()
{
    // The lookup the installed program makes from the folder of its executable.
    QCOMPARE(kovrim::FindSampleFolder(installed(QStringLiteral("bin"))),
             QFileInfo(installed(QStringLiteral("share/kovrim/demo"))).canonicalFilePath());
}

void InstallTreeTest::desktopEntryValidates()
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {installed(DesktopEntry)});
    if (!validate.waitForStarted())
        QFAIL("desktop-file-validate is missing: run scripts/install-deps.sh (package desktop-file-utils)");
    QVERIFY(validate.waitForFinished(60000));
    const QByteArray output = validate.readAll();
    // Hints are advice; errors and warnings are not accepted.
    QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0, output.constData());
    QVERIFY2(!output.contains("error:") && !output.contains("warning:"), output.constData());
}

void InstallTreeTest::desktopEntryStartsInstalledProgram()
{
    const QMap<QString, QString> keys = desktopEntryKeys(installed(DesktopEntry));
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Kovrim"));
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("kovrim"));

    const QString exec = keys.value(QStringLiteral("Exec"));
    QVERIFY2(!exec.contains(QLatin1Char('%')) && !exec.contains(QLatin1Char('"')), qPrintable(exec));
    const QStringList words = execWords(exec);
    QVERIFY(!words.isEmpty());
    // Found on the PATH, as the menu finds it: a name, installed in bin.
    QVERIFY2(!words.first().contains(QLatin1Char('/')), qPrintable(exec));
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + words.first())).isExecutable());
    // The program reads its arguments as: work in Kovrim in the home folder.
    const kovrim::StartOptions options = kovrim::ParseStartOptions(words);
    QCOMPARE(options.error, QString());
    QVERIFY(options.folder == kovrim::StartOptions::Folder::Given);
    QCOMPARE(options.workDir, QDir::homePath() + QStringLiteral("/Kovrim"));
}

void InstallTreeTest::icons()
{
    const QImage png(installed(QStringLiteral("share/icons/hicolor/64x64/apps/kovrim.png")));
    QCOMPARE(png.size(), QSize(64, 64));
    QVERIFY(png.hasAlphaChannel());
    QCOMPARE(qAlpha(png.pixel(0, 63)), 0);  // round: the corners are clear
    QCOMPARE(qAlpha(png.pixel(32, 32)), 255); // the disc is not

    QFile svg(installed(QStringLiteral("share/icons/hicolor/scalable/apps/kovrim.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QLatin1String("svg"));
    QCOMPARE(xml.attributes().value(QLatin1String("viewBox")), QLatin1String("0 0 64 64"));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void InstallTreeTest::startFromDesktopEntry()
{
    // A menu starts the program in the home folder. A home list there tells
    // whether the program read anything before it changed to its own folder.
    QTemporaryDir home;
    QFile homeList(home.filePath(QStringLiteral("mylocs.txt")));
    QVERIFY(homeList.open(QIODevice::WriteOnly));
    homeList.write("AA00AA\r\n");
    homeList.close();

    const QStringList words = execWords(desktopEntryKeys(installed(DesktopEntry)).value(QStringLiteral("Exec")));
    QVERIFY(!words.isEmpty());
    const QString workFolder = home.filePath(QStringLiteral("Kovrim"));
    // The program draws the 20000 km background of the first sample home as its
    // main window is made, and saves it in the working folder.
    const QString sampleHome = QString::fromUtf8(readFile(installed(QStringLiteral("share/kovrim/demo/mylocs.txt"))).left(6)).toUpper();
    const QString background = QDir(workFolder).filePath(sampleHome + QStringLiteral("20k.png"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(installed(QStringLiteral("bin/") + words.first()), words.mid(1));
    QVERIFY(program.waitForStarted());

    // Had it read the home folder's list, it would draw that home's map there.
    const QString wrongBackground = home.filePath(QStringLiteral("AA00AA20k.png"));
    QDeadlineTimer deadline(180000);
    while (!QFileInfo::exists(background) && !QFileInfo::exists(wrongBackground) &&
           program.state() == QProcess::Running && !deadline.hasExpired())
        program.waitForFinished(100);
    const bool stillRunning = program.state() == QProcess::Running;
    if (stillRunning) {
        program.kill();
        program.waitForFinished();
    }
    const QByteArray output = program.readAll();
    QVERIFY2(stillRunning, output.constData());
    QVERIFY2(QFileInfo::exists(background), qPrintable(background + QLatin1Char('\n') + QString::fromUtf8(output)));

    QCOMPARE(entriesIn(home.path()), (QStringList{"Kovrim", "mylocs.txt"}));
    QStringList expected = entriesIn(DemoSource);
    expected << BlankMap << QFileInfo(background).fileName();
    expected.sort();
    QCOMPARE(entriesIn(workFolder), expected);
    QCOMPARE(readFile(QDir(workFolder).filePath(QStringLiteral("mylocs.txt"))), readFile(DemoSource + "/mylocs.txt"));
}

QTEST_MAIN(InstallTreeTest)
#include "InstallTreeTest.moc"
