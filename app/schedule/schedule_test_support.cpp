/*
 * Builds the surroundings the schedule's tests run in: a locale, a zone and a calendar in them, a
 * view wired to recording services, and posts and targets with made-up ids. The view gets the
 * fixture's own calendar, so times made with local() fall on the days it shows. build() has to run
 * before view() or buildAnother(), since it makes the signals and the context they rely on.
 */
#include "app/schedule/schedule_test_support.h"

#include <chrono>

namespace larkwell::testing {

// The calendar is built on zone_, so zone_ has to stay declared before calendar_.
ScheduleFixture::ScheduleFixture(int firstWeekday, const char* zone)
    : locale_("en_US", zone),
      zone_(std::make_shared<const CalendarContext>(zone)),
      calendar_(std::make_shared<const ScheduleCalendar>(zone_, firstWeekday)) {}

ScheduleHarness::ScheduleHarness(const char* zone)
    : fixture(kSundayFirst, zone),
      clock(std::make_shared<ManualClock>(Timestamp::fromMillis(1772568300000))),
      opener([this](const QUrl& url) {
        opened.push_back(url);
        return true;
      }) {}

// The view goes before the context it was given, and the context before the signals it refers to;
// the shell with the model outlives all three.
ScheduleHarness::~ScheduleHarness() {
  view_.reset();
  context_.reset();
  signals_.reset();
}

ScheduleView& ScheduleHarness::build() {
  shell.store({});  // makes the model when no test stored anything yet
  AppModel& model = shell.model();
  signals_ = std::make_unique<AppModelSignals>(model);
  context_ = std::unique_ptr<ShellContext>(new ShellContext{model, *signals_, clock, {}, {}});
  ScheduleView::Services services;
  services.opener = &opener;
  services.clipboard = &clipboard;
  services.calendar = fixture.shared();
  view_ = std::make_unique<ScheduleView>(*context_, services);
  view_->resize(1050, 780);
  return *view_;
}

std::unique_ptr<ScheduleView> ScheduleHarness::buildAnother() {
  ScheduleView::Services services;
  services.opener = &opener;
  services.clipboard = &clipboard;
  services.calendar = fixture.shared();
  // Shares the first view's context, clipboard and opener, so what either view copies or opens
  // lands in the same records.
  auto view = std::make_unique<ScheduleView>(*context_, services);
  view->resize(1050, 780);
  return view;
}

Timestamp ScheduleFixture::local(int day, int hour, int minute, int second, int month) const {
  // Noon UTC lies within the day of the same date in the zones the tests use.
  using namespace std::chrono;
  const sys_days date =
      year(2026) / std::chrono::month(unsigned(month)) / std::chrono::day(unsigned(day));
  const Timestamp noon = Timestamp::fromMillis(0) + date.time_since_epoch() + hours(12);
  // For local(4, 9) noon UTC is 07:00 in New York on the 4th, which is then set to 09:00. The zone
  // must have the asked time on that day, as the result is used unchecked.
  return *zone_->settingTime(noon, hour, minute) + std::chrono::seconds(second);
}

PostTarget target(Network network, TargetStatus status, std::optional<std::string> remoteUrl,
                  std::optional<std::string> remoteId) {
  PostTarget t;
  // Built from the network and status alone, so two targets alike in both share an id.
  t.id = "tgt-" + std::to_string(int(network)) + "-" + std::to_string(int(status));
  t.accountId = "acc-" + std::string(wireString(network));
  t.network = network;
  t.status = status;
  t.remoteUrl = std::move(remoteUrl);
  t.remoteId = std::move(remoteId);
  return t;
}

Post post(std::string id, PostStatus status, std::optional<Timestamp> at,
          std::vector<PostTarget> targets, std::string text) {
  Post p;
  p.id = std::move(id);
  p.status = status;
  p.scheduledAt = at;
  p.targets = std::move(targets);
  p.text = std::move(text);
  return p;
}

}  // namespace larkwell::testing
