// Picture loading as the program does it: the bytes are a file named like a
// background, read with loadPicture. Whatever the bytes declare, the picture is
// refused or comes back within the memory limit; a small picture that loads also
// survives being saved as the undo backup and read again.

#include "FuzzCheck.h"

#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/PlatformError.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <unistd.h>

using namespace kovrim::platform;

namespace {

/// A file name in the temporary folder, removed again when the run ends.
struct Scratch {
    explicit Scratch(const char* suffix)
        : name(QDir::tempPath() + QStringLiteral("/kovrim-fuzz-picture-%1-%2").arg(::getpid()).arg(QLatin1String(suffix)))
    {
    }
    ~Scratch() { QFile::remove(name); }
    QString name;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image plugins (GIF, JPEG, ICO) are found through the application.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch pictureFile("JN78CN20k.png");
    static const Scratch backupFile("ctrlzbackup.png");
    const QString& picture = pictureFile.name;
    const QString& backup = backupFile.name;
    {
        QFile file(picture);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QImage image;
    try {
        image = loadPicture(picture);
    } catch (const PlatformError& e) {
        FUZZ_CHECK(e.message().contains(picture));
        return 0;
    }
    FUZZ_CHECK(!image.isNull() && image.width() > 0 && image.height() > 0);
    FUZZ_CHECK(image.sizeInBytes() <= PictureMemoryLimit);

    if (qint64(image.width()) * image.height() <= 64 * 64) {
        // The pixels survive; a colour space of the file is not written back.
        QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        rgb.setColorSpace(QColorSpace());
        savePicturePng(rgb, backup);
        const QImage back = loadPicture(backup).convertToFormat(QImage::Format_RGB32);
        FUZZ_CHECK(back == rgb);
    }
    return 0;
}
