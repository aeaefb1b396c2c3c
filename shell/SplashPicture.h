#pragma once
#include <QImage>
#include <QVector>
#include <QtGui/qrgb.h>

// The sixteen colours of the title picture (the classic VGA set).
QVector<QRgb> SixteenColours();
// The splash's background: 320 × 240, indexed with the sixteen colours. A stylised I/O board
// with its lamps, the title and a panel for the credits, drawn here.
QImage SplashPicture();
