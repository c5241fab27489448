// The kovrim program itself, started as a user starts it from a shell with no
// display: what the command line asks for that needs no window (--help, a
// mistake, --desktop with no home folder) is answered before the GUI starts, and
// a file-size limit makes writes fail instead of ending the program.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

const QString Program = QStringLiteral(KOVRIM_PROGRAM);

/// An environment with no display of any kind.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

struct Run {
    int exitCode = -1;
    bool crashed = true;
    QString out;
    QString err;
};

Run run(QProcess& process, const QStringList& args, const QString& folder)
{
    process.setWorkingDirectory(folder);
    process.start(Program, args);
    Run result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QStringList entriesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

/// The signals a running process ignores, from /proc: bit n−1 stands for signal n.
quint64 ignoredSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
    void desktopWithoutHomeFolderIsRefused();
    void fileSizeSignalIsIgnored();
};

void CommandLineTest::answeredWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error, or standard output for --help
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: kovrim [--workdir FOLDER | --desktop]";
    QTest::newRow("-h after a GUI option") << QStringList{"-style", "fusion", "-h"} << 0 << "usage: kovrim";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "kovrim: unknown option --bogus";
    QTest::newRow("--workdir without a folder") << QStringList{"--workdir"} << 2 << "kovrim: --workdir needs a folder";
    QTest::newRow("stray argument") << QStringList{"t1.txt"} << 2 << "kovrim: unexpected argument t1.txt";
}

void CommandLineTest::answeredWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QProcess process;
    process.setProcessEnvironment(noDisplay());

    const Run r = run(process, args, folder.path());

    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? r.out : r.err).startsWith(message), qPrintable(r.out + r.err));
    if (exitCode != 0)
        QVERIFY2(r.err.contains(QStringLiteral("usage: kovrim")), qPrintable(r.err));
    QCOMPARE(entriesIn(folder.path()), QStringList{});
}

// A user with no home folder at all, neither HOME nor an entry in the account
// database: --desktop has no folder to make, and must not fall back on the root
// or the current folder.
void CommandLineTest::desktopWithoutHomeFolderIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("only root can start the program as a user without an account");
    uid_t stranger = 54321;
    while (::getpwuid(stranger) != nullptr)
        ++stranger;
    QTemporaryDir folder;
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                                     | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QStringList homes{QString(), QStringLiteral(""), QStringLiteral("rel")};
    for (const QString& home : homes) {
        QProcess process;
        QProcessEnvironment env = noDisplay();
        env.remove(QStringLiteral("HOME"));
        if (!home.isNull())
            env.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([stranger] {
            if (::setgid(stranger) != 0 || ::setuid(stranger) != 0)
                ::_exit(99);
        });

        const Run r = run(process, {QStringLiteral("--desktop")}, folder.path());
        // A build folder below a folder closed to other users cannot be run from.
        if (process.error() == QProcess::FailedToStart)
            QSKIP(qPrintable(QStringLiteral("the program cannot be started as another user from here: ")
                             + process.errorString()));

        QVERIFY2(!r.crashed, qPrintable(r.err));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("home folder")), qPrintable(r.err));
        QCOMPARE(entriesIn(folder.path()), QStringList{});
        QVERIFY(!QFileInfo::exists(QStringLiteral("/Kovrim")));
    }
}

void CommandLineTest::fileSizeSignalIsIgnored()
{
    QTemporaryDir folder;
    QProcess process;
    QProcessEnvironment env = noDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    process.setWorkingDirectory(folder.path());
    process.start(Program, {QStringLiteral("--workdir"), folder.filePath(QStringLiteral("work"))});
    QVERIFY(process.waitForStarted());
    const quint64 bit = quint64(1) << (SIGXFSZ - 1);
    // The signal is set aside first thing; give the program time to get there.
    QTRY_VERIFY_WITH_TIMEOUT((ignoredSignals(process.processId()) & bit) != 0
                                 || process.state() == QProcess::NotRunning,
                             20000);
    const bool ignored = (ignoredSignals(process.processId()) & bit) != 0;
    process.kill();
    process.waitForFinished();
    QVERIFY(ignored);
}

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
