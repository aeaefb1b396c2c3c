#pragma once
#include <QIcon>
#include <QImage>

// The program's icon, drawn here: a board with a row of lamps on a blue tile. The desktop
// entry's zeko.svg shows the same picture.
QImage AppIconImage(int size);
QIcon AppIcon();
