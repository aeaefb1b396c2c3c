#pragma once
#include <QPixmap>

// The I/O board beside the lamps, 30 x 153 pixels, drawn here: a green board with eight output
// pins 16 pixels apart where the wires end.
QPixmap BoardPicture();
