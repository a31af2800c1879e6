#pragma once
// Keeping popups, popovers and windows on screen. Every popup the views place
// themselves (the run log, the idea editor, the media library, the composer's
// popovers, the tray panel) and every window the shell opens goes through
// here: it is moved, and shrunk when it is larger, so that it lies within the
// available area (the screen less its panels) of the screen it was asked on.
// Menus and combo boxes keep themselves on screen already.

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

namespace larkwell {

// `wanted` moved, and shrunk where it is larger than `available`, to lie within
// `available`; unchanged when it already does.
QRect keptWithin(const QRect& wanted, const QRect& available);

// The available area of the screen that holds `at`, or of the widget's own
// screen, or of the primary screen.
QRect availableArea(const QPoint& at, const QWidget* widget);

// Shows `popup` at `topLeft` (global), kept within the available area of the
// screen there at the size it shows at.
void showOnScreen(QWidget* popup, const QPoint& topLeft);

// Keeps a top-level window within the available area of its screen.
void fitOnScreen(QWidget* window);

// Fits a window just shown again once the window manager has framed it:
// the frame is known only then, and a window as tall as the available area
// would have its bottom off screen under its title bar. Nothing happens
// where no frame comes (no window manager).
void fitOnceFramed(QWidget* window);

// Places `sheet` (a top-level window) over the middle of `window`, frame
// included, kept whole within the available area of the window's screen.
void placeOver(QWidget* sheet, const QWidget* window);

}  // namespace larkwell
