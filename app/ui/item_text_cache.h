#pragma once
// The text cells of an item view, drawn as the Fusion style draws them (the
// cell's panel, then its text wrapped, cut with "…" and aligned in the cell)
// from a small cache of the texts as laid out for their cells. The style lays
// each cell's text out several times on every paint (its size, its places,
// then the lines it shows); a view whose rows all move by one row (a row
// joining above them) repaints every cell that shows with the same texts in
// cells of the same size, so each of those paints reuses the lines laid out
// before. The cache holds the lines of the cells that show: it forgets the
// least recently drawn beyond its capacity, and a cell's font, size,
// alignment, direction or cut is part of what it is found by, so a change of
// any of them lays the text out anew. Colours are not laid out: the pen is the
// palette's at every paint.

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>

#include <cstddef>
#include <list>
#include <memory>

class QPainter;
class QTextLayout;

namespace larkwell {

class ItemTextCache {
 public:
  explicit ItemTextCache(size_t capacity = 64);
  ~ItemTextCache();
  ItemTextCache(const ItemTextCache&) = delete;
  ItemTextCache& operator=(const ItemTextCache&) = delete;

  // Draws the cell `option` (initialised by its delegate) as its style's
  // CE_ItemViewItem would, and true; false, drawing nothing, for a cell it
  // cannot draw the same way: a style other than Fusion (which may draw
  // items its own way), a check box, a decoration, the focus frame, an editor,
  // a decoration beside or under the text.
  bool paint(QPainter* painter, const QStyleOptionViewItem& option);

  // The most laid-out texts kept (at least one); fewer go at once.
  void setCapacity(size_t capacity);
  size_t capacity() const { return capacity_; }
  size_t size() const { return entries_.size(); }
  void clear();

  // What a cell's lines are laid out for.
  struct Key {
    QString text;
    QFont font;
    QSize size;
    int alignment = 0;
    int direction = 0;
    int elide = 0;
    bool wrap = false;
    int margin = 0;
    bool operator==(const Key&) const = default;
  };

 private:
  struct Entry {
    Key key;
    std::unique_ptr<QTextLayout> lines;
    // Where the lines are drawn, from the cell's top left corner.
    QPointF at;
  };
  using Entries = std::list<Entry>;

  // The lines of `key`, laid out now.
  static Entry layOut(Key key);
  void trim();

  size_t capacity_;
  // Most recently drawn first.
  Entries entries_;
  QHash<Key, Entries::iterator> index_;
};

size_t qHash(const ItemTextCache::Key& key, size_t seed = 0);

}  // namespace larkwell
