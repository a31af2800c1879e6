#pragma once
// The composer's media: MediaStrip, the row of the post's numbered thumbnails
// (each with a remove button) followed by the dashed "Library" and "Import"
// tiles, with a warning under it while a chosen network needs media and the
// post has none; and MediaLibraryPicker, the popup grid of the whole library
// in which a click adds an item to the post or takes it out.
//
// Neither talks to the core: the strip reports removals and the tiles'
// clicks, the picker reports its clicks, and the composer changes its state.
// The picker's grid is a list view over the library that decodes a thumbnail
// only when its cell is drawn, through MediaThumb's cache, so a large library
// opens as fast as a small one. Main thread only.

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QFrame>
#include <QStyledItemDelegate>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/composer/composer_column.h"

class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace larkwell {

class AppModel;
class CoreService;
class MediaThumb;

// A 56-point dashed square with a glyph over its title; tinted while the
// pointer is over it.
class AddTile final : public QAbstractButton {
  Q_OBJECT
 public:
  AddTile(const QString& title, const char* glyph, QWidget* parent = nullptr);
  bool hovering() const { return hovering_; }
  QSize sizeHint() const override { return {56, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  const char* glyph_;
  bool hovering_ = false;
};

// One thumbnail of the strip: the picture, its number at the bottom-leading
// corner and a remove button at the top-trailing one.
class StripThumb final : public QWidget {
  Q_OBJECT
 public:
  StripThumb(AppModel& model, const Composer::StripEntry& entry, QWidget* parent = nullptr);
  int number() const { return number_; }
  const std::string& mediaId() const { return id_; }
  QToolButton* removeButton() const { return remove_; }

 Q_SIGNALS:
  void removeClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int number_;
  std::string id_;
  MediaThumb* thumb_;
  QToolButton* remove_;
};

class MediaStrip final : public QWidget {
  Q_OBJECT
 public:
  explicit MediaStrip(AppModel& model, QWidget* parent = nullptr);

  // Shows the post's media and the chosen networks' warning; rebuilds the
  // thumbnails only when the media or the library changed.
  void setMedia(const std::vector<std::string>& mediaIds, const std::vector<Network>& networks);

  const std::vector<StripThumb*>& thumbs() const { return thumbs_; }
  AddTile* libraryTile() const { return library_; }
  AddTile* importTile() const { return import_; }
  // The warning row; hidden when there is nothing to warn of.
  QWidget* warning() const { return warning_; }
  QString warningText() const;

 Q_SIGNALS:
  void removeRequested(const QString& mediaId);
  void libraryRequested();
  void importRequested();

 private:
  AppModel& model_;
  std::vector<std::string> shownIds_;
  std::vector<MediaItem> shownLibrary_;
  bool built_ = false;
  QScrollArea* scroll_;
  QHBoxLayout* line_;
  std::vector<StripThumb*> thumbs_;
  AddTile* library_;
  AddTile* import_;
  QWidget* warning_;
  QLabel* warningLabel_;
};

// The library as a list model: one row per item, newest first as the model
// lists them. The picture is decoded when a view first asks for it.
class MediaLibraryModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kSelectedRole = Qt::UserRole + 1;
  static constexpr int kVideoRole = Qt::UserRole + 2;

  MediaLibraryModel(AppModel& model, double pixels, QObject* parent = nullptr);
  void setSelection(const std::vector<std::string>& selection);
  const MediaItem& item(int row) const { return items_[size_t(row)]; }
  // How many pictures were decoded (or found in the cache) so far.
  int decoded() const { return decoded_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<MediaItem> items_;
  // Finds an item's file when its cell is first drawn; none without a runtime.
  std::shared_ptr<CoreService> service_;
  double pixels_;
  std::set<std::string> selection_;
  mutable std::vector<std::optional<QImage>> pictures_;
  mutable int decoded_ = 0;
};

// Draws a cell: the picture cropped to a rounded square (or the placeholder),
// ringed in the accent colour while selected.
class MediaCellDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kSize = 80;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {kSize, kSize};
  }
};

class MediaLibraryPicker final : public QFrame {
  Q_OBJECT
 public:
  struct Actions {
    // A cell was clicked; `selected` is how it was drawn.
    std::function<void(const std::string& id, bool selected)> toggle;
    // The empty library's import button; none: no button.
    std::function<void()> importFiles;
  };

  MediaLibraryPicker(AppModel& model, const std::vector<std::string>& selection, Actions actions,
                     QWidget* parent = nullptr);
  void setSelection(const std::vector<std::string>& selection);

  QListView* grid() const { return grid_; }
  MediaLibraryModel* libraryModel() const { return model_; }
  QPushButton* importButton() const { return importButton_; }

 private:
  Actions actions_;
  QListView* grid_ = nullptr;
  MediaLibraryModel* model_ = nullptr;
  QPushButton* importButton_ = nullptr;
};

}  // namespace larkwell
