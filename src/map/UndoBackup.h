#pragma once
// The undo backup: the full-size map written as a PNG before every path, read
// back by "^Z". It is taken on every calculation, so it has to be quick: the
// picture is encoded by a compressor made for maps (long runs of one colour and
// rows like the row above) rather than a general one, and written without
// waiting for the disk: it is a scratch file that the next backup replaces.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace kovrim {

/// Encodes pictures as PNG (8-bit RGB, no interlacing) that any PNG reader
/// takes. Runs of a pixel equal to its left or upper neighbour are coded as
/// copies; bands of rows that do not shrink that way are stored as they are.
/// The map changes by one path between two backups, so the encoder keeps the
/// last picture: bands of rows that are still the same are not encoded again.
class MapPngEncoder {
public:
    MapPngEncoder();
    ~MapPngEncoder();
    MapPngEncoder(const MapPngEncoder&) = delete;
    MapPngEncoder& operator=(const MapPngEncoder&) = delete;

    QByteArray encode(const QImage& picture);

private:
    struct Band;
    QImage last_; ///< the rows as last encoded
    std::vector<Band> bands_;
};

/// The picture as PNG bytes, encoded afresh.
QByteArray EncodeMapPng(const QImage& picture);

/// Writes the undo backup, keeping what it encoded for the next one.
class UndoBackupWriter {
public:
    /// Writes the picture as PNG to `fileName` in the current folder, replacing
    /// it only once the new file is complete, so that a failed write leaves the
    /// old backup whole. A link is followed to its target. Refuses a name that is
    /// a folder or another non-regular file, and an existing file that may not be
    /// written. Throws platform::PlatformError naming the file, with the system's
    /// reason, before anything is replaced.
    void write(const QImage& picture, const QString& fileName);

private:
    MapPngEncoder encoder_;
};

/// One backup written with a writer of its own.
void WriteUndoBackup(const QImage& picture, const QString& fileName);

} // namespace kovrim
