/*
 * Gives the program one clipboard object, built on first use, that passes text to Qt's own
 * clipboard and so needs a QGuiApplication.
 */
#include "app/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace larkwell {

namespace {
class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
  }
};
}  // namespace

Clipboard& Clipboard::system() {
  static SystemClipboard clipboard;
  return clipboard;
}

}  // namespace larkwell
