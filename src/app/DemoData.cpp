// kovrim-demo-data <source folder> <target folder>
//
// Prepares a working folder to try Kovrim in: copies the sample files of the
// source folder (home locators, locator history, spot files) and draws the blank
// fallback map if it is missing there. The map backgrounds of the home locator
// are left to Kovrim, which draws the missing ones when it loads them. Files
// already in the target folder are never replaced, since the user may have edited
// them or supplied better maps.

#include "map/DemoMapArt.h"
#include "platform/Files.h"
#include "platform/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <functional>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The blank map that the program falls back on; the name is UTF-8 on disk.
const QString BlankMapFile = QStringLiteral(u"leergroßkreis.png");

bool copyMissingFiles(const QDir& source, const QDir& target)
{
    bool ok = true;
    const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString destination = target.filePath(file.fileName());
        if (QFileInfo::exists(destination))
            continue;
        if (QFile::copy(file.filePath(), destination)) {
            out() << "copied " << file.fileName() << Qt::endl;
        } else {
            err() << "cannot copy " << file.filePath() << " to " << destination << Qt::endl;
            ok = false;
        }
    }
    return ok;
}

bool makePictureIfMissing(const QDir& target, const QString& name, const std::function<QImage()>& draw)
{
    const QString path = target.filePath(name);
    if (QFileInfo::exists(path))
        return true;
    if (!draw().save(path, "PNG")) {
        err() << "cannot write " << path << Qt::endl;
        return false;
    }
    out() << "made " << name << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    kovrim::platform::ignoreFileSizeSignal();
    kovrim::platform::drawWithoutScreen();
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err() << "usage: kovrim-demo-data <source folder> <target folder>" << Qt::endl;
        return 2;
    }
    const QDir source(args.at(1));
    if (!source.exists()) {
        err() << "no such folder: " << args.at(1) << Qt::endl;
        return 1;
    }
    if (!QDir().mkpath(args.at(2))) {
        err() << "cannot create folder: " << args.at(2) << Qt::endl;
        return 1;
    }
    const QDir target(args.at(2));

    bool ok = copyMissingFiles(source, target);
    ok = makePictureIfMissing(target, BlankMapFile, [] { return kovrim::MakeBlankMapDisc(); }) && ok;

    return ok ? 0 : 1;
}
