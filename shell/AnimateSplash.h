#pragma once
#include <QRect>

// The outline of the opening animation at time t (0 to 1): from r with its corners exchanged
// to r itself, each corner moving in a straight line, so the outline folds to the centre and
// opens again to the window.
QRect AnimationFrame(const QRect& r, double t);
// Draws that outline over the screen for about durationMs and returns when it is over; the
// window itself is not touched.
void AnimateOutline(const QRect& r, int durationMs = 200);
