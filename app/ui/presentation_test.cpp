/*
 * Checks the presentation rules on plain values, without a window or an application object. Where
 * a rule covers a whole enum, the test walks allCases, so a case added later is tested without an
 * edit here. The awake rule is checked row by row instead, with posts assembled from small targets
 * made by one helper.
 */
#include "app/ui/presentation.h"

#include <gtest/gtest.h>

#include "core/preview/layout.h"

namespace larkwell {
namespace {

TEST(Presentation, UserVisibleNetworksLeaveOutServerOnlyAndTheTestNetwork) {
  EXPECT_EQ(NetworkStyle::userVisible(),
            (std::vector<Network>{Network::x, Network::instagram, Network::threads, Network::tiktok,
                                  Network::facebook}));
  // The test network stays out even when nothing is server-only, and a network
  // newly marked server-only drops out.
  const auto none = NetworkStyle::userVisible([](Network) { return false; });
  // Counted from the enum rather than written as a number, so a new network does not break it; the
  // next line shows that the one left out is the fixture.
  EXPECT_EQ(none.size(), allCases<Network>().size() - 1);
  EXPECT_EQ(std::count(none.begin(), none.end(), Network::fixture), 0);
  // With everything but x called server-only, x alone remains, which shows that the function
  // passed in decides.
  EXPECT_EQ(NetworkStyle::userVisible([](Network n) { return n != Network::x; }),
            std::vector<Network>{Network::x});
}

// Sets the three fields the awake rule turns on and leaves the rest of the target at its defaults.
PostTarget target(ScheduleMode mode, std::optional<ConnectionMethod> method, TargetStatus status) {
  PostTarget t;
  t.scheduleMode = mode;
  t.plannedMethod = method;
  t.status = status;
  return t;
}

TEST(Presentation, NeedsTheComputerAwake) {
  using M = ScheduleMode;
  using S = TargetStatus;
  const auto web = ConnectionMethod::webUi;
  struct Row {
    const char* name;
    std::vector<PostTarget> targets;
    bool expected;
  };
  // The first two rows meet every condition. The single-target rows expecting false each break
  // one: the status, the method or the mode. In the last row the first target fails on its mode
  // and the second qualifies, so one match is enough; an empty list has none.
  const Row rows[] = {
      {"failed app-held target with a method", {target(M::appHeld, web, S::failed)}, true},
      {"queued app-held target", {target(M::appHeld, ConnectionMethod::inPage, S::queued)}, true},
      {"scheduled on the network", {target(M::appHeld, web, S::scheduledNative)}, false},
      {"published", {target(M::appHeld, web, S::published)}, false},
      {"no planned method", {target(M::appHeld, std::nullopt, S::failed)}, false},
      {"held by the network", {target(M::native, web, S::pending)}, false},
      {"no targets", {}, false},
      {"one of two targets",
       {target(M::native, web, S::pending), target(M::appHeld, web, S::pending)},
       true},
  };
  for (const auto& row : rows) {
    Post post;
    post.targets = row.targets;
    EXPECT_EQ(needsMacAwake(post), row.expected) << row.name;
  }
}

TEST(Presentation, OnlyPublishingAndPublishedPostsAreLocked) {
  for (PostStatus status : allCases<PostStatus>()) {
    Post post;
    post.status = status;
    // A waiting target does not make a publishing post editable.
    post.targets = {target(ScheduleMode::appHeld, ConnectionMethod::webUi, TargetStatus::queued)};
    // The expected lock is spelled out here, so a new status counts as editable until this line
    // says otherwise.
    const bool locked = status == PostStatus::publishing || status == PostStatus::published;
    EXPECT_EQ(isEditable(post), !locked) << wireString(status);
  }
}

TEST(Presentation, EveryStatusHasATextAndAKnownGlyph) {
  for (PostStatus status : allCases<PostStatus>()) {
    const StatusStyle style = statusStyle(status);
    EXPECT_FALSE(style.text.isEmpty()) << wireString(status);
    // An ASSERT, because the next line reads the glyph name and must not be reached with a null
    // pointer.
    ASSERT_NE(style.glyph, nullptr) << wireString(status);
    EXPECT_NE(layout::glyphCodePoint(style.glyph), U'\uFFFD') << style.glyph;
  }
  EXPECT_EQ(statusStyle(PostStatus::needsApproval).text, QStringLiteral("Needs approval"));
  EXPECT_EQ(statusStyle(PostStatus::rejected).tone, Tone::neutral);
}

}  // namespace
}  // namespace larkwell
