/*
 * Measures, cuts and judges a post's text for one network, and gathers the answers in
 * localCheck(). Text arrives as UTF-8 and becomes an ICU UTF-16 string for counting and matching,
 * so segments are converted back while fold positions stay UTF-16 offsets. Compiled patterns and
 * the character iterator prototype are function-local statics shared by all callers; matchers and
 * iterators hold a position, so each call makes its own. The table functions depend on the network
 * or the frame alone. localCheck() finds the preview frame early, because the fold, the caption
 * flag and the safe zone follow from it.
 */
#include "core/rules/publish_rules.h"

#include "core/foundation/no_destructor.h"
#include "core/rules/network_catalog.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace larkwell::PublishRules {

namespace {

// ICU puts U+FFFD in place of malformed UTF-8, so broken input is counted as replacement
// characters rather than rejected. ICU lengths are int32_t, hence the narrowing of the view's
// size.
icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The fixed patterns are part of the program; one that does not compile is a
// programming error, so the process stops rather than count wrongly.
std::unique_ptr<icu::RegexPattern> compilePattern(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::fprintf(stderr, "fatal: regular expression does not compile (%s): %s\n",
                 u_errorName(status), pattern);
    std::abort();
  }
  return compiled;
}

// X's link pattern: a web address, a "www." address or a bare domain name with
// one of the endings X recognises.
const icu::RegexPattern& xUrlPattern() {
  // Initialisation of a function-local static runs once even when several threads arrive together.
  // The first dereference below gives the unique_ptr, the second the pattern itself.
  static const NoDestructor<std::unique_ptr<icu::RegexPattern>> pattern(compilePattern(
      R"(\b(?:https?://[^\s<>"]+|www\.[^\s<>"]+|[a-z0-9][a-z0-9-]*(?:\.[a-z0-9-]+)*\.(?:com|net|org|io|app|dev|co|ai|online|me|gg|xyz|info|so|tv|ly|us|uk|de|vn|jp)(?:/[^\s<>"]*)?))",
      UREGEX_CASE_INSENSITIVE));
  return **pattern;
}

// Links, hashtags, mentions and cashtags, one group each.
const icu::RegexPattern& entityPattern() {
  // The group order matters: textSegments() reads group 1 as link, 2 as hashtag, 3 as mention, and
  // takes whatever is left as a cashtag. The last character class makes a link give back closing
  // punctuation, and the lookbehind does the same for a mention's final dot. The word boundary
  // rejects tickers that are too long: "$ACMECORP" has no boundary after six letters or fewer, so
  // it does not match at all.
  static const NoDestructor<std::unique_ptr<icu::RegexPattern>> pattern(compilePattern(
      R"((https?://[^\s<>"]+[^\s<>".,;:!?)\]}'])|(#[\p{L}\p{N}_]+)|(@[A-Za-z0-9_.]{1,30}(?<!\.))|(\$[A-Za-z]{1,6}\b))",
      0));
  return **pattern;
}

// Matches one letter, digit or underscore of any script; textSegments() uses it to see whether an
// entity is glued to the word before it.
const icu::RegexPattern& wordCharPattern() {
  static const NoDestructor<std::unique_ptr<icu::RegexPattern>> pattern(
      compilePattern(R"([\p{L}\p{N}_])", 0));
  return **pattern;
}

// The matcher keeps a reference to the input and does not copy it, so the string must outlive the
// matcher, and a changed string needs a reset() before the next match. The pattern is immutable,
// which lets threads share it while each has its own matcher.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern,
                                              const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_FAILURE(status) || !matcher) {
    std::fprintf(stderr, "fatal: regular expression matcher: %s\n", u_errorName(status));
    std::abort();
  }
  return matcher;
}

// A grapheme-cluster iterator, cloned from one shared prototype per use.
std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
  // The root locale keeps the boundaries independent of the machine's default locale. The
  // prototype is only cloned and never given a text, so no caller's position or string leaks into
  // another call.
  static const NoDestructor<std::unique_ptr<icu::BreakIterator>> prototype([] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
      std::fprintf(stderr, "fatal: character break iterator: %s\n", u_errorName(status));
      std::abort();
    }
    return it;
  }());
  std::unique_ptr<icu::BreakIterator> it((*prototype)->clone());
  // The iterator refers to this string from here on, so the caller must keep it alive and
  // unchanged while iterating.
  it->setText(text);
  return it;
}

// Scalars X counts as one: everything below U+1100 and the general
// punctuation ranges it treats as Latin.
bool xLightScalar(UChar32 c) {
  return (c >= 0 && c <= 0x10FF) || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
         (c >= 0x2032 && c <= 0x2037);
}

// The weight of one user-perceived character [start, end) of the text.
int64_t xCharacterWeight(const icu::UnicodeString& text, int32_t start, int32_t end) {
  // An emoji scalar settles the weight of the whole cluster: a thumbs up with a skin tone is two
  // scalars but returns 2 at the first. Without an emoji the scalars add up, so a CJK ideograph
  // gives 2 and a Latin letter 1.
  int64_t sum = 0;
  for (int32_t i = start; i < end;) {
    const UChar32 c = text.char32At(i);
    // Scalars above U+FFFF take two UTF-16 units; a fixed step of one would read the second half
    // of a surrogate pair as a character.
    i += U16_LENGTH(c);
    // Digits, "#" and "*" carry the Emoji property but lie below U+00A9.
    if (c >= 0xA9 && u_hasBinaryProperty(c, UCHAR_EMOJI)) return 2;
    sum += xLightScalar(c) ? 1 : 2;
  }
  return sum;
}

}  // namespace

int64_t xWeightedLength(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString normalised = utf16(text);
  // Composition comes before any counting: "e" plus a combining accent would weigh 2, but its
  // composed form weighs 1. If the normaliser is unavailable or fails, the text is counted as it
  // came.
  if (U_SUCCESS(status) && nfc != nullptr) {
    icu::UnicodeString composed = nfc->normalize(normalised, status);
    if (U_SUCCESS(status)) normalised = composed;
  }

  int64_t length = 0;
  icu::UnicodeString rest;
  {
    auto matcher = matcherFor(xUrlPattern(), normalised);
    int32_t copied = 0;
    UErrorCode findStatus = U_ZERO_ERROR;
    while (matcher->find()) {
      const int32_t start = matcher->start(findStatus);
      const int32_t end = matcher->end(findStatus);
      // Stopping here loses no text: everything from the end of the last counted link is still
      // appended after the loop and weighed normally.
      if (U_FAILURE(findStatus)) break;
      rest.append(normalised, copied, start - copied);
      copied = end;
      length += 23;
    }
    rest.append(normalised, copied, normalised.length() - copied);
  }

  auto it = characterIterator(rest);
  // An empty remainder makes the first next() return DONE, so empty text, or text that is one
  // link, adds nothing here.
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    length += xCharacterWeight(rest, start, end);
  }
  return length;
}

int64_t count(Network network, std::string_view text) {
  if (network == Network::x) return xWeightedLength(text);
  // Counts a surrogate pair as one and does not normalise, so "e" plus a combining accent is 2
  // here but 1 on X.
  return utf16(text).countChar32();
}

int64_t textLimit(Network network, const std::optional<TargetOptions>& options, bool photoPost) {
  const NetworkFacts& facts = NetworkCatalog::facts(network);
  // The order sets the precedence: article, then long post, then photo post, then the plain limit.
  // A step is passed over when the network has no such limit, so a long post flag on a network
  // without one changes nothing.
  if (options && options->postType == PostType::article && facts.articleLimit)
    return *facts.articleLimit;
  // longPost is optional; an unset value does not compare equal to true and so counts as off.
  if (options && options->longPost == true && facts.longPostLimit) return *facts.longPostLimit;
  if (photoPost && facts.photoPostLimit) return *facts.photoPostLimit;
  return facts.characterLimit;
}

std::vector<TextSegment> textSegments(Network network, std::string_view text) {
  const icu::UnicodeString u = utf16(text);
  std::vector<TextSegment> segments;
  auto matcher = matcherFor(entityPattern(), u);
  // Declared ahead of wordChar because that matcher refers to this string and must not outlive it.
  // Each new value assigned to it is followed by a reset().
  icu::UnicodeString before;
  auto wordChar = matcherFor(wordCharPattern(), before);

  // A group that took no part in the match reports start -1.
  const auto group = [&](int32_t g) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher->start(g, status);
    return U_SUCCESS(status) && start >= 0;
  };

  // End of the last segment pushed. Matches that are skipped leave it alone, so their characters
  // fall into the next plain run and no text is dropped.
  int32_t done = 0;
  while (matcher->find()) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t from = matcher->start(status);
    const int32_t to = matcher->end(status);
    if (U_FAILURE(status)) break;
    const bool link = group(1);
    if (from > 0 && !link) {
      before = icu::UnicodeString(u.charAt(from - 1));
      wordChar->reset(before);
      UErrorCode matchStatus = U_ZERO_ERROR;
      if (wordChar->matches(matchStatus)) continue;
    }
    TextSegmentKind kind = TextSegmentKind::cashtag;
    if (link) {
      kind = TextSegmentKind::link;
    } else if (group(2)) {
      kind = TextSegmentKind::hashtag;
    } else if (group(3)) {
      kind = TextSegmentKind::mention;
    } else if (network != Network::x) {
      continue;  // a ticker is plain text off X
    }
    // Two entities side by side leave no gap, and this test keeps an empty plain run out of the
    // result.
    if (done < from) {
      segments.push_back(
          TextSegment{utf8(u.tempSubStringBetween(done, from)), TextSegmentKind::text});
    }
    segments.push_back(TextSegment{utf8(u.tempSubStringBetween(from, to)), kind});
    done = to;
  }
  if (done < u.length()) {
    segments.push_back(
        TextSegment{utf8(u.tempSubStringBetween(done, u.length())), TextSegmentKind::text});
  }
  return segments;
}

// Zero and no value differ for callers of this function, while foldIndex() returns none for both.
std::optional<int64_t> foldAt(PreviewFrame frame) {
  switch (frame) {
    case PreviewFrame::xPost:
      return 280;
    case PreviewFrame::instagramFeed:
    case PreviewFrame::instagramCarousel:
      return 125;
    case PreviewFrame::instagramReel:
    case PreviewFrame::facebookReel:
      return 70;
    case PreviewFrame::instagramStory:
    case PreviewFrame::facebookStory:
      return 0;
    case PreviewFrame::facebookPost:
      return 477;
    case PreviewFrame::tiktokVideo:
    case PreviewFrame::tiktokPhoto:
      return 100;
    case PreviewFrame::xArticle:
    case PreviewFrame::threadsPost:
    case PreviewFrame::generic:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int64_t> foldIndex(std::string_view text, PreviewFrame frame) {
  const auto n = foldAt(frame);
  if (!n || *n == 0) return std::nullopt;
  const icu::UnicodeString u = utf16(text);
  // The fold length is in scalars, so the comparison is too; a caption of exactly that many
  // characters is shown whole.
  if (u.countChar32() <= *n) return std::nullopt;
  // Turns the scalar count into a UTF-16 offset without splitting a surrogate pair: 125 emoji end
  // at offset 250.
  const int32_t prefixLength = u.moveIndex32(0, static_cast<int32_t>(*n));
  // The search stays inside the visible prefix. With a fold of 125 the threshold is 75, so in
  // plain Latin text a space at 100 becomes the fold, while one at 75 is passed over and the text
  // is cut at 125.
  const int32_t space = u.lastIndexOf(char16_t(u' '), 0, prefixLength);
  if (space > 0 && static_cast<double>(space) > 0.6 * static_cast<double>(*n)) return space;
  return prefixLength;
}

CommentStyle commentStyle(Network network) {
  switch (network) {
    case Network::x:
    case Network::threads:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
      return CommentStyle::thread;
    case Network::instagram:
    case Network::facebook:
      return CommentStyle::firstComment;
    case Network::tiktok:
    case Network::youtube:
    case Network::devto:
    case Network::fixture:
      return CommentStyle::none;
  }
  return CommentStyle::none;
}

std::vector<std::string> honouredOptions(Network network) {
  std::vector<std::string> own;
  switch (network) {
    case Network::x:
      own = {"postType",        "title",       "postMode",     "coverMediaId",
             "altTexts",        "poll",        "replyControl", "madeWithAi",
             "paidPartnership", "communityId", "quotePostId",  "longPost"};
      break;
    case Network::instagram:
      own = {"postType",      "altTexts",    "coverTimestampMs", "coverMediaId",
             "collaborators", "shareToFeed", "trialReel",        "locationId",
             "userTags",      "audioName",   "madeWithAi"};
      break;
    case Network::threads:
      own = {"altTexts",     "link",           "quotePostId",          "poll",
             "replyControl", "topicTag",       "madeWithAi",           "locationId",
             "spoiler",      "replyApprovals", "crossShareToInstagram"};
      break;
    case Network::tiktok:
      own = {"title",        "coverTimestampMs", "audience",        "allowComments",    "allowDuet",
             "allowStitch",  "madeWithAi",       "paidPartnership", "promotesOwnBrand", "postMode",
             "autoAddMusic", "photoCoverIndex"};
      break;
    case Network::facebook:
      own = {"postType",     "title",      "link",          "altTexts",
             "coverMediaId", "madeWithAi", "textBackground"};
      break;
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
    case Network::fixture:
      // Returns before the shared keys are added, so these networks get an empty list rather than
      // "fit" and "padBackground".
      return {};
  }
  std::vector<std::string> keys = {"fit", "padBackground"};
  keys.insert(keys.end(), own.begin(), own.end());
  return keys;
}

std::vector<PostType> postTypes(Network network) {
  switch (network) {
    case Network::x:
      return {PostType::post, PostType::article};
    case Network::instagram:
    case Network::facebook:
      return {PostType::post, PostType::reel, PostType::story};
    case Network::threads:
    case Network::tiktok:
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::devto:
    case Network::fixture:
      return {PostType::post};
  }
  return {PostType::post};
}

// Networks other than X share the second list, whether or not they take the option;
// honouredOptions() names "replyControl" for x and threads alone.
std::vector<ReplyControl> replyControls(Network network) {
  using R = ReplyControl;
  if (network == Network::x) {
    return {R::everyone, R::following, R::mentioned, R::subscribers, R::verified};
  }
  return {R::everyone, R::following, R::mentioned, R::followers, R::parentAuthor};
}

TargetCheck localCheck(const EnginePostCheckParams& params) {
  const Network network = params.network;
  const std::optional<PostType> postType =
      params.options ? params.options->postType : std::optional<PostType>{};
  // all_of is true for an empty range, so without the first test a post with no media would get
  // the photo post limit.
  const bool photoPost =
      !params.media.empty() &&
      std::all_of(params.media.begin(), params.media.end(),
                  [](const FitSourceInput& m) { return m.kind == FitSourceKind::image; });

  TargetCheck check;
  check.network = network;
  check.frame = previewFrame(network, postType, params.media);
  check.limit = textLimit(network, params.options, photoPost);
  check.count = count(network, params.text);
  // A text exactly at the limit is accepted. The text problem is pushed before the media one, and
  // callers see them in that order.
  if (check.count > check.limit) {
    check.problems.push_back(TargetProblem{
        "text", fmt::format("text counts {} (max {})", check.count, check.limit), std::nullopt});
  }
  if (params.media.empty() && NetworkCatalog::requiresMedia(network)) {
    check.problems.push_back(
        TargetProblem{"media",
                      fmt::format("{} needs a photo or a video.",
                                  network == Network::tiktok ? "TikTok" : "Instagram"),
                      std::nullopt});
  }
  check.segments = textSegments(network, params.text);
  check.foldIndex = foldIndex(params.text, check.frame);
  check.captionShown = captionShown(check.frame);
  // Comments are counted and cut by the network's own rules but add nothing to problems. An empty
  // comment keeps its entry, so the results line up with the input by index.
  if (params.comments) {
    for (const auto& comment : *params.comments) {
      check.comments.push_back(
          CommentCheck{comment, count(network, comment), textSegments(network, comment)});
    }
  }
  check.commentStyle = commentStyle(network);
  check.fit = planFit(network, postType, params.media, params.options);
  check.safeZone = safeZone(check.frame);
  return check;
}

}  // namespace larkwell::PublishRules
