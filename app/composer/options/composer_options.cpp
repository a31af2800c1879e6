/*
 * Fills the composer's options and consent slots and keeps them in step with the view. The view's
 * evaluated signal leads to evaluated(), which keeps, adds or drops editors to match the selected
 * accounts, updates the consent line and starts a pass of reads when the TikTok key changes.
 * Editors keep their values in the view's state, reached through the bindings of inputsFor(). A
 * read runs on the worker pool and comes back to the main thread, where view->edit() applies it
 * and the pass takes its next account.
 */
#include "app/composer/options/composer_options.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/contract/core_error.h"
#include "core/rules/tiktok_post_rules.h"
#include "core/runtime/app_runtime.h"
#include "core/service/core_service.h"

namespace larkwell {

using namespace TargetEditing;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void dim(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::neutral(palette));
  widget->setPalette(palette);
}

// The well behind the editors: a rounded rectangle in the well colour.
class Well final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Palette::well(palette()));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

class Rule final : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), DS::Palette::hairline(palette()));
  }
};

QPushButton* linkButton(const QString& title, QWidget* parent) {
  auto* link = new QPushButton(title, parent);
  link->setFlat(true);
  // In a dialog, an auto-default button would take the Enter key.
  link->setAutoDefault(false);
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(dsCaption());
  link->setAccessibleName(title);
  link->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; border: none; }"));
  // A button draws its title in the ButtonText role, so the link colour is copied there.
  QPalette palette = link->palette();
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
  link->setPalette(palette);
  return link;
}

// A CoreError gives its own message(); another exception fails the cast, which yields null, and
// falls back to what().
std::string messageOf(const std::exception& error) {
  if (const auto* core = dynamic_cast<const CoreError*>(&error)) return core->message();
  return error.what();
}

}  // namespace

// ---- ConsentLineView ----

ConsentLineView::ConsentLineView(std::shared_ptr<const UrlOpener> opener, QWidget* parent)
    : QWidget(parent), opener_(opener ? std::move(opener) : std::make_shared<UrlOpener>()) {
  setObjectName(QStringLiteral("tiktok-consent"));
  setAccessibleRole(this, QAccessible::StaticText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const double size = QFontMetricsF(dsCaption()).height();
  row->addWidget(new GlyphIcon("music.note", size, Tone::neutral, this), 0, Qt::AlignVCenter);
  auto* lead = PlainText::label(fromUtf8(kConsentLead), this);
  lead->setFont(dsCaption());
  dim(lead);
  row->addWidget(lead, 0, Qt::AlignVCenter);

  // The branded policy link and the word "and" share one widget, so setConsent() shows or hides
  // both in one call and the sentence reads correctly either way.
  branded_ = new QWidget(this);
  auto* brandedRow = new QHBoxLayout(branded_);
  brandedRow->setContentsMargins(0, 0, 0, 0);
  brandedRow->setSpacing(4);
  auto* policy = linkButton(QStringLiteral("Branded Content Policy"), branded_);
  policy->setObjectName(QStringLiteral("tiktok-branded-content-policy"));
  connect(policy, &QPushButton::clicked, this,
          [this] { opener_->open(fromUtf8(TikTokPostRules::brandedContentURL)); });
  brandedRow->addWidget(policy);
  auto* andLabel = PlainText::label(QStringLiteral("and"), branded_);
  andLabel->setFont(dsCaption());
  dim(andLabel);
  brandedRow->addWidget(andLabel);
  row->addWidget(branded_, 0, Qt::AlignVCenter);

  auto* music = linkButton(QStringLiteral("Music Usage Confirmation"), this);
  music->setObjectName(QStringLiteral("tiktok-music-usage"));
  connect(music, &QPushButton::clicked, this,
          [this] { opener_->open(fromUtf8(TikTokPostRules::musicUsageURL)); });
  row->addWidget(music, 0, Qt::AlignVCenter);
  row->addStretch();
  // Stays hidden until setConsent() receives a consent.
  hide();
}

// With no consent the name and the branded part keep their last values, which nobody sees while
// the line is hidden.
void ConsentLineView::setConsent(const std::optional<std::string>& consent) {
  line_ = consentLine(consent);
  setVisible(line_.has_value());
  if (!line_) return;
  setAccessibleName(fromUtf8(line_->text));
  branded_->setVisible(line_->branded);
}

// ---- ComposerOptions ----

ComposerOptions::ComposerOptions(ComposerView& view, QVBoxLayout* optionsSlot,
                                 QVBoxLayout* consentSlot, Options options)
    : QObject(&view),
      view_(&view),
      options_(std::move(options)),
      workers_(options_.workers ? options_.workers : std::make_shared<WorkerPool>(1)) {
  auto* content = new QWidget();
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  well_ = new Well(content);
  well_->setObjectName(QStringLiteral("composer-options-well"));
  rows_ = new QVBoxLayout(well_);
  rows_->setContentsMargins(12, 0, 12, 0);
  rows_->setSpacing(0);
  contentColumn->addWidget(well_);
  auto* accessory = PlainText::label(QStringLiteral("Replies, comments and network settings"));
  accessory->setFont(dsCaption());
  dim(accessory);
  panel_ = new PanelSection(QStringLiteral("Options"), accessory, content);
  panel_->setObjectName(QStringLiteral("composer-options"));
  optionsSlot->addWidget(panel_);

  consent_ = new ConsentLineView(options_.opener);
  consentSlot->addWidget(consent_);

  // Connected last, since evaluated() uses the panel, the rows and the consent line. The
  // constructor adds no editors itself: they come with the first signal.
  connect(&view, &ComposerView::evaluated, this, &ComposerOptions::evaluated);
}

ComposerOptions::~ComposerOptions() = default;

// The options are copied into the returned function, so it can serve several windows. The new
// object is not kept here because its constructor makes it a child of the view, which deletes it.
ComposerView::Extension ComposerOptions::extension(Options options) {
  return [options](ComposerView& view, QVBoxLayout* optionsSlot, QVBoxLayout* consentSlot) {
    new ComposerOptions(view, optionsSlot, consentSlot, options);
  };
}

std::vector<TargetSettingsEditor*> ComposerOptions::editors() const {
  std::vector<TargetSettingsEditor*> out;
  for (const auto& [id, editor] : editors_) out.push_back(editor);
  return out;
}

TargetSettingsEditor* ComposerOptions::editor(const std::string& accountId) const {
  for (const auto& [id, editor] : editors_)
    if (id == accountId) return editor;
  return nullptr;
}

void ComposerOptions::evaluated() {
  if (!view_ || refreshing_) return;
  // Editors write through the view, which evaluates again and lands here:
  // one redraw per change is enough.
  refreshing_ = true;
  showEditors();
  consent_->setConsent(view_->derived().tiktokConsent);
  refreshing_ = false;

  // This runs after refreshing_ is cleared, because the reads edit the view and those edits must
  // redraw the editors. The key is stored before the pass starts, so an evaluation nested in it
  // finds the key unchanged and starts no second pass. An empty key starts nothing but is
  // remembered: deselecting the accounts and selecting them again starts a new pass.
  const std::string key = tiktokKey(view_->state(), view_->world());
  if (key != tiktokKey_) {
    tiktokKey_ = key;
    if (!key.empty()) loadCreatorInfo(std::nullopt);
  }
}

// The bindings hold a guarded pointer and a copy of the identifier, so one that is called after
// the view is gone reads defaults and writes nothing. Reading a missing entry returns a default
// without adding it; the first write creates it.
TargetSettingsEditor::Inputs ComposerOptions::inputsFor(const Account& account) {
  TargetSettingsEditor::Inputs in;
  in.account = account;
  const std::string id = account.id;
  QPointer<ComposerView> view = view_;
  in.options.get = [view, id] {
    if (!view) return TargetOptions{};
    const auto& map = view->state().options;
    const auto it = map.find(id);
    return it == map.end() ? TargetOptions{} : it->second;
  };
  in.options.set = [view, id](TargetOptions options) {
    if (view) view->edit([&](ComposerState& s) { s.options[id] = std::move(options); });
  };
  in.comments.get = [view, id] {
    if (!view) return std::vector<std::string>{};
    const auto& map = view->state().comments;
    const auto it = map.find(id);
    return it == map.end() ? std::vector<std::string>{} : it->second;
  };
  in.comments.set = [view, id](std::vector<std::string> comments) {
    if (view) view->edit([&](ComposerState& s) { s.comments[id] = std::move(comments); });
  };
  in.mediaIds = view_->state().mediaIds;
  // Only an account with a review sheet gets this binding; for others the editor works from the
  // options alone.
  if (Composer::tiktokSheets(view_->state(), view_->world()).contains(id)) {
    Binding<TikTokSheet> sheet;
    sheet.get = [view, id] {
      if (!view) return TikTokSheet{};
      const auto& map = view->state().tiktok;
      const auto it = map.find(id);
      return it == map.end() ? TikTokSheet{} : it->second;
    };
    sheet.set = [view, id](TikTokSheet value) {
      if (view) view->edit([&](ComposerState& s) { s.tiktok[id] = std::move(value); });
    };
    in.tiktok = std::move(sheet);
  }
  QPointer<ComposerOptions> self(this);
  in.onRetryTikTok = [self, id] {
    if (self) self->retry(id);
  };
  return in;
}

void ComposerOptions::showEditors() {
  const std::vector<Account> selected =
      Composer::selectedAccounts(view_->state(), view_->model().accounts());
  panel_->setVisible(!selected.empty());

  std::vector<std::pair<std::string, TargetSettingsEditor*>> kept;
  for (const Account& account : selected) {
    TargetSettingsEditor* editor = this->editor(account.id);
    // An editor is built for one network, so the same identifier with another network gets a new
    // one.
    if (editor && editor->account().network == account.network) {
      editor->setInputs(inputsFor(account));
    } else {
      editor = new TargetSettingsEditor(view_->model(), inputsFor(account), well_);
    }
    kept.emplace_back(account.id, editor);
  }
  // Editors of deselected accounts go; their data stays in the composer.
  for (const auto& [id, editor] : editors_) {
    TargetSettingsEditor* old = editor;
    const bool stays = std::any_of(kept.begin(), kept.end(),
                                   [old](const auto& entry) { return entry.second == old; });
    if (!stays) {
      // Hidden at once but deleted from the event loop, because this can run inside a write that
      // an editor started.
      editor->hide();
      editor->deleteLater();
    }
  }
  // Compared before the move, which empties kept.
  const bool sameOrder = kept == editors_;
  editors_ = std::move(kept);
  // The layout stands if the same editors are in the same order and rules exist exactly when there
  // are two or more editors. Leaving it alone spares the field being typed into.
  if (sameOrder && !dividers_.empty() == (editors_.size() > 1)) return;

  // Rows in the selection's order, a rule between two rows.
  for (QWidget* rule : dividers_) rule->deleteLater();
  // Deleting a layout item leaves its widget alive, so the kept editors go back into the layout
  // with their state.
  dividers_.clear();
  while (QLayoutItem* item = rows_->takeAt(0)) delete item;
  // Three editors give five items: editor, rule, editor, rule, editor.
  for (size_t i = 0; i < editors_.size(); ++i) {
    if (i > 0) {
      auto* rule = new Rule(well_);
      dividers_.push_back(rule);
      rows_->addWidget(rule);
    }
    auto* padded = editors_[i].second;
    padded->setContentsMargins(0, 8, 0, 8);
    rows_->addWidget(padded);
    padded->show();
  }
}

// ---- Creator information ----

void ComposerOptions::loadCreatorInfo(const std::optional<std::string>& force) {
  if (!view_ || !view_->model().runtime()) return;
  // Shared because the pass outlives this call: it travels through the worker and back to step().
  auto pass = std::make_shared<Pass>();
  pass->ids = creatorInfoReads(view_->state(), view_->world(), force);
  pass->force = force;
  step(std::move(pass));
}

// The identifier is taken by value: the edit below evaluates the view, which gives the editors new
// inputs and may replace the callback that held the original. The sheet is cleared first, so the
// old error disappears before the new read ends.
void ComposerOptions::retry(std::string accountId) {
  if (!view_) return;
  view_->edit([&](ComposerState& s) { clearForRetry(s, accountId); });
  loadCreatorInfo(accountId);
}

void ComposerOptions::step(std::shared_ptr<Pass> pass) {
  if (!view_ || !view_->model().runtime()) return;
  while (pass->next < pass->ids.size()) {
    // The index moves on before the check, so a skipped account is not tried again in this pass.
    const std::string id = pass->ids[pass->next++];
    // Another pass may have taken the account meanwhile.
    if (!shouldRead(view_->state(), id, pass->force)) continue;
    // The start is written to the state before the work is posted, so another pass can see that
    // the account is taken.
    view_->edit([&](ComposerState& s) { beginRead(s, id); });
    ++inFlight_;
    // The worker holds its own reference to the service, so it does not have to reach through the
    // view from another thread.
    std::shared_ptr<CoreService> service = view_->model().runtime()->service();
    QPointer<ComposerOptions> self(this);
    workers_->post([service, id, self, pass] {
      auto info = std::make_shared<std::optional<EngineApiCreatorInfoResult>>();
      auto error = std::make_shared<std::string>();
      try {
        *info = service->tiktokCreatorInfo(id);
      } catch (const std::exception& e) {
        *error = messageOf(e);
      }
      // Queued on the application object, which lives on the main thread, so the call is delivered
      // there even if the composer has closed; the guarded pointer then ends it.
      QMetaObject::invokeMethod(
          qApp,
          [self, id, pass, info, error] {
            if (!self) return;
            // Counted down before the checks, so a dropped result no longer counts as in flight.
            --self->inFlight_;
            QPointer<ComposerView> view = self->view_;
            // If the account's sheet went away during the read, the result is dropped and this
            // pass ends.
            if (!view || !view->state().tiktok.contains(id)) return;
            // Asked when the result arrives, since the media may have changed during the read.
            const bool photo = isPhotoPost(view->state(), view->model().media());
            view->edit([&](ComposerState& s) {
              if (*info)
                finishRead(s, id, **info, photo);
              else
                failRead(s, id, *error);
            });
            self->step(pass);
          },
          Qt::QueuedConnection);
    });
    return;  // one account at a time: the next when this one is done
  }
}

}  // namespace larkwell
