#pragma once
// TargetSettingsEditor: one account's options inside the composer: a header
// line (the network, a summary of what is set, and for TikTok a reminder when
// the audience is still to be chosen) over the fields: the replies or first
// comments, then the option controls the network honours for the post's
// media and type, and the network's own group (TikTok's audience,
// interactions and disclosure among them).
//
// The editor keeps no copy of the account's data: every control reads the
// holder's bindings when drawn and writes the whole value back through them
// (target_editing.h says what each writes). The holder calls refresh() after
// it changed the bindings; the editor rebuilds its controls only when what
// they are changes and otherwise shows the new values. A rebuild keeps every
// text control that is still wanted (a link typed into can hide another
// field): it moves into the new fields with its text, cursor and focus, so
// no field being typed in is ever replaced. Built and used on the main
// thread.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_state.h"
#include "app/composer/options/target_editing.h"
#include "app/model/app_model.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace larkwell {

class Tag;

// A value the holder keeps, read and written whole.
template <class T>
struct Binding {
  std::function<T()> get;
  std::function<void(T)> set;
};

class TargetSettingsEditor final : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    Account account;
    Binding<TargetOptions> options;
    Binding<std::vector<std::string>> comments;
    std::vector<std::string> mediaIds;
    // Present only while the holder reviews TikTok posting for the account.
    std::optional<Binding<TikTokSheet>> tiktok;
    // Reads TikTok's creator information again; none: no "Try Again".
    std::function<void()> onRetryTikTok;
  };

  TargetSettingsEditor(AppModel& model, Inputs inputs, QWidget* parent = nullptr);
  ~TargetSettingsEditor() override;

  const Account& account() const { return inputs_.account; }
  // New inputs from the holder (the account as the model now has it, the
  // post's media, the review binding); redraws.
  void setInputs(Inputs inputs);
  // Draws the bindings' current values.
  void refresh();

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  bool isCollapsible() const { return !layout_.alwaysOpen; }
  QString summaryText() const;
  bool showsAudienceTag() const;
  // What the fields show, as last drawn.
  const TargetEditing::Layout& fieldsLayout() const { return layout_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Snapshot {
    TargetOptions options;
    std::vector<std::string> comments;
    std::optional<TikTokSheet> sheet;
    std::vector<MediaItem> media;
    TargetEditing::MediaCounts counts;
  };
  Snapshot snapshot() const;
  std::string structureOf(const Snapshot& now) const;
  void rebuild(const Snapshot& now);
  // `source`: the field whose own edit this is; it keeps what was typed.
  void writeOptions(TargetOptions options, const QWidget* source = nullptr);
  void writeComments(std::vector<std::string> comments, const QWidget* source = nullptr);
  void writeSheet(TikTokSheet sheet);

  // The fields' parts; each adds to `into` and registers how it shows values.
  void addReplies(QVBoxLayout* into, const Snapshot& now);
  void addOptionBlock(QVBoxLayout* into, const Snapshot& now);
  void addSharedFields(QVBoxLayout* into, const Snapshot& now);
  void addPoll(QVBoxLayout* into, const Snapshot& now);
  void addXFields(QVBoxLayout* into, const Snapshot& now);
  void addInstagramFields(QVBoxLayout* into, const Snapshot& now);
  void addThreadsFields(QVBoxLayout* into, const Snapshot& now);
  void addFacebookFields(QVBoxLayout* into, const Snapshot& now);
  void addTikTokFields(QVBoxLayout* into, const Snapshot& now);

  // A text control of the last build still to be placed: `key` names what it
  // edits. Taking it registers its updater again; none: make a new one.
  QWidget* takeText(const QString& key);
  // Registers a new text control and how it shows values.
  void keepText(const QString& key, QWidget* control, std::function<void(const Snapshot&)> update);

  // Control builders over the options binding.
  using TextRead = std::function<std::string(const TargetOptions&)>;
  using TextWrite = std::function<TargetOptions(TargetOptions, const std::string&)>;
  QWidget* textField(const QString& label, TextRead read, TextWrite write);
  QWidget* textField(const QString& label, std::optional<std::string> TargetOptions::*field);
  QWidget* toggle(const QString& label, std::function<bool(const TargetOptions&)> read,
                  std::function<TargetOptions(TargetOptions, bool)> write,
                  const QString& objectName = {});
  QWidget* flag(const QString& label, std::optional<bool> TargetOptions::*field, bool fallback);
  struct Choice {
    QString label;
    int value = 0;
    bool enabled = true;
  };
  QWidget* picker(const QString& label, std::vector<Choice> choices,
                  std::function<int(const TargetOptions&)> read,
                  std::function<TargetOptions(TargetOptions, int)> write,
                  const QString& objectName = {});
  QWidget* segmented(const QString& label, std::vector<Choice> choices,
                     std::function<int(const TargetOptions&)> read,
                     std::function<TargetOptions(TargetOptions, int)> write);

  AppModel& model_;
  Inputs inputs_;
  bool expanded_ = false;
  // The disclosure toggle's own state while there is no review state.
  bool disclose_ = false;
  TargetEditing::Layout layout_;
  std::string structure_;
  std::vector<std::function<void(const Snapshot&)>> updaters_;
  const QWidget* writing_ = nullptr;
  struct TextControl {
    QWidget* control = nullptr;
    std::function<void(const Snapshot&)> update;
  };
  // The text controls of the fields shown, and during a rebuild those of the
  // last build not yet taken, by what they edit.
  std::map<QString, TextControl> texts_;
  std::map<QString, TextControl> spareTexts_;
  // A rebuild is moving controls: their focus changes are no edit's end.
  bool moving_ = false;

  QWidget* header_ = nullptr;
  QToolButton* chevron_ = nullptr;
  QLabel* summary_ = nullptr;
  Tag* tag_ = nullptr;
  QVBoxLayout* fieldsHost_ = nullptr;
  QWidget* fields_ = nullptr;
};

}  // namespace larkwell
