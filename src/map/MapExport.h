#pragma once
// Keeping and sharing what the map shows: the full-size map with its paths, end
// circles and legends, and the station markers drawn onto it where they stand on
// the view, scaled up to the full size.

#include "map/MarkerList.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace kovrim {

/// The 1158 × 1158 map with every marker drawn where it lies on the view, its
/// square scaled by 1158 / 540 (a 6-pixel marker becomes a 13-pixel disc with a
/// 2-pixel black outline). The full-size map itself is not changed.
QImage ComposeMapPicture(const QImage& fullMap, const MarkerList& markers);

/// Writes the picture as JPEG when the name ends in .jpg or .jpeg (any case),
/// otherwise as PNG. The file is written beside its final name and renamed only
/// when complete, so a failure leaves an older file of that name whole. A folder,
/// pipe, socket or device under the name is refused. Throws
/// platform::PlatformError naming the file with the system's reason.
void SaveMapPicture(const QImage& picture, const QString& fileName);

/// Puts the picture on the clipboard.
void CopyMapPicture(const QImage& picture);

/// Asks for the file to save the map to (PNG by default, JPEG too); empty when
/// the user cancels. A name without a suffix gets the one of the chosen type.
QString AskMapFileName(QWidget* parent);
/// Replaces the dialog, e.g. in tests; an empty chooser restores it.
void SetMapFileNameChooser(std::function<QString()> chooser);

} // namespace kovrim
