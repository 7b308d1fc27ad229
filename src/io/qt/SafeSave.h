#pragma once
#include <QImage>
#include <QString>

#include <string>

namespace kurbo::io {

// Writes bytes to path through a temporary file in the same folder that replaces the target
// only once it is complete, so a failed save never destroys the file it was to replace.
bool SaveReplacing(const QString& path, const std::string& bytes);

// Writes image as a 24-bit Windows bitmap in the same safe way.
bool SaveBmpReplacing(const QString& path, const QImage& image);

} // namespace kurbo::io
