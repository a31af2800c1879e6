/*
 * Checks the TikTok posting rules as pure functions: options and a creator-info answer go in, and
 * the resulting options or exact user-facing sentences are compared. Three small builders supply a
 * permissive answer, a direct post and a draft, and each test changes a copy so that one rule at a
 * time decides the result. The rules also meet each other here: normalized options are fed to
 * blockers, and label text reappears inside its messages. Expected sentences are written out in
 * full, so any rewording has to be made here too.
 */
#include "core/rules/tiktok_post_rules.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

using TikTokPostRules::blockers;

// A creator who may post straight to the profile with nothing disabled; tests take permissions
// away from it. Followers is not in the default list, so a case using that audience is refused
// unless it passes its own list.
EngineApiCreatorInfoResult info(std::vector<TikTokAudience> audiences = {TikTokAudience::everyone,
                                                                         TikTokAudience::friends,
                                                                         TikTokAudience::onlyMe}) {
  EngineApiCreatorInfoResult i;
  i.available = true;
  i.privacyLevelOptions = std::move(audiences);
  i.canPost = true;
  i.directPost = true;
  // The fraction is deliberate: the limit is printed cut down to 599, while the video's length is
  // rounded, so 600.4 shows as 600 and 600.5 as 601. The comparison itself uses the unrounded
  // values, which is why a video of exactly 599.9 passes.
  i.maxVideoPostDurationSec = 599.9;
  return i;
}

// Leaves the post mode unset, which counts as direct. Comments start switched on so that a rule
// turning them off or clearing them is visible.
TargetOptions direct(std::optional<TikTokAudience> audience) {
  TargetOptions o;
  o.audience = audience;
  o.allowComments = true;
  return o;
}

TargetOptions draft() {
  TargetOptions o;
  o.postMode = PostMode::draft;
  return o;
}

TEST(TikTokPostRules, AudienceLabels) {
  EXPECT_EQ(label(TikTokAudience::everyone), "Everyone");
  EXPECT_EQ(label(TikTokAudience::friends), "Friends");
  EXPECT_EQ(label(TikTokAudience::followers), "Followers");
  EXPECT_EQ(label(TikTokAudience::onlyMe), "Only me");
}

TEST(TikTokPostRules, IsDirect) {
  // Absent options and an absent mode both count as direct, so forgetting to set the mode never
  // skips the checks.
  EXPECT_TRUE(TikTokPostRules::isDirect(std::nullopt));
  EXPECT_TRUE(TikTokPostRules::isDirect(TargetOptions{}));
  EXPECT_FALSE(TikTokPostRules::isDirect(draft()));
}

TEST(TikTokPostRules, Normalized) {
  // Duet is left enabled in this answer, so the false expected for it below comes from the unset
  // option and not from the creator's settings.
  EngineApiCreatorInfoResult closed = info();
  closed.commentDisabled = true;
  closed.stitchDisabled = true;

  TargetOptions video = direct(TikTokAudience::everyone);
  video.allowStitch = true;
  video.title = "kept";
  const TargetOptions v = TikTokPostRules::normalized(video, closed, false);
  EXPECT_EQ(v.allowComments, false);
  EXPECT_EQ(v.allowDuet, false);    // absent becomes false
  EXPECT_EQ(v.allowStitch, false);  // disabled by the creator
  EXPECT_EQ(v.title, "kept");
  EXPECT_EQ(v.audience, TikTokAudience::everyone);
  // An unset post mode stays unset; normalizing does not write the default in.
  EXPECT_FALSE(v.postMode);

  // All three switches are now true, so any that is missing or false in the results below was
  // changed by the rule under test.
  video.allowDuet = true;
  const TargetOptions open = TikTokPostRules::normalized(video, info(), false);
  EXPECT_EQ(open.allowComments, true);
  EXPECT_EQ(open.allowDuet, true);
  EXPECT_EQ(open.allowStitch, true);

  // For a photo, duet and stitch end up with no value at all, unlike the video case above, where a
  // refused switch holds an explicit false.
  const TargetOptions p = TikTokPostRules::normalized(video, info(), true);
  EXPECT_FALSE(p.allowDuet);
  EXPECT_FALSE(p.allowStitch);

  // Without an answer only explicit trues survive.
  const TargetOptions none = TikTokPostRules::normalized(std::nullopt, std::nullopt, false);
  EXPECT_EQ(none.allowComments, false);
  EXPECT_EQ(none.allowDuet, false);
  EXPECT_EQ(none.allowStitch, false);
  EXPECT_EQ(TikTokPostRules::normalized(video, std::nullopt, false).allowDuet, true);

  TargetOptions branded = direct(TikTokAudience::onlyMe);
  branded.paidPartnership = true;
  const TargetOptions b = TikTokPostRules::normalized(branded, info(), false);
  // Dropping the private audience changes what the person is told: blockers now asks for an
  // audience instead of reporting the branded content conflict.
  EXPECT_FALSE(b.audience);
  EXPECT_EQ(blockers("maker", b, info(), false, std::nullopt, false, false, std::nullopt),
            std::vector<std::string>{"Choose who can see the post on TikTok (@maker)."});

  // The answer disables comments and the photo flag is set, so a direct post would be altered
  // here; the draft must come back equal in every field.
  TargetOptions d = draft();
  d.allowComments = true;
  EXPECT_EQ(TikTokPostRules::normalized(d, closed, true), d);
}

TEST(TikTokPostRules, ForReview) {
  const TargetOptions agent = direct(TikTokAudience::everyone);
  const auto review = TikTokPostRules::forReview(agent);
  EXPECT_EQ(review.suggested, TikTokAudience::everyone);
  ASSERT_TRUE(review.options);
  EXPECT_FALSE(review.options->audience);
  EXPECT_FALSE(review.options->allowComments);
  EXPECT_FALSE(review.options->allowDuet);
  EXPECT_FALSE(review.options->allowStitch);

  // This draft still carries an audience and comments. Both stay in the options, and no suggestion
  // is made because nothing was cleared.
  TargetOptions inbox = agent;
  inbox.postMode = PostMode::draft;
  EXPECT_EQ(TikTokPostRules::forReview(inbox), (TikTokPostRules::Review{inbox, std::nullopt}));
  // Absent options stay absent and are not turned into an empty set of options.
  EXPECT_EQ(TikTokPostRules::forReview(std::nullopt), (TikTokPostRules::Review{}));
  EXPECT_EQ(TikTokPostRules::forReview(TargetOptions{}).suggested, std::nullopt);
}

TEST(TikTokPostRules, Blockers) {
  using V = std::vector<std::string>;
  const auto everyone = direct(TikTokAudience::everyone);
  // Fields follow the order of the blockers parameters after the handle. Rows are filled by
  // position, so swapping neighbours of the same type, such as disclose and photo, would still
  // compile.
  struct Case {
    const char* name;
    std::optional<TargetOptions> options;
    std::optional<EngineApiCreatorInfoResult> answer;
    bool loading;
    std::optional<std::string> error;
    bool disclose;
    bool photo;
    std::optional<double> seconds;
    V expected;
  };
  EngineApiCreatorInfoResult cannot = info();
  cannot.canPost = false;
  // Copied after canPost is cleared, so it inherits the refusal and adds just the reason.
  EngineApiCreatorInfoResult cannotWithReason = cannot;
  cannotWithReason.reason = "Daily limit reached.";
  EngineApiCreatorInfoResult inboxOnly = info();
  inboxOnly.directPost = false;
  TargetOptions followers = direct(TikTokAudience::followers);
  // Only me is in the default audience list, so this post trips the branded content rule without
  // also being reported as an audience no longer offered.
  TargetOptions brandedPrivate = direct(TikTokAudience::onlyMe);
  brandedPrivate.paidPartnership = true;
  TargetOptions ownBrand = everyone;
  ownBrand.promotesOwnBrand = true;

  // A draft, a read error, loading or a missing answer, and a refusal to post each settle the
  // result alone, in that order. Several of those rows also ask for disclosure or lack options,
  // which would add messages if later checks still ran. Past that point messages accumulate:
  // connection, audience, disclosure, then duration.
  const std::vector<Case> cases = {
      {"draft needs nothing, even without an answer",
       draft(),
       std::nullopt,
       true,
       "x",
       true,
       false,
       10000,
       {}},
      {"read error only", everyone, info(), false, "timed out", true, false, std::nullopt,
       V{"TikTok's posting options for @maker could not be read: timed out"}},
      {"loading only", std::nullopt, info(), true, std::nullopt, true, false, std::nullopt,
       V{"Reading TikTok's posting options for @maker\u2026"}},
      {"no answer yet", everyone, std::nullopt, false, std::nullopt, false, false, std::nullopt,
       V{"Reading TikTok's posting options for @maker\u2026"}},
      {"cannot post, reason alone", std::nullopt, cannotWithReason, false, std::nullopt, true,
       false, std::nullopt, V{"Daily limit reached."}},
      {"cannot post without reason", everyone, cannot, false, std::nullopt, false, false,
       std::nullopt, V{"TikTok says @maker cannot post right now. Try again later."}},
      {"all clear", everyone, info(), false, std::nullopt, false, false, 30.0, {}},
      {"no audience", TargetOptions{}, info(), false, std::nullopt, false, false, std::nullopt,
       V{"Choose who can see the post on TikTok (@maker)."}},
      {"audience no longer offered", followers,
       info({TikTokAudience::everyone, TikTokAudience::friends}), false, std::nullopt, false, false,
       std::nullopt,
       V{"TikTok no longer offers \"Followers\" to @maker. Choose who can see the post."}},
      {"absent audience list offers nothing", everyone,
       [] {
         auto i = info();
         // A missing list is treated like an empty one, so even Everyone is refused.
         i.privacyLevelOptions.reset();
         return i;
       }(),
       false, std::nullopt, false, false, std::nullopt,
       V{"TikTok no longer offers \"Everyone\" to @maker. Choose who can see the post."}},
      {"every check at once, in order", brandedPrivate, inboxOnly, false, std::nullopt, false,
       false, 600.4,
       V{"Connect TikTok again to allow posting straight to @maker's profile, or send it to the "
         "inbox.",
         "Branded content visibility cannot be set to private.",
         "The video is 600 s; @maker can post videos up to 599 s on TikTok."}},
      {"disclosure without a choice", everyone, info(), false, std::nullopt, true, false,
       std::nullopt,
       V{"Choose Your brand, Branded content or both, or turn off content disclosure."}},
      {"disclosure with no options", std::nullopt, info(), false, std::nullopt, true, false,
       std::nullopt,
       V{"Choose who can see the post on TikTok (@maker).",
         "Choose Your brand, Branded content or both, or turn off content disclosure."}},
      {"disclosure satisfied by own brand",
       ownBrand,
       info(),
       false,
       std::nullopt,
       true,
       false,
       std::nullopt,
       {}},
      {"photo posts have no duration limit",
       everyone,
       info(),
       false,
       std::nullopt,
       false,
       true,
       100000.0,
       {}},
      {"duration at the maximum passes",
       everyone,
       info(),
       false,
       std::nullopt,
       false,
       false,
       599.9,
       {}},
      {"half a second rounds away from zero", everyone, info(), false, std::nullopt, false, false,
       600.5, V{"The video is 601 s; @maker can post videos up to 599 s on TikTok."}},
  };
  // The row's name is printed on a mismatch, and the remaining rows still run.
  for (const auto& c : cases) {
    EXPECT_EQ(
        blockers("maker", c.options, c.answer, c.loading, c.error, c.disclose, c.photo, c.seconds),
        c.expected)
        << c.name;
  }
}

TEST(TikTokPostRules, NotesAndConsent) {
  using TikTokPostRules::publishedNote;
  EXPECT_EQ(publishedNote(direct(TikTokAudience::friends)),
            "Posted for friends only, visible on your TikTok profile; TikTok gives no public link "
            "for it.");
  EXPECT_EQ(publishedNote(direct(TikTokAudience::followers)),
            "Posted for followers only, visible on your TikTok profile; TikTok gives no public "
            "link for it.");
  EXPECT_EQ(publishedNote(direct(TikTokAudience::onlyMe)),
            "Posted as Only me, visible in your TikTok profile's private tab.");
  const std::string processing =
      "TikTok may take a few minutes to process the post before it shows on the profile.";
  EXPECT_EQ(publishedNote(direct(TikTokAudience::everyone)), processing);
  EXPECT_EQ(publishedNote(TargetOptions{}), processing);
  EXPECT_EQ(publishedNote(std::nullopt), processing);

  // Both kinds of promotion are set, which shows that the paid partnership wins in the label and
  // adds the branded content policy to the consent line.
  TargetOptions paid;
  paid.paidPartnership = true;
  paid.promotesOwnBrand = true;
  TargetOptions own;
  own.promotesOwnBrand = true;
  // The photo flag just picks the noun in the sentence; without a promotion there is no label.
  EXPECT_EQ(TikTokPostRules::labelNote(std::nullopt, true), std::nullopt);
  EXPECT_EQ(TikTokPostRules::labelNote(TargetOptions{}, true), std::nullopt);
  EXPECT_EQ(TikTokPostRules::labelNote(paid, true),
            "Your photo will be labeled as 'Paid partnership'");
  EXPECT_EQ(TikTokPostRules::labelNote(own, false),
            "Your video will be labeled as 'Promotional content'");

  EXPECT_EQ(
      TikTokPostRules::consent(paid),
      "By posting, you agree to TikTok's Branded Content Policy and Music Usage Confirmation.");
  EXPECT_EQ(TikTokPostRules::consent(own),
            "By posting, you agree to TikTok's Music Usage Confirmation.");
  EXPECT_EQ(TikTokPostRules::consent(std::nullopt),
            "By posting, you agree to TikTok's Music Usage Confirmation.");
  EXPECT_EQ(TikTokPostRules::disclosureHelp,
            "You need to indicate if your content promotes yourself, a third party, or both.");
  EXPECT_EQ(TikTokPostRules::brandedNotPrivate,
            "Branded content visibility cannot be set to private.");
}

}  // namespace
}  // namespace larkwell
