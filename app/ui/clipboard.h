#pragma once
// Clipboard: where views put one plain string (a post's text, an agent
// prompt). Views take it by reference, so a test hands them a recording one.

#include <QString>

namespace larkwell {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with `text` as plain text alone.
  virtual void setText(const QString& text) = 0;

  // The desktop's clipboard.
  static Clipboard& system();
};

}  // namespace larkwell
