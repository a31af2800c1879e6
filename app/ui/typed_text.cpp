#include "app/ui/typed_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <map>
#include <vector>

namespace larkwell::TypedText {

namespace {

constexpr QChar kFrameStart(0xfdd0);
constexpr QChar kFrameEnd(0xfdd1);

// The length of the separator that starts at `i` (one the document turns into
// a paragraph break), or 0.
qsizetype separatorAt(const QString& text, qsizetype i) {
  const QChar c = text[i];
  if (c == QLatin1Char('\r'))
    return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
  if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == kFrameStart ||
      c == kFrameEnd)
    return 1;
  return 0;
}

// What each paragraph break that is not an LF stood for, by the break's
// position in the document. It follows the document's changes: a break in a
// replaced range is gone (one typed there again is the box's own), the
// others move with the text before them.
class Separators final : public QObject {
 public:
  explicit Separators(QTextDocument* document) : QObject(document) {
    setObjectName(QStringLiteral("typed-text-separators"));
    connect(document, &QTextDocument::contentsChange, this, &Separators::changed);
  }

  static Separators* of(const QTextDocument& document) {
    return document.findChild<Separators*>(QStringLiteral("typed-text-separators"),
                                           Qt::FindDirectChildrenOnly);
  }

  std::map<int, QString> kept;

 private:
  void changed(int position, int removed, int added) {
    if (kept.empty()) return;
    std::map<int, QString> moved;
    for (auto& [at, separator] : kept) {
      if (at < position) {
        moved.emplace(at, std::move(separator));
      } else if (at >= position + removed) {
        moved.emplace(at - removed + added, std::move(separator));
      }
    }
    kept = std::move(moved);
  }
};

}  // namespace

void set(QPlainTextEdit& box, const QString& text) {
  QTextDocument* document = box.document();
  Separators* separators = Separators::of(*document);
  if (!separators) separators = new Separators(document);
  // The box makes a paragraph of each line; the separators are noted in order.
  QString lines;
  lines.reserve(text.size());
  std::vector<QString> found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = separatorAt(text, i);
    if (length == 0) {
      lines += text[i];
      continue;
    }
    lines += QLatin1Char('\n');
    found.push_back(text.mid(i, length));
    i += length - 1;
  }
  box.setPlainText(lines);
  std::map<int, QString> kept;
  QTextBlock block = document->firstBlock();
  for (const QString& separator : found) {
    block = block.next();
    if (separator != QStringLiteral("\n")) kept.emplace(block.position() - 1, separator);
  }
  separators->kept = std::move(kept);
}

void set(QPlainTextEdit& box, const std::string& utf8) {
  set(box, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString text(const QPlainTextEdit& box) {
  const QTextDocument& document = *box.document();
  const Separators* separators = Separators::of(document);
  QString out;
  out.reserve(document.characterCount());
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    if (block != document.firstBlock()) {
      QString separator = QStringLiteral("\n");
      if (separators) {
        const auto kept = separators->kept.find(block.position() - 1);
        if (kept != separators->kept.end()) separator = kept->second;
      }
      out += separator;
    }
    // A block's own text keeps no-break spaces and U+2028.
    out += block.text();
  }
  return out;
}

std::string utf8(const QPlainTextEdit& box) {
  return text(box).toStdString();
}

}  // namespace larkwell::TypedText
