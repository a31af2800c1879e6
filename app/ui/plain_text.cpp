#include "app/ui/plain_text.h"

#include <QTextDocument>

namespace larkwell::PlainText {

void setText(QLabel& label, const QString& text) {
  label.setTextFormat(Qt::PlainText);
  label.setOpenExternalLinks(false);
  label.setText(text);
}

QLabel* label(const QString& text, QWidget* parent) {
  auto* out = new QLabel(parent);
  setText(*out, text);
  return out;
}

QString toolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Spaces and tabs kept, long lines still wrapped.
  QString html = text.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<p style='white-space:pre-wrap'>") + html + QStringLiteral("</p>");
}

void setToolTip(QWidget& widget, const QString& text) {
  widget.setToolTip(toolTip(text));
  widget.setAccessibleDescription(text);
}

QString title(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  out.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return out;
}

QString breaksAsSpaces(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    switch (c.unicode()) {
      case u'\n':
      case u'\r':
      case u'\v':
      case u'\f':
      case 0x0085:
      case 0x2028:
      case 0x2029:
        c = QLatin1Char(' ');
        break;
      default:
        break;
    }
  }
  return out;
}

std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& title,
                                        const QString& text, const QString& informative,
                                        QWidget* parent) {
  // No button of its own: a confirmation holds its action and Cancel only,
  // and a stray OK would close it doing nothing.
  auto box = std::make_unique<QMessageBox>(icon, title, QString(), QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  if (!informative.isEmpty()) box->setInformativeText(informative);
  // QMessageBox builds its informative label with guessed rich text and
  // clickable links; every label it holds shows plain text.
  for (QLabel* label : box->findChildren<QLabel*>()) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
  }
  return box;
}

}  // namespace larkwell::PlainText
