#pragma once
// Pictures of a window's widgets for session replay, by the best of three
// ways: the widget's own grab (cache), rendering it into an image (layer),
// and the window system's picture of the window (window; X11 only). A
// picture that shows next to nothing (a content score below 0.008) counts as
// blank. The way that worked for a window is reused for up to 10 seconds.
// GUI thread only.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace larkwell::ReplayRender {

enum class Strategy { cache, layer, window };

// Below this content score a picture counts as blank.
inline constexpr double kBlank = 0.008;

// A picture of `view` by the best strategy at capture time `at` (seconds).
std::optional<QImage> best(QWidget& view, const QColor& background, double at);
// A picture by one strategy; none when that strategy cannot make one.
std::optional<QImage> render(Strategy strategy, QWidget& view);
// The window system's picture of the view's window, cropped to the view; X11
// only, and only while the window is the active one.
std::optional<QImage> window(QWidget& view);
// How much a picture shows: the share of pixels of a 256-pixel-wide copy on
// `background` whose brightness differs by 25 or more from the right or lower
// neighbour; 0 for a blank picture.
double content(const QImage& image, const QColor& background);
// The colour under the window's content.
QColor background(const QWidget& view);
// Whether the shown widgets hold content that only the window system
// composes (OpenGL or Quick surfaces, graphics effects).
bool hasComposited(const QWidget& view);
// The strategy remembered for the view's window, if any (for tests).
std::optional<Strategy> remembered(const QWidget& view);

}  // namespace larkwell::ReplayRender
