/*
 * Sends a string full of markup through the desktop clipboard and reads it back from Qt, expecting
 * text/plain as its one format and the characters unchanged.
 */
#include "app/ui/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace larkwell {
namespace {

TEST(Clipboard, HoldsOnePlainString) {
  const QString text = QStringLiteral("<b>Launch</b> & <a href=\"file:///x\">docs</a>");
  Clipboard::system().setText(text);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(data->text(), text);
}

}  // namespace
}  // namespace larkwell
