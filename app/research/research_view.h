#pragma once
// ResearchView: the main window's detail while the sidebar shows a research
// section. A header (the area title, the section's subtitle and toolbar)
// over the section's view, or over the first-run card while there are no
// briefs, swipes, tracked accounts and runs (plan, hooks and ideas always
// show their own views). The card gives way by itself once a reload brings
// research material.

#include <QWidget>

#include <memory>

#include "app/research/research_context.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace larkwell {

class ResearchView final : public QWidget, public ResearchChrome {
  Q_OBJECT
 public:
  // What the view uses besides the model; each left empty takes the
  // application's own (the system clock, the desktop's link handler and
  // clipboard).
  struct Services {
    std::shared_ptr<const AppClock> clock;
    const UrlOpener* opener = nullptr;
    Clipboard* clipboard = nullptr;
  };

  ResearchView(AppModel& model, ResearchSection section, QWidget* parent = nullptr);
  ResearchView(AppModel& model, ResearchSection section, Services services,
               QWidget* parent = nullptr);
  ~ResearchView() override;

  ResearchSection section() const { return section_; }
  QString title() const;
  QString subtitle() const { return subtitle_; }
  // The section's view or the first-run card.
  QWidget* content() const { return content_; }
  bool showsFirstRun() const { return firstRun_.value_or(false); }
  ResearchContext& context() { return *context_; }

  void setSubtitle(const QString& subtitle) override;
  QHBoxLayout* tools() override { return tools_; }

 private:
  void showContent();

  ResearchSection section_;
  std::unique_ptr<AppModelSignals> signals_;
  std::unique_ptr<UrlOpener> ownOpener_;
  std::unique_ptr<ResearchContext> context_;
  QLabel* titleLabel_;
  QLabel* subtitleLabel_;
  QHBoxLayout* tools_;
  QVBoxLayout* body_;
  QWidget* content_ = nullptr;
  std::optional<bool> firstRun_;
  QString subtitle_;
};

// The first-run card: what the research area is for, the research prompt to
// copy, and the sheet that tracks an account by hand.
class ResearchFirstRun final : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Find what works in your niche");
  static inline const QString kMessage = QStringLiteral(
      "Your agent reads the accounts you pick, saves their best posts here and turns them into "
      "ideas you approve.");

  ResearchFirstRun(ResearchContext& context, QWidget* parent = nullptr);
  QPushButton* askButton() const { return ask_; }
  QPushButton* addButton() const { return add_; }

 private:
  QPushButton* ask_;
  QPushButton* add_;
};

// Makes the section's own view (the research workspace's choice, and tests').
QWidget* makeSectionView(ResearchSection section, ResearchContext& context, ResearchChrome& chrome,
                         QWidget* parent);

}  // namespace larkwell
