/*
 * Lays out the lines that TargetRowLines worked out from the target, its account and its post; the
 * wording and the choice of lines are made there, the widgets here. The constructor looks up the
 * four lines for the header and the route by kind, then walks the whole list and adds the optional
 * ones in list order. The row has no update path: a changed target needs a new row. The model and
 * the opener are held by reference in the button handlers, so both must outlive the row.
 */
#include "app/inspector/target_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/inspector/inspector_style.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"

namespace larkwell {

TargetRow::TargetRow(AppModel& model, const UrlOpener& opener, PostTarget target,
                     std::optional<Account> account, std::optional<Post> post, QWidget* parent)
    : QWidget(parent), lines_(TargetRowLines(target, account, post)) {
  using Kind = TargetRowLine::Kind;
  using InspectorStyle::label;
  setAccessibleRole(this, QAccessible::Grouping);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(4);
  // Returns the first line of that kind, or null when the list has none. The pointers stay valid
  // because lines_ is not changed after the initializer list.
  auto find = [this](Kind kind) -> const TargetRowLine* {
    for (const auto& line : lines_)
      if (line.kind == kind) return &line;
    return nullptr;
  };

  // Header: badge, account, state.
  const auto* accountLine = find(Kind::account);
  const auto* state = find(Kind::state);
  // Used without a null check, as are the method and explanation lines below: TargetRowLines adds
  // these four for every target. Making one of them conditional there would need a check here.
  setAccessibleName(accountLine->text + QStringLiteral(", ") + state->text);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(new NetworkBadge(target.network, 18, this));
  auto* who = label(accountLine->text, InspectorStyle::weighted(font(), QFont::Medium),
                    TextRole::primary, this);
  who->setObjectName(QStringLiteral("target-account"));
  header->addWidget(who, 0);
  header->addStretch(1);
  header->addSpacing(8);
  auto* stateLabel = label(state->text, dsCaptionStrong(), state->role, this);
  stateLabel->setObjectName(QStringLiteral("target-state"));
  header->addWidget(stateLabel);
  column->addLayout(header);

  // Route: method · explanation.
  auto* route = new QHBoxLayout();
  route->setSpacing(4);
  // Top alignment keeps the method and the dot beside the first line of an explanation that takes
  // several; the stretch of 1 gives the explanation all the width left over.
  route->addWidget(
      label(find(Kind::method)->text, InspectorStyle::weighted(dsCaption(), QFont::Medium),
            TextRole::secondary, this),
      0, Qt::AlignTop);
  route->addWidget(label(QStringLiteral("·"), dsCaption(), TextRole::tertiary, this), 0,
                   Qt::AlignTop);
  auto* explanation =
      label(find(Kind::explanation)->text, dsCaption(), TextRole::secondary, this, true);
  explanation->setObjectName(QStringLiteral("target-route"));
  route->addWidget(explanation, 1);
  column->addLayout(route);

  for (const auto& line : lines_) {
    switch (line.kind) {
      case Kind::errorTitle: {
        auto* error = new QVBoxLayout();
        error->setSpacing(2);
        error->addWidget(label(line.text, InspectorStyle::weighted(dsCaption(), QFont::Medium),
                               line.role, this, true));
        // The message is drawn together with its title, 2 pixels apart instead of the column's 4,
        // so the switch has no case of its own for it.
        if (const auto* message = find(Kind::errorMessage)) {
          error->addWidget(label(message->text, dsCaption(), TextRole::secondary, this, true));
        }
        column->addLayout(error);
        break;
      }
      case Kind::holdNote:
      case Kind::mediaNote:
      case Kind::warningNote:
        column->addWidget(
            InspectorStyle::note(line.glyph, line.text, dsCaption(), line.role, this));
        break;
      case Kind::report: {
        report_ = new QPushButton(PlainText::title(line.text), this);
        report_->setObjectName(QStringLiteral("target-report"));
        report_->setFlat(true);
        report_->setFont(dsCaption());
        // Post, target and account are captured by value, so the report describes what this row
        // shows even if the model has moved on since.
        connect(report_, &QPushButton::clicked, this,
                [&model, post, target, account] { model.reportProblem(post, target, account); });
        column->addWidget(report_, 0, Qt::AlignLeft);
        break;
      }
      case Kind::deletion:
        column->addWidget(label(line.text, dsCaption(), TextRole::secondary, this, true));
        break;
      case Kind::link: {
        link_ = new QPushButton(PlainText::title(line.text), this);
        link_->setObjectName(QStringLiteral("target-link"));
        link_->setFlat(true);
        link_->setCursor(Qt::PointingHandCursor);
        link_->setFont(dsCaption());
        // A link line gets its url right after it is added, so it is set here; the handler keeps
        // its own copy of the text.
        const QString address = line.url->toString();
        connect(link_, &QPushButton::clicked, this, [&opener, address] { opener.open(address); });
        column->addWidget(link_, 0, Qt::AlignLeft);
        break;
      }
      // Account, state, method and explanation were placed above, and the error message went in
      // with its title.
      default:
        break;
    }
  }
}

}  // namespace larkwell
