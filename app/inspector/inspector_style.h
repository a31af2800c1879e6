#pragma once
// The few drawing helpers the inspector's widgets share: a role's colour in a
// palette, plain-text labels in a font and role, and a note (a glyph beside a
// wrapping text).

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "app/inspector/inspector_rules.h"

namespace larkwell::InspectorStyle {

QColor color(TextRole role, const QPalette& palette);

// A plain-text label; `wrap` lets it take as many lines as it needs.
QLabel* label(const QString& text, const QFont& font, TextRole role, QWidget* parent,
              bool wrap = false);
// Gives the label the role's colour, now and when the palette changes.
void colour(QLabel* label, TextRole role);

// A glyph at the font's line height beside a wrapping text, both in the role's
// colour; named by its text.
QWidget* note(const char* glyph, const QString& text, const QFont& font, TextRole role,
              QWidget* parent);

// A glyph of the icon font as an icon for buttons and menu items.
QIcon glyphIcon(const char* glyph, double size, const QColor& color);

// The font at a weight.
QFont weighted(QFont font, QFont::Weight weight);

}  // namespace larkwell::InspectorStyle
