/*
 * Supplies the guide's fixed texts for a network, and two small answers about how accounts
 * connect. A caller gets a network's own lists by value from of, or from tiktok when it knows
 * whether the product's app can be used, and appends the shared lists from alwaysWill and
 * alwaysWont itself. Nothing here depends on the model or changes any state. Within the lists, a
 * comma starts a new item while adjacent literals join into one, so a lost comma silently merges
 * two bullets.
 */
#include "app/accounts/network_guide.h"

namespace larkwell {

namespace {

// Shared by the Instagram and Threads guides. X and Facebook word the browser requirement
// differently, so a change to the list of browsers has to be made in their texts too.
const char* const kBrowsers = "Google Chrome, Brave, Edge, Arc or Chromium on this computer.";

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// list is shared: a caller that wants to add to it must copy it first, as the guide's page does by
// appending these items to its own list.
const std::vector<std::string>& NetworkGuide::alwaysWill() {
  static const std::vector<std::string> items = {
      "Publish or schedule only posts you approved in this app; your agent can only propose.",
      "Work at a human pace, one action at a time, within the daily caps you can change.",
      "Stop the account and tell you when the network shows a security check, and wait for you.",
      "Keep a log of every action: who asked (you or your agent), how, and what happened.",
  };
  return items;
}

// Kept like alwaysWill, as one shared list. These items hold for whatever network is shown, so a
// promise that fits one network belongs in that network's wont list.
const std::vector<std::string>& NetworkGuide::alwaysWont() {
  static const std::vector<std::string> items = {
      "See your password or two-step codes: you type them only in the sign-in window.",
      "Read cookies or data from your everyday browser.",
      "Follow, like, reply, send messages or post anything you did not approve.",
      "Retry through another method after a security check.",
  };
  return items;
}

// The flag changes two items, the third need and the first thing the app will do; the scheduling
// text, the other items and the wont list are the same either way. With true, the person needs no
// developer account; with false, both items name the person's own developer app. Keep the two in
// step, since they appear on different pages of the guide.
NetworkGuide NetworkGuide::tiktok(bool larkwellApp) {
  NetworkGuide g;
  g.network = Network::tiktok;
  g.needs = {"A TikTok account.",
             "A vertical video or photos for every post: TikTok does not take text posts.",
             larkwellApp ? "Nothing else: connect with TikTok through Larkwell, with no developer "
                           "account or keys."
                         : "Your own TikTok developer app (free; your agent guides you step by "
                           "step)."};
  g.scheduling =
      "This computer sends the post at the time you pick, so it must be awake then. TikTok "
      "Studio's own scheduler is not used yet.";
  // This first item must agree with the third need above: both choose their wording by the same
  // flag.
  g.will = {larkwellApp ? "Connect with TikTok through Larkwell: you sign in on TikTok's own page "
                          "and approve; no developer account needed."
                        : "Connect through your own TikTok developer app: you enter its ids in "
                          "Settings > Accounts > TikTok connection.",
            "Show TikTok's posting choices before every post: who can see it, comments, Duet and "
            "Stitch, and content disclosure.",
            "Post a video or photos you approved to your TikTok profile, or send them to your "
            "TikTok inbox to finish in the TikTok app.",
            "Read your latest videos."};
  g.wont = {"Choose who sees a post for you: you pick the audience every time.",
            "Delete TikTok posts (TikTok's API has none), add sounds or effects, or edit the "
            "video."};
  return g;
}

// Each case fills the same guide and returns it, so no case falls through into the next. The
// network is set before the switch, which means even the unsupported guide says which network it
// was asked about.
NetworkGuide NetworkGuide::of(Network network) {
  NetworkGuide g;
  g.network = network;
  switch (network) {
    case Network::x:
      g.needs = {"An X account.",
                 "Google Chrome, Brave, Edge, Arc or Chromium on this computer, for signing in "
                 "once in the app's own window.",
                 "Optional: your own X developer app, if you prefer X's official API (X bills it "
                 "per post; the app shows the price first)."};
      g.scheduling =
          "This computer publishes at the time you pick, so it must be awake then. X's own "
          "scheduler is not used yet.";
      g.will = {"Open a window of its own where you sign in to X once.",
                "Post text and images you approved, through your signed-in window or, if you set "
                "one up, your own X developer app.",
                "Delete a post it made, when you ask in the app."};
      g.wont = {"Use any developer app but yours.",
                "Use X's own scheduler yet (coming in an update)."};
      return g;
    case Network::instagram:
      g.needs = {"An Instagram account.",
                 "An image for every post: Instagram does not take text-only posts.", kBrowsers};
      g.scheduling =
          "This computer publishes at the time you pick, so it must be awake then. Instagram's "
          "own scheduler is not used yet.";
      g.will = {"Post one image with your caption, after you approve it.",
                "Delete a post it made, when you ask in the app.",
                "With your own Meta developer app: post one JPEG image through Instagram's API "
                "(not checked with Instagram yet; delete those in Instagram)."};
      g.wont = {"Switch your account type or touch your Meta business settings.",
                "Post carousels, videos or Reels yet (coming in an update)."};
      return g;
    case Network::threads:
      g.needs = {"A Threads account (it signs in with your Instagram login).", kBrowsers};
      g.scheduling =
          "Scheduled text posts go into Threads' own scheduler (5 minutes to 75 days ahead), so "
          "your computer can sleep; you can cancel them from the app. Posts outside that window "
          "are published by this computer at the time.";
      g.will = {"Post text up to 500 characters that you approved.",
                "Delete a post it made, when you ask in the app.",
                "With your own Meta developer app: post text, images and image carousels through "
                "Threads' API, and delete them (checked with Threads)."};
      g.wont = {"Cross-post to Instagram for you.",
                "Post videos to Threads from this computer (Threads fetches videos from a public "
                "address; Larkwell Server can)."};
      return g;
    case Network::tiktok:
      // Without knowledge of the product's app, the answer is the one that asks for the person's
      // own. A caller that knows better has to call tiktok directly. The guide begun above is
      // dropped here.
      return tiktok(false);
    case Network::facebook:
      g.needs = {
          "A Facebook Page you manage, and your own Meta developer app (free to create; "
          "your agent guides you step by step).",
          "Google Chrome, Brave, Edge, Arc or Chromium on this computer, if you also want "
          "to sign in once in the app's own window (experimental: posting through the "
          "browser comes in an update)."};
      g.scheduling =
          "This computer publishes at the time you pick, so it must be awake then. Meta's own "
          "Page scheduler is not used yet.";
      g.will = {
          "Post text, photos or a video (shown as a Reel) you approved to the Page you "
          "pick, through your own developer app.",
          "Delete a post it made, when you ask in the app.",
          "Open a window of its own where you sign in to Facebook once (experimental: not "
          "checked with Facebook yet)."};
      g.wont = {"Post to profiles or groups.",
                "Use any developer app but yours, or touch your other Pages."};
      return g;
    case Network::fixture:
      g.needs = {
          "Nothing: a local fake network that runs inside the app, for trying the whole "
          "flow."};
      g.scheduling = "Posts go into the fixture network's own scheduler.";
      g.will = {"Accept any handle; sign in with the handle alone."};
      g.wont = {"Send anything off this computer."};
      return g;
    // Catches each network without a case, so a newly added enum value gets this guide until it
    // has a case of its own, and the compiler has no reason to warn about it. The will list stays
    // empty; a page that adds alwaysWill still shows those shared items.
    default:
      g.needs = {"This network is not supported."};
      g.scheduling = "Not supported.";
      g.wont = {
          "Connect this network: Larkwell supports X, Instagram, Threads, Facebook Pages and "
          "TikTok."};
      return g;
  }
}

// The "@" is added here, so the handle is expected without one: "anna" with true gives "Settings >
// Accounts > @anna > TikTok connection > Connect with TikTok (through Larkwell, no developer
// account)". The parentheses around the choice are needed, because + binds more tightly than ?:
// and would otherwise take the flag as its operand.
std::string NetworkGuide::tiktokConnectStep(const std::string& handle, bool larkwellApp) {
  return "Settings > Accounts > @" + handle +
         (larkwellApp
              ? " > TikTok connection > Connect with TikTok (through Larkwell, no developer "
                "account)"
              : " > TikTok connection, with your own TikTok developer app");
}

// False for X, Instagram and Threads although their guides mention a developer app too: there it
// is an optional second way beside the browser window. A network whose posts depend on such an app
// has to be added here as well as in its guide text.
bool NetworkGuide::postsViaDeveloperApp(Network network) {
  return network == Network::tiktok || network == Network::facebook;
}

}  // namespace larkwell
