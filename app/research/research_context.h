#pragma once
// What every research view is built with: the model, its notifications as
// signals, the clock "now" is read from, the link opener and the clipboard;
// and the place in the workspace's header where a view shows its subtitle and
// toolbar. Plus the small label helpers the views share.

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/model/app_model.h"
#include "app/model/app_model_signals.h"
#include "app/ui/accessibility.h"
#include "app/ui/clipboard.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"
#include "core/foundation/clock.h"

class QLayout;
class QMenu;

namespace larkwell {

struct ResearchContext {
  AppModel& model;
  AppModelSignals& signals;
  std::shared_ptr<const AppClock> clock;
  const UrlOpener& opener;
  Clipboard& clipboard;

  Timestamp now() const { return clock->now(); }
  // Replaces the clipboard with the prompt and shows the (normal) toast.
  void copyPrompt(const QString& prompt, const QString& toast) const;
};

// The workspace's header as a section view sees it.
class ResearchChrome {
 public:
  virtual ~ResearchChrome() = default;
  virtual void setSubtitle(const QString& subtitle) = 0;
  // The toolbar row at the header's trailing end; the view adds its controls.
  virtual QHBoxLayout* tools() = 0;
};

namespace ResearchUi {

// A plain-text label in the font and text style (DS::Text's levels).
QLabel* label(const QString& text, const QFont& font, TextLevel level = TextLevel::primary,
              QWidget* parent = nullptr);
void setTextLevel(QWidget* widget, TextLevel level);
// The widget's text in `color`. A label inside a scroll area draws with the
// text role of the area's base, a label elsewhere with the window's: both are
// set, so the colour holds wherever the widget sits.
void setTextColor(QWidget* widget, const QColor& color);
// Deletes every item and widget of the layout (nested layouts included).
void clear(QLayout* layout);
// "@handle".
QString handle(const std::string& handle);
QString q(const std::string& text);
// A one-pixel separator in the hairline colour, across (or, when
// `vertical`, along) its parent; decorative.
QWidget* hairline(QWidget* parent, bool vertical = false);
// A glyph of the icon font as a 16-pixel icon.
QIcon icon(const char* glyph, const QColor& color);

// A list row with a menu of its own. A right click, the Menu key or
// Shift+F10 opens the menu, and so does assistive technology through the
// row's ShowMenu action: it is not the mouse's alone. Tab reaches the row,
// which shows a ring while it has the focus.
class MenuRow : public QWidget {
  Q_OBJECT
 public:
  explicit MenuRow(QWidget* parent = nullptr);
  // The menu's entries, built fresh; none opens nothing.
  virtual std::unique_ptr<QMenu> menu() = 0;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void openMenu(QPoint globalPos);
  MenuKeys menuKeys_;
};

}  // namespace ResearchUi

}  // namespace larkwell
