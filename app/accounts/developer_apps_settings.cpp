/*
 * Draws the developer apps the service knows as a scrolling column of boxes, and words a counter's
 * time relative to now. Showing the tab runs reload, which refills apps_ from the service and then
 * calls rebuild. Rebuild discards the old boxes and draws apps_ anew, so the screen follows that
 * one list. The constructor calls rebuild too, while apps_ is still empty, so the empty text
 * stands until the first show. The explanation and its button lie outside the rebuilt part.
 */
#include "app/accounts/developer_apps_settings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/developer_app_rules.h"
#include "app/model/app_model.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {}  // namespace

// The sign carries the direction: a time before now gives a negative amount, one after it a
// positive amount. The largest unit that fits is used, and its fraction is cut off towards zero.
// For a time 90 minutes ago, seconds is -5400, the hour branch matches and trunc(-1.5) gives -1,
// worded as one hour ago. A failure in ICU gives an empty string.
std::string relativeTime(Timestamp at, Timestamp now) {
  const double seconds = static_cast<double>((at - now).count()) / 1000.0;
  const double magnitude = std::fabs(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  double amount = std::round(seconds);
  if (magnitude >= 86400) {
    unit = UDAT_REL_UNIT_DAY;
    amount = std::trunc(seconds / 86400);
  } else if (magnitude >= 3600) {
    unit = UDAT_REL_UNIT_HOUR;
    amount = std::trunc(seconds / 3600);
  } else if (magnitude >= 60) {
    unit = UDAT_REL_UNIT_MINUTE;
    amount = std::trunc(seconds / 60);
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString out;
  // This overload of format uses a word where the locale has one, such as "yesterday" for -1 day;
  // formatNumeric would give a number instead.
  if (U_SUCCESS(status)) formatter.format(amount, unit, out, status);
  std::string text;
  if (U_FAILURE(status)) return text;
  out.toUTF8String(text);
  return text;
}

DeveloperAppsSettings::DeveloperAppsSettings(AppModel& model, std::function<void()> openAccounts,
                                             const AppClock* clock, QWidget* parent)
    : QWidget(parent), model_(model), openAccounts_(std::move(openAccounts)), clock_(clock) {
  setObjectName(QStringLiteral("settings-developer-apps"));
  setAccessibleName(QStringLiteral("Developer Apps"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget();
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(16);
  // The boxes get a container of their own, so rebuild can empty sections_ completely without
  // removing the explanation below it.
  auto* sections = new QWidget(body);
  sections_ = new QVBoxLayout(sections);
  sections_->setContentsMargins(0, 0, 0, 0);
  sections_->setSpacing(16);
  col->addWidget(sections);
  auto* explain = new QGroupBox(body);
  auto* explainCol = new QVBoxLayout(explain);
  explainCol->addWidget(
      textLabel("Accounts on the same developer app share its limits; accounts "
                "on different apps do not. Pick an account's app in its "
                "Developer app section.",
                dsMeta(), true, explain));
  auto* open = new QPushButton(QStringLiteral("Open Accounts"), explain);
  open->setObjectName(QStringLiteral("developer-apps-open-accounts"));
  open->setAutoDefault(false);
  connect(open, &QPushButton::clicked, this, [this] {
    if (openAccounts_) openAccounts_();
  });
  explainCol->addWidget(open, 0, Qt::AlignLeft);
  col->addWidget(explain);
  col->addStretch(1);
  // QScrollArea takes ownership of body, which was made without a parent. Qt requires the layout
  // to be in place before this call.
  scroll->setWidget(body);
  outer->addWidget(scroll);
  rebuild();
}

void DeveloperAppsSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

// Runs on the calling thread, so the caller waits for the service. Without a runtime the list
// stays empty, and rebuild then shows the empty text.
void DeveloperAppsSettings::reload() {
  apps_.clear();
  if (model_.runtime()) {
    try {
      apps_ = model_.runtime()->service()->appsList().items;
    } catch (const std::exception&) {
      // A failed read shows as no developer apps.
      apps_.clear();
    }
  }
  rebuild();
}

void DeveloperAppsSettings::rebuild() {
  // Each old box is deleted at once and its layout item separately, because takeAt hands over the
  // item and deleting that does not delete the widget.
  while (QLayoutItem* item = sections_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* host = sections_->parentWidget();
  if (apps_.empty()) {
    auto* empty = new QGroupBox(host);
    auto* col = new QVBoxLayout(empty);
    QLabel* text = textLabel(
        "No account uses a developer app yet. Turn one on in Accounts, in "
        "the account's Developer app section.",
        font(), true, empty);
    text->setObjectName(QStringLiteral("developer-apps-empty"));
    col->addWidget(text);
    sections_->addWidget(empty);
    return;
  }
  // Read once per pass, so the counters of different apps are measured against the same moment.
  // The texts then stand still until the next rebuild. Without an injected clock the system's is
  // used.
  const Timestamp now = clock_ ? clock_->now() : SystemClock().now();
  // Lets the counter labels look up an account's handle; an id the model does not hold gives no
  // value.
  const auto handle = [this](const std::string& id) -> std::optional<std::string> {
    if (const auto a = model_.account(id)) return a->handle;
    return std::nullopt;
  };
  for (const DeveloperAppUsage& usage : apps_) {
    auto* box = new QGroupBox(PlainText::title(qs(usage.app)), host);
    box->setObjectName(QStringLiteral("developer-app-usage"));
    auto* form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignLeft);
    auto value = [&](const std::string& text, Hue hue) {
      QLabel* label = textLabel(text, font(), false, box);
      label->setAlignment(Qt::AlignRight | Qt::AlignTop);
      setForeground(label, hue);
      return label;
    };
    form->addRow(QStringLiteral("Accounts"), value(DevApp::accountsText(usage), Hue::secondary));
    form->addRow(QStringLiteral("Posts"), value(DevApp::postsText(usage), Hue::secondary));
    for (const DeveloperAppCounter& counter : usage.counters) {
      QLabel* v = value(DevApp::counterValue(counter, relativeTime(counter.at, now)),
                        DevApp::counterWarns(counter) ? Hue::approval : Hue::secondary);
      v->setObjectName(QStringLiteral("developer-app-counter"));
      form->addRow(PlainText::label(qs(DevApp::counterLabel(counter, handle)), box), v);
    }
    for (const DeveloperAppBlock& block : usage.blocks) {
      auto* line = new BulletLabel(
          block.reason + ": paused until " + Format::time(block.until).toStdString(),
          "pause.circle", Hue::approval, font(), box);
      // A row with a single widget spans both columns, which leaves room for the reason and the
      // time together.
      form->addRow(line);
    }
    sections_->addWidget(box);
  }
}

}  // namespace larkwell
