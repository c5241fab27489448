#pragma once
// What the tests of the command-line tools give the tool's process: the leak
// checker's options and an environment without the developer's proxies, and a
// file-size limit (ulimit -f) as a shell sets one.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

namespace kovrim::test {

/// The leak checker's options for a tool: the test's own, with one more
/// suppression. OpenSSL keeps random generators per thread, freed when the
/// thread ends; a tool exits just as Qt's network thread ends after a TLS
/// fetch, and the check at exit then now and then finds them unreferenced (a
/// bare Qt program that GETs one https address shows the same). What OpenSSL
/// allocates itself is none of the tool's to free; a leaked object of the
/// tool's own holding such memory is still reported.
inline QString toolLeakOptions()
{
    static QTemporaryDir folder;
    static QString options;
    if (!options.isEmpty())
        return options;
    QStringList parts = qEnvironmentVariable("LSAN_OPTIONS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QByteArray suppressions;
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (!parts[i].startsWith(QLatin1String("suppressions=")))
            continue;
        QFile inherited(parts[i].mid(qsizetype(qstrlen("suppressions="))));
        if (inherited.open(QIODevice::ReadOnly))
            suppressions += inherited.readAll() + '\n';
        parts.removeAt(i);
    }
    suppressions += "leak:libcrypto.so\n";
    const QString file = folder.filePath(QStringLiteral("tool-lsan.supp"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(suppressions) != suppressions.size())
        qFatal("cannot write %s", qPrintable(file));
    parts << QStringLiteral("suppressions=") + file;
    options = parts.join(QLatin1Char(':'));
    return options;
}

/// The test's environment without proxy variables, so that a proxy of the
/// developer's own never stands before the loopback front, and with `extra`
/// ("name=value") added.
inline QProcessEnvironment toolEnvironment(const QStringList& extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), toolLeakOptions());
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "all_proxy"}) {
        environment.remove(QString::fromLatin1(name));
        environment.remove(QString::fromLatin1(name).toUpper());
    }
    for (const QString& variable : extra) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return environment;
}

/// The process will start with writes past `bytes` refused, as under a shell's
/// `ulimit -f`: SIGXFSZ left at its default, so a tool that does not handle it
/// ends by it.
inline void limitFileSize(QProcess& process, rlim_t bytes)
{
    process.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_DFL); // as a shell leaves it
        rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

} // namespace kovrim::test
