#pragma once
// Pictures read from and written to files: loading refuses what would take too
// much memory before decoding it, and saving writes a fast PNG that replaces the
// old file only once it is whole.

#include <QImage>
#include <QString>

namespace kovrim::platform {

/// Loads a PNG picture file; throws PlatformError naming the file if it is
/// missing, not a regular file, not a readable PNG picture, or larger than
/// PictureFileLimit on disk or PictureMemoryLimit once decoded (see Files.h). The
/// size is checked from the picture's header, before anything is decoded.
QImage loadPicture(const QString& fileName);
/// Saves a picture as PNG, replacing the file only once the new one is complete
/// (as saveFileBytes); throws PlatformError naming it. Touches no shared state,
/// so it may run on a worker thread.
void savePicturePng(const QImage& image, const QString& fileName);

/// For a command-line tool, before it makes its QGuiApplication: pictures and
/// their text need one, never a screen, so Qt draws off screen unless the user
/// chose a platform (QT_QPA_PLATFORM).
void drawWithoutScreen();

} // namespace kovrim::platform
