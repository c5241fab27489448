/*
 * Draws station markers onto a copy of the full-size map, then saves, copies or names that
 * picture. Marker positions and sizes are scaled from view pixels to full-map pixels with
 * rounding. Saving encodes the whole image in memory before handing the bytes to a replacing file,
 * which is committed last. A function-local static chooser, when set, is used in place of the save
 * dialog.
 */
#include "MapExport.h"

#include "geodesy/Constants.h"
#include "platform/Colours.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace kovrim {

namespace {

std::function<QString()>& chooser()
{
    // Empty until SetMapFileNameChooser fills it; while empty, AskMapFileName shows the dialog.
    static std::function<QString()> value;
    return value;
}

int scaled(int viewPixels)
{
    // Rounds to the nearest pixel in long double, e.g. 100 view pixels become 100 × 1158 / 540 ≈
    // 214.44, so 214.
    return int(std::nearbyint(viewPixels * static_cast<long double>(FullMapSize) / ViewSize));
}

bool isJpegName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

} // namespace

QImage ComposeMapPicture(const QImage& fullMap, const MarkerList& markers)
{
    QImage picture = fullMap.convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    p.setPen(QPen(Qt::black, 2));
    markers.forEach([&](const Marker& m) {
        const int left = scaled(m.left);
        const int top = scaled(m.top);
        // Taken as the difference of the scaled edges rather than by scaling the size, so a square
        // at 100 with size 6 spans 214 to scaled(106) = 227, which gives 13.
        const int size = scaled(m.left + m.size) - left;
        p.setBrush(platform::toQColor(m.color));
        // Inset by one pixel on each side so the 2-pixel outline stays inside the scaled square.
        p.drawEllipse(QRectF(left + 1, top + 1, size - 2, size - 2));
    });
    return picture;
}

void SaveMapPicture(const QImage& picture, const QString& fileName)
{
    // Opened first, so a special file or a folder that cannot take the picture
    // is refused before anything is encoded.
    platform::ReplacingFile file(fileName);
    // Encoded in memory: the encoder cannot tell why a write failed ("Unknown
    // error"), the replacing file can.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, isJpegName(fileName) ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
    // Quality only applies to the JPEG encoder; PNG keeps its defaults.
    if (isJpegName(fileName))
        writer.setQuality(92);
    if (!writer.write(picture))
        throw platform::PlatformError(QStringLiteral("Unable to write file \"%1\": %2").arg(fileName, writer.errorString()));
    if (!file.write(bytes.constData(), std::size_t(bytes.size())))
        file.failWith(file.error());
    file.commit();
}

void CopyMapPicture(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

QString AskMapFileName(QWidget* parent)
{
    if (chooser())
        return chooser()();
    const QString png = QStringLiteral("PNG picture (*.png)");
    const QString jpeg = QStringLiteral("JPEG picture (*.jpg *.jpeg)");
    QString selected = png;
    QString name = QFileDialog::getSaveFileName(parent, QStringLiteral("Save map as"), QStringLiteral("kovrim-map.png"),
                                                png + QStringLiteral(";;") + jpeg, &selected);
    // A suffix is added only when the name has none, taken from the filter the user left selected.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += selected == jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png");
    return name;
}

void SetMapFileNameChooser(std::function<QString()> c) { chooser() = std::move(c); }

} // namespace kovrim
