/*
 * Fills a single-colour ARGB image and encodes it to PNG in memory, so no file on disk is needed.
 */
#include "ConfigTestKit.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

QByteArray PngBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
