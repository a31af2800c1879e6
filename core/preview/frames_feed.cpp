// The feed frames: X post and article, Instagram feed and carousel, Facebook
// post and Threads post. Each draws in the surrounding scheme with the palette's
// colours; every count is absent or "0" and every time reads "now".

#include <fmt/format.h>

#include <algorithm>

#include "core/preview/preview_frame.h"
#include "core/preview/preview_image_qt.h"

namespace larkwell {

using namespace layout;

namespace {

using frame_helpers::isSet;
using frame_helpers::style;

// Segments in order, coloured by kind, never folded.
std::vector<PreviewText::CaptionRun> unfolded(const std::vector<TextSegment>& segments) {
  return PreviewText::foldCaption(segments, std::nullopt, "");
}

// Leaves a dimension passed as nullopt to the layout: the reply connectors fix a width of 2 and
// leave the height open, while the Facebook rule fixes a height of 0.5 and leaves the width open.
NodePtr thinLine(QColor color, std::optional<double> width, std::optional<double> height,
                 Shape shape = Shape::rect()) {
  return frame(fill(shape, Paint::solid(color)), width, height);
}

}  // namespace

// ---- X ------------------------------------------------------------------------

Nodes PublishPreviewFrame::xPost(const PreviewPalette& palette) const {
  const auto& p = preview_;
  const auto& comments = p.check.comments;
  Nodes items;
  // The fold index, media and poll belong to the post alone; the replies below get none of them.
  // The last argument asks for a connector down to the first reply, so a post without comments
  // ends cleanly.
  items.push_back(xItem(palette, p.check.segments, p.check.foldIndex, p.media,
                        p.options ? p.options->poll : std::nullopt, true, !comments.empty()));
  // Each reply but the last is told that another follows. With three comments, i = 0 and i = 1
  // pass true, and i = 2 gives 3 < 3, which is false, so the connector stops there.
  for (std::size_t i = 0; i < comments.size(); ++i) {
    items.push_back(xItem(palette, comments[i].segments, std::nullopt, {}, std::nullopt, false,
                          i + 1 < comments.size()));
  }
  return items;
}

// Builds one row of the thread: the avatar column on the left and the stacked content on the
// right. The options are read from preview_, not passed in, so isFirst has to guard each label
// taken from them, or every reply would repeat it. The poll comes as a parameter and needs no such
// guard.
NodePtr PublishPreviewFrame::xItem(const PreviewPalette& palette,
                                   const std::vector<TextSegment>& segments,
                                   std::optional<int64_t> fold,
                                   const std::vector<PreviewMedia>& media,
                                   const std::optional<Poll>& poll, bool isFirst,
                                   bool hasNext) const {
  const auto& p = preview_;
  const auto& options = p.options;
  const QColor accent = palette.accent(p.network);
  // A null child stands for an absent one, here and in the other stacks of these frames. The
  // column is fixed at 40, the avatar's own size, and aligned to the top, so the avatar stays
  // level with the name however tall the content grows.
  NodePtr avatarColumn =
      frame(vstack(HAlign::center, 4,
                   {PreviewParts::avatar(p.displayName, 40, std::nullopt),
                    hasNext ? thinLine(palette.divider(), 2, std::nullopt) : nullptr}),
            40, std::nullopt, Alignment{HAlign::center, VAlign::top});

  Nodes content;
  if (isFirst && options && options->communityId) {
    content.push_back(label("person.2.fill", QStringLiteral("Posted in a Community"),
                            palette.secondaryText(), style(TextStyle::caption, QFont::DemiBold)));
  }
  content.push_back(
      hstack(VAlign::center, 4,
             {text(qs(p.displayName), palette.text(), style(TextStyle::body, QFont::Bold), {1}),
              text(qs(fmt::format("@{} \u00b7 now", p.handle)), palette.secondaryText(),
                   style(TextStyle::body), {1}),
              spacer(0), glyph("ellipsis", style(TextStyle::body).size, palette.secondaryText())}));
  // A post with media and no words gets no text node at all, so no blank row is left between the
  // name and the media.
  if (!segments.empty()) {
    content.push_back(text(
        captionRuns(PreviewText::foldCaption(segments, fold, "Show more"), palette.text(), accent),
        style(TextStyle::body)));
  }
  if (poll) content.push_back(PreviewParts::poll(*poll, palette, accent));
  if (!media.empty()) {
    content.push_back(PreviewParts::mediaGrid(media, 0.75, 1.91, 14, palette.border()));
  }
  // The outer test keeps an empty row out of the stack when neither flag is set; the inner tests
  // then choose which of the two labels appear.
  if (isFirst && options && (isSet(options->madeWithAi) || isSet(options->paidPartnership))) {
    const FontSpec font = style(TextStyle::caption);
    content.push_back(hstack(
        VAlign::center, 10,
        {isSet(options->madeWithAi)
             ? label("sparkles", QStringLiteral("Made with AI"), palette.secondaryText(), font)
             : nullptr,
         isSet(options->paidPartnership)
             ? label("tag", QStringLiteral("Paid partnership"), palette.secondaryText(), font)
             : nullptr}));
  }
  // The space below the actions is 10 when a reply follows and 4 otherwise. It makes up the gap
  // between rows, because a reply has no top inset of its own.
  content.push_back(
      padding(PreviewParts::actions({"bubble.left", "arrow.2.squarepath", "heart", "chart.bar"},
                                    palette.secondaryText(), "bookmark", 0, 15),
              {2, 0, hasNext ? 10.0 : 4.0, 0}));
  return padding(
      hstack(VAlign::top, 10, {avatarColumn, vstack(HAlign::leading, 6, std::move(content))}),
      {isFirst ? 8.0 : 0.0, 14, 0, 14});
}

// Returns three nodes: author line, article card and action row. The card is built from the cover,
// title and caption segments; the post's media list and its comments are not drawn here.
Nodes PublishPreviewFrame::xArticle(const PreviewPalette& palette) const {
  const auto& p = preview_;
  const QColor accent = palette.accent(p.network);
  NodePtr author = hstack(
      VAlign::center, 10,
      {PreviewParts::avatar(p.displayName, 40, std::nullopt),
       vstack(HAlign::leading, 0,
              {text(qs(p.displayName), palette.text(), style(TextStyle::body, QFont::Bold), {1}),
               text(qs(fmt::format("@{} \u00b7 now", p.handle)), palette.secondaryText(),
                    style(TextStyle::callout), {1})})});

  NodePtr cover;
  // A supplied cover is drawn as a picture. Otherwise a diagonal gradient with a document glyph
  // takes its place, so the card has the same 2.5 box in both cases.
  if (p.cover) {
    cover = picture(previewQImage(*p.cover), true);
  } else {
    const auto [start, end] = placeholderColors(1);
    QColor glyphColor = Qt::white;
    glyphColor.setAlphaF(0.85f);
    cover = zstack(kCenter, {fill(Shape::rect(), Paint::diagonal(start, end)),
                             glyph("doc.richtext", 28, glyphColor)});
  }
  // The order of the tests matters, as each one permits the next dereference: first the options,
  // then the title, then its content. A title that is present but empty also gives "Untitled
  // Article".
  const std::string title = p.options && p.options->title && !p.options->title->empty()
                                ? *p.options->title
                                : "Untitled Article";
  NodePtr words = stretch(
      padding(vstack(HAlign::leading, 6,
                     {text(qs(title), palette.text(), style(TextStyle::title3, QFont::Bold)),
                      text(captionRuns(unfolded(p.check.segments), palette.text(), accent),
                           style(TextStyle::callout), {3}),
                      label("doc.text", QStringLiteral("Article"), palette.secondaryText(),
                            style(TextStyle::caption, QFont::DemiBold))}),
              Insets::all(12)),
      kLeading);
  // The same shape cuts the card and draws its border, so the two corners match; change the radius
  // here and both follow. The border is laid over the card after the clip, so the clip does not
  // cut into the stroke.
  const Shape card = Shape::rounded(14);
  return {
      author,
      overlay(clip(vstack(HAlign::leading, 0, {aspectBox(clip(cover, Shape::rect()), 2.5), words}),
                   card),
              stroke(card, palette.border(), 0.5)),
      PreviewParts::actions({"bubble.left", "arrow.2.squarepath", "heart", "chart.bar"},
                            palette.secondaryText(), "bookmark", 0, 15)};
}

// ---- Instagram ---------------------------------------------------------------

Nodes PublishPreviewFrame::instagramFeed(const PreviewPalette& palette, double aspect) const {
  const auto& p = preview_;
  const auto& options = p.options;
  const QColor accent = palette.accent(p.network);
  const int count = static_cast<int>(p.media.size());
  // Keeps the page within the media list. With 3 items and a current index of 5 the page is 2;
  // with no media the inner max turns -1 into 0, so the upper limit never falls below zero.
  const int page = std::min(current(), std::max(0, count - 1));
  // Makes the bold handle that opens both the caption and the first comment. It is a run with its
  // own font, so it can sit in the same paragraph as the regular text that follows.
  const auto bold = [&](const std::string& s) {
    return TextRun{qs(s), palette.text(), style(TextStyle::subheadline, QFont::DemiBold)};
  };

  // The location line shows a fixed word, because the options are tested here just for an id and
  // no place name is read. Without an id the name stands alone in its stack.
  NodePtr header = padding(
      hstack(
          VAlign::center, 9,
          {PreviewParts::avatar(p.displayName, 32, palette.divider()),
           vstack(HAlign::leading, 0,
                  {text(qs(PreviewText::instagramHeaderName(p.handle, options)), palette.text(),
                        style(TextStyle::subheadline, QFont::DemiBold), {1}),
                   options && options->locationId
                       ? text(QStringLiteral("Location"), palette.text(), style(TextStyle::caption))
                       : nullptr}),
           spacer(0), glyph("ellipsis", style(TextStyle::body).size, palette.text())}),
      Insets::symmetric(12, 9));

  // The caller's aspect is held between 0.8 and 1.91: a tall 0.5 becomes 0.8 and a wide 2.4
  // becomes 1.91. The carousel is the first layer, and the page badge is added over it.
  Nodes mediaLayers{
      PreviewParts::carousel(p.media, std::clamp(aspect, 0.8, 1.91), isStatic_, page, true)};
  // A single item gets no badge. The page counts from zero, so one is added for display: page 1 of
  // 3 items reads "2/3".
  if (count >= 2) {
    QColor capsule = Qt::black;
    capsule.setAlphaF(0.6f);
    mediaLayers.push_back(
        padding(background(padding(text(QStringLiteral("%1/%2").arg(page + 1).arg(count), Qt::white,
                                        style(TextStyle::caption, QFont::DemiBold), {1}),
                                   Insets::symmetric(8, 3)),
                           fill(Shape::capsule(), Paint::solid(capsule))),
                {10, 0, 0, 10}));
  }

  Nodes actionLayers{PreviewParts::actions({"heart", "bubble.right", "paperplane"}, palette.text(),
                                           "bookmark", 16, 20)};
  // The dots share a centred stack with the action row instead of forming a row of their own, so
  // they add no row to the post. They use the same page as the carousel and the badge, which keeps
  // the three in step.
  if (count >= 2) {
    actionLayers.push_back(
        PreviewParts::dots(count, page, QColor::fromRgbF(0, 0.58, 0.96), palette.divider()));
  }

  Nodes words;
  if (p.check.captionShown && hasText()) {
    // The handle is put in front after folding. The fold index refers to the caption's segments
    // alone, so the handle must not be part of what is folded.
    std::vector<TextRun> runs{bold(p.handle + " ")};
    for (auto& run :
         captionRuns(PreviewText::foldCaption(p.check.segments, p.check.foldIndex, "more"),
                     palette.text(), accent)) {
      runs.push_back(std::move(run));
    }
    words.push_back(text(std::move(runs), style(TextStyle::subheadline)));
  }
  if (options && isSet(options->madeWithAi)) {
    words.push_back(
        text(QStringLiteral("AI info"), palette.secondaryText(), style(TextStyle::caption)));
  }
  // Draws one comment at most, the first, folded at 90. With two or more, a line above it gives
  // the total, which includes the comment shown: 3 comments read "View all 3 comments".
  if (p.check.commentStyle == CommentStyle::firstComment && !p.check.comments.empty()) {
    const auto& comments = p.check.comments;
    Nodes block;
    if (comments.size() >= 2) {
      block.push_back(text(qs(fmt::format("View all {} comments", comments.size())),
                           palette.secondaryText(), style(TextStyle::subheadline)));
    }
    std::vector<TextRun> runs{bold(p.handle + " ")};
    for (auto& run : captionRuns(PreviewText::foldCaption(comments.front().segments, 90, "more"),
                                 palette.text(), accent)) {
      runs.push_back(std::move(run));
    }
    block.push_back(text(std::move(runs), style(TextStyle::subheadline)));
    words.push_back(vstack(HAlign::leading, 3, std::move(block)));
  }
  // Added whatever the options and text are, so the block under the actions is never empty.
  words.push_back(
      text(QStringLiteral("Just now"), palette.secondaryText(), style(TextStyle::caption2)));

  return {header, zstack(kTopTrailing, std::move(mediaLayers)),
          padding(zstack(kCenter, std::move(actionLayers)), Insets::symmetric(12, 10)),
          padding(vstack(HAlign::leading, 5, std::move(words)), {0, 12, 12, 12})};
}

// ---- Facebook ----------------------------------------------------------------

Nodes PublishPreviewFrame::facebookPost(const PreviewPalette& palette) const {
  const auto& p = preview_;
  const auto& options = p.options;
  const QColor accent = palette.accent(p.network);
  // Gives a row its 12 side margins. The coloured text block and the media grid are added without
  // it, so they run to the edges of the post.
  const auto inset = [](NodePtr node) { return padding(std::move(node), {0, 12, 0, 12}); };
  const bool hasLink = options && options->link;
  Nodes items;

  const FontSpec caption = style(TextStyle::caption);
  items.push_back(inset(hstack(
      VAlign::center, 9,
      {PreviewParts::avatar(p.displayName, 40, std::nullopt),
       vstack(
           HAlign::leading, 1,
           {text(qs(p.displayName), palette.text(), style(TextStyle::body, QFont::DemiBold), {1}),
            hstack(VAlign::center, 3,
                   {text(QStringLiteral("Just now \u00b7"), palette.secondaryText(), caption, {1}),
                    glyph("globe.americas.fill", caption.size, palette.secondaryText())})}),
       spacer(0), glyph("ellipsis", style(TextStyle::body).size, palette.secondaryText())})));

  // The coloured block needs a chosen background and neither media nor a link. It takes the place
  // of the caption, link card and media, and draws the plain text in white, without the run
  // colours that the ordinary caption has.
  if (options && options->textBackground && p.media.empty() && !hasLink) {
    items.push_back(aspectBox(
        zstack(kCenter, {fill(Shape::rect(), Paint::diagonal(QColor::fromRgbF(0.95, 0.45, 0.30),
                                                             QColor::fromRgbF(0.85, 0.20, 0.45))),
                         padding(text(qs(p.text), Qt::white, style(TextStyle::title2, QFont::Bold),
                                      {0, HAlign::center}),
                                 Insets::all(24))}),
        1.4));
  } else {
    if (hasText()) {
      items.push_back(inset(text(mainCaption(palette.dark), style(TextStyle::body))));
    }
    // Media takes precedence over the link: once there is any, the card is left out.
    if (hasLink && p.media.empty()) {
      items.push_back(inset(PreviewParts::linkCard(*options->link, palette)));
    }
    if (!p.media.empty()) {
      // The title is shown when at least one item is a video, so a post made up of photos leaves
      // it out even if it is set. It goes between the caption and the media.
      const bool hasVideo = std::any_of(p.media.begin(), p.media.end(),
                                        [](const auto& m) { return m.kind == MediaKind::video; });
      if (options && options->title && hasVideo) {
        items.push_back(inset(
            text(qs(*options->title), palette.text(), style(TextStyle::body, QFont::DemiBold))));
      }
      items.push_back(PreviewParts::mediaGrid(p.media, 0.8, 1.91, 0, Qt::transparent));
    }
  }
  if (options && isSet(options->madeWithAi)) {
    items.push_back(inset(label("sparkles", QStringLiteral("AI info"), palette.secondaryText(),
                                style(TextStyle::caption))));
  }
  items.push_back(inset(thinLine(palette.divider(), std::nullopt, 0.5)));

  Nodes actions;
  const std::pair<const char*, const char*> kActions[] = {
      {"hand.thumbsup", "Like"}, {"bubble.left", "Comment"}, {"arrowshape.turn.up.right", "Share"}};
  for (const auto& [symbol, title] : kActions) {
    // Each label is stretched and centred in its share, which spreads the three over the row
    // instead of bunching them at its start.
    actions.push_back(stretch(label(symbol, QString::fromLatin1(title), palette.secondaryText(),
                                    style(TextStyle::callout, QFont::DemiBold)),
                              kCenter));
  }
  items.push_back(hstack(VAlign::center, 8, std::move(actions)));

  // Later comments are not drawn, and the first appears in full, unlike the folded one in the
  // Instagram frame.
  if (p.check.commentStyle == CommentStyle::firstComment && !p.check.comments.empty()) {
    NodePtr bubble =
        background(padding(vstack(HAlign::leading, 2,
                                  {text(qs(p.displayName), palette.text(),
                                        style(TextStyle::footnote, QFont::DemiBold), {1}),
                                   text(captionRuns(unfolded(p.check.comments.front().segments),
                                                    palette.text(), accent),
                                        style(TextStyle::subheadline))}),
                           {7, 11, 7, 11}),
                   fill(Shape::rounded(16), Paint::solid(palette.placeholderFill())));
    // The trailing spacer takes up the width left over, so the bubble need not fill the row when
    // the comment is short.
    items.push_back(
        inset(hstack(VAlign::top, 8,
                     {PreviewParts::avatar(p.displayName, 30, std::nullopt), bubble, spacer(0)})));
  }
  return items;
}

// ---- Threads -----------------------------------------------------------------

Nodes PublishPreviewFrame::threadsPost(const PreviewPalette& palette) const {
  const auto& p = preview_;
  const auto& comments = p.check.comments;
  Nodes items;
  items.push_back(padding(threadsItem(palette, p.check.segments, p.media, true, !comments.empty()),
                          {0, 14, 0, 14}));
  for (std::size_t i = 0; i < comments.size(); ++i) {
    // The side margins are added here, not inside threadsItem, and a reply gets 4 above it where
    // the post gets none. As in the X thread, the last reply is told that nothing follows.
    items.push_back(
        padding(threadsItem(palette, comments[i].segments, {}, false, i + 1 < comments.size()),
                {4, 14, 0, 14}));
  }
  return items;
}

// Works like xItem, but takes neither fold index nor poll: text is shown whole, and the poll is
// read from the options, so isFirst must keep it, the topic, the link and the AI label out of the
// replies.
NodePtr PublishPreviewFrame::threadsItem(const PreviewPalette& palette,
                                         const std::vector<TextSegment>& segments,
                                         const std::vector<PreviewMedia>& media, bool isFirst,
                                         bool hasNext) const {
  const auto& p = preview_;
  const auto& options = p.options;
  const QColor primary = palette.text();
  const QColor secondary = palette.secondaryText();
  const FontSpec sub = style(TextStyle::subheadline);
  // Also covers the dereference of the tag below. The chevron and the tag both depend on it, so
  // they appear or vanish together.
  const bool hasTopic = isFirst && options && options->topicTag && !options->topicTag->empty();

  NodePtr left = frame(
      vstack(HAlign::center, 6,
             {PreviewParts::avatar(p.displayName, 36, std::nullopt),
              hasNext ? thinLine(palette.divider(), 2, std::nullopt, Shape::capsule()) : nullptr}),
      36, std::nullopt, Alignment{HAlign::center, VAlign::top});

  Nodes right;
  right.push_back(hstack(
      VAlign::center, 5,
      {text(qs(p.handle), primary, style(TextStyle::subheadline, QFont::DemiBold), {1}),
       hasTopic ? glyph("chevron.right", style(TextStyle::caption2).size, secondary) : nullptr,
       hasTopic ? text(qs(*options->topicTag), secondary, sub, {1}) : nullptr,
       text(QStringLiteral("now"), secondary, sub, {1}), spacer(0),
       glyph("ellipsis", style(TextStyle::body).size, primary)}));
  if (!segments.empty()) {
    right.push_back(text(captionRuns(unfolded(segments), primary, palette.accent(p.network)), sub));
  }
  if (isFirst && options && options->poll) {
    right.push_back(PreviewParts::poll(*options->poll, palette, primary));
  }
  // The link card gives way to media, as in the Facebook post.
  if (isFirst && options && options->link && media.empty()) {
    right.push_back(PreviewParts::linkCard(*options->link, palette));
  }
  // One item keeps its own shape within 0.56 to 1.91, so a 0.4 portrait is boxed at 0.56. The blur
  // is applied outside the rounded clip, and a radius of 0 stands for no spoiler, so the node tree
  // is the same either way.
  if (media.size() == 1) {
    const double aspect = std::clamp(media.front().aspect, 0.56, 1.91);
    const bool spoiler = options && isSet(options->spoiler);
    right.push_back(aspectBox(
        blur(clip(PreviewParts::mediaTile(&media.front(), 0, true, true), Shape::rounded(8)),
             spoiler ? 18 : 0),
        aspect, 360, HAlign::leading));
  } else if (media.size() >= 2) {
    Nodes tiles;
    for (std::size_t i = 0; i < media.size(); ++i) {
      // Tiles share a height of 220 and take their width from the aspect, held to 0.56 to 1.5: a
      // square is 220 wide, a 1.78 landscape stops at 330 and a very tall one at about 123.
      const double w = 220 * std::clamp(media[i].aspect, 0.56, 1.5);
      tiles.push_back(
          frame(clip(PreviewParts::mediaTile(&media[i], static_cast<int>(i), true, true),
                     Shape::rounded(8)),
                w, 220));
    }
    // The strip keeps its natural width; what passes the trailing edge is cut.
    right.push_back(clip(
        frame(stretch(hstack(VAlign::center, 6, std::move(tiles)), kLeading), std::nullopt, 220),
        Shape::rect()));
  }
  if (isFirst && options && isSet(options->madeWithAi)) {
    right.push_back(
        label("sparkles", QStringLiteral("AI info"), secondary, style(TextStyle::caption)));
  }
  // The space below is 14 when a reply follows and 4 otherwise, which adds to the reply's own 4
  // above to separate the rows.
  right.push_back(
      padding(PreviewParts::actions({"heart", "bubble.right", "arrow.2.squarepath", "paperplane"},
                                    primary, nullptr, 20, 16),
              {0, 0, hasNext ? 14.0 : 4.0, 0}));
  return hstack(VAlign::top, 10, {left, vstack(HAlign::leading, 6, std::move(right))});
}

}  // namespace larkwell
