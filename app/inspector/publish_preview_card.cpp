/*
 * Builds the preview of a post on a worker and shows it in a card with a header, a drawn frame and
 * notes. A change of source restarts a short timer; when it fires, the card hands the source to
 * the runner, which posts the result back to the main thread. The card applies a result only if
 * its generation is still the current one. For a visible card the worker also draws the frame as
 * an image, which the view uses while width and appearance match; otherwise the view lays the
 * preview out itself.
 */
#include "app/inspector/publish_preview_card.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/inspector/inspector_style.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "app/ui/url_opener.h"
#include "core/preview/layout.h"
#include "core/preview/preview_fonts.h"
#include "core/preview/preview_frame.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/service/draft_preview.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

constexpr double kFrameRadius = 14;
constexpr int kPlaceholderHeight = 160;

// The cast is unchecked. It holds because the pointer handed in is the view's tree_, which is set
// from PublishPreviewFrame::build and nothing else here.
layout::NodePtr treeOf(const std::shared_ptr<const void>& tree) {
  return std::static_pointer_cast<const layout::Node>(tree);
}

}  // namespace

// ---- PreviewRunner ----

PublishPreview PreviewRunner::load(CoreService& service, const PreviewSource& source) {
  if (const auto* saved = std::get_if<PreviewSource::Saved>(&source.value)) {
    return service.preview(saved->post, saved->target);
  }
  const auto& draft = std::get<PreviewSource::Draft>(source.value);
  DraftPreview params;
  params.id = draft.account.id;
  params.account = draft.account;
  params.network = draft.account.network;
  params.text = draft.text;
  params.comments = PreviewCardText::nonBlankComments(draft.comments);
  params.options = draft.options;
  params.mediaIds = draft.mediaIds;
  return service.preview(params);
}

PreviewRunner::PreviewRunner(Loader loader)
    // Two threads kept and at most four: the builds do not wait on each other,
    // and a thread woken per card costs more than it saves.
    : loader_(std::move(loader)),
      pool_(std::make_unique<WorkerPool>(2, std::chrono::seconds(30), 4)) {}

PreviewRunner::~PreviewRunner() {
  // Waits for the builds under way. The jobs carry their own copies of the loader and the service,
  // so they need nothing from the runner while it is being destroyed.
  pool_.reset();
}

void PreviewRunner::run(std::shared_ptr<CoreService> service, PreviewSource source,
                        QObject* context, FrameRequest frame,
                        std::function<void(PublishPreview, PreparedFrame)> done) {
  // Looked at only in the queued call on the main thread, where the widget is also destroyed, so
  // it cannot vanish between the check and the call to done.
  QPointer<QObject> guard(context);
  pool_->post([loader = loader_, service = std::move(service), source = std::move(source), frame,
               guard, done = std::move(done)]() mutable {
    struct Result {
      PublishPreview preview;
      PreparedFrame frame;
    };
    auto result = std::make_shared<Result>();
    result->preview = loader(*service, source);
    // Without a width nothing is drawn here: the empty frame goes along with the preview and the
    // view lays it out on arrival.
    if (frame.width > 0) result->frame = prepare(result->preview, frame);
    // Posted to the application, not to the context: from a worker, the context may be in the
    // middle of its destruction on the main thread.
    QMetaObject::invokeMethod(
        qApp,
        [guard, done = std::move(done), result] {
          if (guard) done(std::move(result->preview), std::move(result->frame));
        },
        Qt::QueuedConnection);
  });
}

PreparedFrame PreviewRunner::prepare(const PublishPreview& preview, const FrameRequest& frame) {
  if (frame.width <= 0 || !PreviewFonts::ensureLoaded()) return {};
  const PublishPreviewFrame drawing(preview, false, true);
  const auto tree = drawing.build(frame.dark);
  PreparedFrame prepared;
  prepared.width = frame.width;
  prepared.dark = frame.dark;
  prepared.height = int(std::ceil(tree->heightFor(frame.width)));
  prepared.image =
      layout::renderNode(*tree, frame.width, frame.pixelRatio, drawing.backgroundColor(frame.dark));
  // In the window's own format, so showing it copies pixels and converts none.
  prepared.image.convertTo(QImage::Format_ARGB32_Premultiplied);
  // At a ratio of 2, an image 600 pixels across is then drawn 300 wide; without this it would be
  // painted at twice its size.
  prepared.image.setDevicePixelRatio(frame.pixelRatio);
  return prepared;
}

// ---- PreviewFrameView ----

PreviewFrameView::PreviewFrameView(QWidget* parent) : QWidget(parent) {
  telvar::replayDraws(*this, true, true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleRole(this, QAccessible::Graphic);
  setAccessibleName(QStringLiteral("Preview loading"));
  setFixedHeight(kPlaceholderHeight);
}

void PreviewFrameView::setPreview(const PublishPreview& preview, PreparedFrame prepared) {
  preview_ = preview;
  prepared_ = std::move(prepared);
  setAccessibleName(
      QString::fromStdString(PublishPreviewFrame(preview, false, true).accessibilityLabel()));
  // Brought up to date before the prepared image is judged. If the window turned from light to
  // dark while the worker drew, the image no longer fits and rebuild() lays the preview out in the
  // new appearance.
  dark_ = appearanceOf(palette()) == Appearance::dark;
  if (drawsPreparedFrame()) {
    // A tree from an earlier preview must not stay behind. heightForWidth would measure it at any
    // width the image does not fit, and resizeEvent, which rebuilds only when there is no tree,
    // would leave it in place.
    tree_.reset();
    fitHeight();
    update();
    return;
  }
  rebuild();
}

PreviewRunner::FrameRequest PreviewFrameView::frameRequest() const {
  return {width(), appearanceOf(palette()) == Appearance::dark, devicePixelRatioF()};
}

void PreviewFrameView::rebuild() {
  tree_.reset();
  if (!preview_ || !PreviewFonts::ensureLoaded()) return;
  dark_ = appearanceOf(palette()) == Appearance::dark;
  // The image is kept after the appearance changes, so going from light to dark and back to light
  // uses it again without a layout.
  if (drawsPreparedFrame()) {
    fitHeight();
    update();
    return;
  }
  tree_ = PublishPreviewFrame(*preview_, false, true).build(dark_);
  fitHeight();
  update();
}

void PreviewFrameView::fitHeight() {
  const int height = heightForWidth(width() > 0 ? width() : sizeHint().width());
  // resizeEvent calls this method, and fixing the height can cause another resize. Doing nothing
  // when the height already matches ends that round.
  if (height != minimumHeight() || height != maximumHeight()) setFixedHeight(height);
}

void PreviewFrameView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A frame drawn for another width is laid out again here.
  if (preview_ && !tree_ && !drawsPreparedFrame()) {
    rebuild();
    return;
  }
  fitHeight();
}

int PreviewFrameView::heightForWidth(int width) const {
  if (prepared_.fits(width, dark_)) return prepared_.height;
  // With an image for another width and no tree yet, its height serves as an estimate, since a
  // const query cannot lay anything out; resizeEvent corrects it.
  if (!tree_) return prepared_.image.isNull() ? kPlaceholderHeight : prepared_.height;
  return int(std::ceil(treeOf(tree_)->heightFor(width)));
}

QSize PreviewFrameView::sizeHint() const {
  const int width = 320;
  return {width, heightForWidth(width)};
}

void PreviewFrameView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange &&
      (appearanceOf(palette()) == Appearance::dark) != dark_) {
    rebuild();
  }
}

void PreviewFrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, kFrameRadius, kFrameRadius);
  painter.save();
  painter.setClipPath(clip);
  if (drawsPreparedFrame()) {
    painter.fillRect(box, PublishPreviewFrame(*preview_, false, true).backgroundColor(dark_));
    painter.drawImage(QPointF(0, 0), prepared_.image);
  } else if (tree_) {
    painter.fillRect(box, PublishPreviewFrame(*preview_, false, true).backgroundColor(dark_));
    treeOf(tree_)->paint(painter, box);
  } else {
    painter.fillRect(box, DS::Palette::well(palette()));
  }
  painter.restore();
  painter.setPen(QPen(DS::Palette::hairline(palette()), 1));
  painter.setBrush(Qt::NoBrush);
  // Drawn after restore(), so the clip does not cut it. The half-pixel inset keeps the one-pixel
  // line inside the widget, and the radius shrinks with it from 14 to 13.5.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius - 0.5,
                          kFrameRadius - 0.5);
}

// ---- PublishPreviewCard ----

PublishPreviewCard::PublishPreviewCard(AppModel& model, PreviewRunner& runner,
                                       const UrlOpener& opener, PreviewSource source,
                                       const QString& handle, QWidget* parent)
    : QWidget(parent),
      model_(model),
      runner_(runner),
      opener_(opener),
      source_(std::move(source)),
      handle_(handle) {
  setObjectName(QStringLiteral("preview-card"));
  setAccessibleRole(this, QAccessible::Grouping);
  // Read once: the badge and the names are fixed from here on. setSource changes the preview and
  // leaves them alone, so another network needs another card.
  const Network network = source_.network();
  const QString networkName = QString::fromStdString(NetworkCatalog::displayName(network));
  setAccessibleName(networkName + QStringLiteral(" preview"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  header->addWidget(new NetworkBadge(network, 16, this));
  header->addWidget(InspectorStyle::label(
      networkName, InspectorStyle::weighted(dsMeta(), QFont::DemiBold), TextRole::primary, this));
  handleLabel_ =
      InspectorStyle::label(QStringLiteral("@") + handle_, dsMeta(), TextRole::secondary, this);
  header->addWidget(handleLabel_);
  header->addStretch(1);
  header->addSpacing(4);
  localCheck_ = new QToolButton(this);
  localCheck_->setAutoRaise(true);
  localCheck_->setIcon(InspectorStyle::glyphIcon(
      "info.circle", 14, InspectorStyle::color(TextRole::tertiary, palette())));
  localCheck_->setToolTip(PreviewCardText::kLocalCheckHelp);
  localCheck_->setAccessibleName(PreviewCardText::kLocalCheckHelp);
  localCheck_->setVisible(false);
  header->addWidget(localCheck_);
  figure_ = InspectorStyle::label(QString(), dsCaption(), TextRole::secondary, this);
  figure_->setVisible(false);
  header->addWidget(figure_);
  column->addLayout(header);

  frame_ = new PreviewFrameView(this);
  column->addWidget(frame_);

  details_ = new QWidget(this);
  detailsLayout_ = new QVBoxLayout(details_);
  detailsLayout_->setContentsMargins(0, 0, 0, 0);
  detailsLayout_->setSpacing(6);
  details_->setVisible(false);
  column->addWidget(details_);

  delay_.setSingleShot(true);
  delay_.setInterval(kDelay);
  connect(&delay_, &QTimer::timeout, this, &PublishPreviewCard::loadNow);
  schedule();
}

void PublishPreviewCard::setSource(PreviewSource source) {
  // An equal source keeps the generation as it is, so a load already under way still counts and no
  // second one is started.
  if (source == source_) return;
  source_ = std::move(source);
  schedule();
}

void PublishPreviewCard::setHandle(const QString& handle) {
  handle_ = handle;
  PlainText::setText(*handleLabel_, QStringLiteral("@") + handle);
}

void PublishPreviewCard::schedule() {
  // A result started for an earlier source no longer applies.
  ++generation_;
  if (!model_.runtime()) return;
  // Starting a running timer begins the pause again: three edits within one pause lead to a single
  // load, with the last source.
  delay_.start();
}

void PublishPreviewCard::stop() {
  delay_.stop();
  // Stopping the timer does not reach a build already running; the new generation makes the card
  // ignore its result. The preview on show stays.
  ++generation_;
}

void PublishPreviewCard::loadNow() {
  delay_.stop();
  if (!model_.runtime()) return;
  // The callback keeps this number to compare with the current one. If it carries 5 and setSource
  // has since moved the card to 6, its result is dropped, even when it arrives last.
  const uint64_t generation = ++generation_;
  // The fonts are registered here, on the main thread, before a worker draws.
  PreviewRunner::FrameRequest frame;
  // A hidden card may not have its final width yet, so its request stays unfilled and the worker
  // builds the preview without drawing it.
  if (PreviewFonts::ensureLoaded() && frame_->isVisible()) frame = frame_->frameRequest();
  runner_.run(model_.runtime()->service(), source_, this, frame,
              [this, generation](PublishPreview preview, PreparedFrame prepared) {
                if (generation != generation_) {
                  ++ignored_;
                  return;
                }
                applyPreview(std::move(preview), std::move(prepared));
              });
}

void PublishPreviewCard::applyPreview(PublishPreview preview, PreparedFrame prepared) {
  preview_ = std::move(preview);
  const auto figure = PreviewCardText::figure(preview_->check);
  PlainText::setText(*figure_, figure.text);
  // Starts from the plain caption font on each result, so the heavier weight goes away once the
  // text is back within the limit.
  QFont font = dsCaption();
  if (figure.over) font.setWeight(QFont::DemiBold);
  figure_->setFont(font);
  QPalette palette = figure_->palette();
  palette.setColor(
      QPalette::WindowText,
      InspectorStyle::color(figure.over ? TextRole::failed : TextRole::secondary, this->palette()));
  figure_->setPalette(palette);
  figure_->setAccessibleName(figure.accessibleName);
  figure_->setVisible(true);
  localCheck_->setVisible(!preview_->checkedByEngine);
  frame_->setPreview(*preview_, std::move(prepared));
  rebuildDetails();
  // Comes last, so that whoever listens finds the figure, the frame and the notes already up to
  // date.
  Q_EMIT previewShown();
}

void PublishPreviewCard::rebuildDetails() {
  // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
  // deleted. It returns null once the layout is empty.
  while (auto* item = detailsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  using Kind = PreviewCardText::Note::Kind;
  const auto notes = PreviewCardText::notes(*preview_);
  for (const auto& note : notes) {
    switch (note.kind) {
      case Kind::problem: {
        auto* box = new QWidget(details_);
        setAccessibleRole(box, QAccessible::StaticText);
        // The box speaks for both labels, so a screen reader gets the problem and its hint as one
        // sentence.
        box->setAccessibleName(note.hint ? note.text + QLatin1Char(' ') + *note.hint : note.text);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new GlyphIcon("exclamationmark.triangle.fill", 14,
                                     ComponentColor(DS::Palette::approval), box),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        texts->addWidget(InspectorStyle::label(note.text,
                                               InspectorStyle::weighted(dsCaption(), QFont::Medium),
                                               TextRole::primary, box, true));
        if (note.hint) {
          texts->addWidget(
              InspectorStyle::label(*note.hint, dsCaption(), TextRole::secondary, box, true));
        }
        row->addLayout(texts, 1);
        detailsLayout_->addWidget(box);
        break;
      }
      case Kind::noCaption:
        detailsLayout_->addWidget(InspectorStyle::note("text.badge.xmark", note.text, dsCaption(),
                                                       TextRole::secondary, details_));
        break;
      case Kind::fitChange:
        detailsLayout_->addWidget(
            InspectorStyle::note("crop", note.text, dsCaption(), TextRole::secondary, details_));
        break;
      case Kind::liveLink: {
        auto* link = new QPushButton(PlainText::title(note.text), details_);
        link->setObjectName(QStringLiteral("preview-live-link"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(dsCaption());
        link->setIcon(InspectorStyle::glyphIcon("arrow.up.right.square", 14,
                                                palette().color(QPalette::Link)));
        // Copied into the click handler, because the notes are local and gone by the time the link
        // is pressed.
        const QString address = note.url->toString();
        connect(link, &QPushButton::clicked, this, [this, address] { opener_.open(address); });
        detailsLayout_->addWidget(link, 0, Qt::AlignLeft);
        break;
      }
    }
  }
  details_->setVisible(!notes.empty());
}

}  // namespace larkwell
