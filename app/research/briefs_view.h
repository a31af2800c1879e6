#pragma once
// The briefs: the list of briefs (newest first, unread ones with a dot and a
// semibold title, each with its counts line) beside the document of the
// selected brief, or of the newest one. Opening an unread brief's document
// marks it read. The document shows the header, the funnel, the summary, the
// numbered findings with their evidence cards and the brief's ideas.

#include <QListWidget>
#include <QScrollArea>
#include <QWidget>

#include "app/research/research_context.h"

class QVBoxLayout;

namespace larkwell {

// posts checked → outliers → hooks → ideas.
class FunnelRow final : public QWidget {
  Q_OBJECT
 public:
  explicit FunnelRow(const BriefFunnel& funnel, QWidget* parent = nullptr);
};

class FindingView final : public QWidget {
  Q_OBJECT
 public:
  FindingView(ResearchContext& context, int number, const Finding& finding,
              QWidget* parent = nullptr);
};

class BriefDocument final : public QScrollArea {
  Q_OBJECT
 public:
  BriefDocument(ResearchContext& context, const Brief& brief, QWidget* parent = nullptr);
  const std::string& briefId() const { return briefId_; }
  // Shows a refreshed copy of the same brief in place.
  void update(const Brief& brief);

 private:
  ResearchContext& context_;
  std::string briefId_;
  QVBoxLayout* column_;
};

class BriefsView final : public QWidget {
  Q_OBJECT
 public:
  BriefsView(ResearchContext& context, ResearchChrome& chrome, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }
  // The document shown, or null while the empty state is.
  BriefDocument* document() const { return document_; }
  // The menu of the row's brief.
  std::unique_ptr<QMenu> menu(const std::string& briefId);

 private:
  void refreshList();
  void selectCurrent();
  void refreshDetail();

  ResearchContext& context_;
  QListWidget* list_;
  QVBoxLayout* detail_;
  QWidget* empty_ = nullptr;
  BriefDocument* document_ = nullptr;
  bool syncing_ = false;
};

}  // namespace larkwell
