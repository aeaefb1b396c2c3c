#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The fixed-pitch Japanese face the pictures are drawn in, at a pixel size: the layouts count
// half-width characters half, as this face draws them.
QFont PictureFont(double pixelSize);
// Draws the text in the rectangle with the flags, made smaller where the face draws it wider
// than the rectangle: a text is never cut.
void DrawFittedText(QPainter& painter, const QRectF& rect, int flags, const QString& text);
