#pragma once

#include "platform/base/Exception.h"
#include "platform/ui/PictureRegistry.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <string>

namespace testsupport {

// The picture encoded as a file of the format ("bmp", "ico") would hold it; for the tests
// of the picture readers, which write their files by byte name.
inline std::string pictureBytes(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return buffer.data().toStdString();
}

// Why the picture registry will not read the file; empty when it reads it.
inline std::string pictureFailure(const std::string& fileName)
{
    try {
        platform::LoadPicture(fileName);
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return {};
}

} // namespace testsupport
