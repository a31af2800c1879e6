/*
 * Posts batches to the ingestion service, judges the answers, and watches whether the machine has
 * a default route. HttpSender hands each request to its worker and reports a status, or none when
 * no answer came. Policy::decide turns that result into an Outcome without any input or output of
 * its own, so the caller carries out the retry, pause, split or drop. Reachability runs a thread
 * that listens for route changes and passes its findings through the post function it was given;
 * its online flag is touched only inside those posted tasks.
 */
#include "telemetry/transport.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include <fmt/format.h>

namespace larkwell::telvar {

// ---- sender

HttpSender::HttpSender(const std::string& host, std::string key)
    : url_(endpoint(host)), key_(std::move(key)), http_(std::chrono::seconds(30)) {}

// Each request points at this flag, so a transfer in progress can end early instead of running to
// its 60 second timeout.
HttpSender::~HttpSender() {
  cancel_ = true;
}

// Inserts the batch path before any query or fragment: "host/in?x=1" becomes
// "host/in/v1/batch?x=1".
std::string HttpSender::endpoint(const std::string& host) {
  // The path ends where a query or fragment begins, after the authority.
  const auto scheme = host.find("://");
  const auto authority = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = host.find_first_of("?#", authority);
  std::string base = host.substr(0, end);
  const std::string rest = end == std::string::npos ? "" : host.substr(end);
  // Also guarantees that base is not empty, which back() on the next line needs: an empty host
  // becomes "/".
  if (base.find('/', authority) == std::string::npos) base += '/';
  if (base.back() != '/') base += '/';
  return base + "v1/batch" + rest;
}

// The body must already be gzip data, since the header says so and nothing here compresses it. The
// completion runs on the worker, after an answer as well as after a failed request. The task holds
// this, so it must not outlive the sender.
void HttpSender::send(std::string body, std::function<void(HTTPResult)> completion) {
  worker_.post([this, body = std::move(body), completion = std::move(completion)] {
    HttpRequest request;
    request.method = "POST";
    request.url = url_;
    request.headers = {{"Authorization", "Bearer " + key_},
                       {"Content-Type", "application/json"},
                       {"Content-Encoding", "gzip"}};
    request.body = body;
    request.timeout = std::chrono::seconds(60);
    request.cancel = &cancel_;
    HTTPResult result;
    try {
      const auto response = http_.send(request);
      result.status = response.status;
      result.retryAfter = response.header("Retry-After");
    } catch (const std::exception&) {
      // Any failure without an HTTP answer is a retry for the policy.
    }
    completion(std::move(result));
  });
}

// ---- policy

std::string Outcome::describe() const {
  switch (kind) {
    case Kind::drop:
      return "drop(" + reason + ")";
    case Kind::retry:
      return fmt::format("retry({})", delay);
    case Kind::pause:
      return fmt::format("pause({})", delay);
    case Kind::delivered:
      return "delivered";
    case Kind::split:
      return "split";
  }
  return "";
}

namespace Policy {

// Doubles from 1 second per attempt up to 30, then shifts by up to a quarter either way. Attempt 3
// has a base of 8: draw 0 gives 6 seconds, 2^52 gives 8 and 2^53 gives 10. From attempt 5 on the
// base is 30 and the final clamp cuts off the upward shift, leaving 22.5 to 30.
double backoff(int64_t attempt, uint64_t draw) {
  constexpr uint64_t kTop = uint64_t{1} << 53;
  const int64_t a = std::clamp<int64_t>(attempt, 0, 10);
  const double base = std::min(std::ldexp(1.0, static_cast<int>(a)), 30.0);
  // Draws below 2^53 convert to double exactly; larger ones count as the top of the range, so
  // every uint64_t is accepted.
  const double jitter =
      draw >= kTop ? 0.25 : static_cast<double>(draw) * std::ldexp(1.0, -53) * 0.5 - 0.25;
  return std::clamp(base * (1 + jitter), 0.5, 30.0);
}

double backoff(int64_t attempt) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are included, so the full quarter can occur in either direction. The engine is per
  // thread and needs no lock.
  std::uniform_int_distribution<uint64_t> draw(0, uint64_t{1} << 53);
  return backoff(attempt, draw(engine));
}

// The order of the checks matters, as the last line drops whatever is left, such as 400 or 302. A
// 503 at attempt 2 retries after 3 to 5 seconds.
Outcome decide(const HTTPResult& result, int64_t items, int64_t attempt, Timestamp now) {
  if (!result.status) return Outcome::retry(backoff(attempt));
  const int64_t status = *result.status;
  if (status >= 200 && status <= 299) return Outcome::delivered();
  // These statuses concern the credential rather than the batch, so the answer is an hour's pause
  // and not a drop.
  if (status == 401 || status == 403) return Outcome::pause(3600);
  if (status == 408 || status >= 500) return Outcome::retry(backoff(attempt));
  // A batch of one cannot be made smaller by splitting, so it is dropped.
  if (status == 413) return items <= 1 ? Outcome::drop("too_large") : Outcome::split();
  if (status == 429) return Outcome::pause(retryAfter(result.retryAfter, now));
  return Outcome::drop("rejected");
}

namespace {

std::string_view trimHorizontal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text as a decimal floating-point number ("120", "7.5", "-5",
// "+2", "1e3").
std::optional<double> number(std::string_view text) {
  // from_chars accepts no leading plus sign, so one is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "120s" and values too large for a double are refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Days from 1 January 1970 to the given date. Years are counted from March, which puts the leap
// day last. For 1 January 1970 itself y becomes 1969, era 4, yoe 369 and doy 306, and the sum
// 719468 - 719468 gives 0.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  // Rounds downwards for negative years: year -1 falls in era -1, where plain division would give
  // 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", read without the locale.
std::optional<Timestamp> httpDate(std::string_view text) {
  static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first, which keeps every fixed position read below inside the text.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ' ||
      (text.substr(26) != "GMT" && text.substr(26) != "UTC"))
    return std::nullopt;
  // The weekday must be a known name but is not compared with the date.
  if (std::find(std::begin(kDays), std::end(kDays), text.substr(0, 3)) == std::end(kDays))
    return std::nullopt;
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), text.substr(8, 3));
  if (month == std::end(kMonths)) return std::nullopt;
  // All the characters of a field must be used up, so a day written as " 6" instead of "06" fails.
  auto field = [&](std::size_t at, std::size_t length) -> std::optional<int64_t> {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
    if (error != std::errc() || end != text.data() + at + length) return std::nullopt;
    return value;
  };
  const auto day = field(5, 2), year = field(12, 4), hour = field(17, 2), minute = field(20, 2),
             second = field(23, 2);
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (!day || !year || !hour || !minute || !second || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 60)
    return std::nullopt;
  const int64_t m = month - std::begin(kMonths) + 1;
  const int64_t seconds =
      daysFromCivil(*year, m, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return Timestamp::fromMillis(seconds * 1000);
}

}  // namespace

// Seconds to wait: "120" gives 120, a date 90 seconds after now gives 90, and an absent, blank or
// unreadable value gives 60.
double retryAfter(const std::optional<std::string>& value, Timestamp now) {
  if (!value) return 60;
  const auto text = trimHorizontal(*value);
  if (text.empty()) return 60;
  double wait;
  if (const auto seconds = number(text)) {
    wait = *seconds;
  } else if (const auto date = httpDate(text)) {
    wait = static_cast<double>(date->ms - now.ms) / 1000.0;
  } else {
    return 60;
  }
  // A date already past gives a negative wait, and from_chars reads "nan" as a number; both become
  // no wait.
  if (std::isnan(wait) || wait < 0) return 0;
  return wait;
}

}  // namespace Policy

// ---- reachability

namespace {

// One netlink request for the routing table and the walk over its answer.
bool askForDefaultRoute(int fd) {
  struct {
    nlmsghdr header;
    rtmsg message;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  // The dump flag asks for all routes, so the answer can span several reads and ends with
  // NLMSG_DONE.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.message.rtm_family = AF_UNSPEC;
  if (::send(fd, &request, request.header.nlmsg_len, 0) < 0) return false;

  alignas(nlmsghdr) char buffer[32768];
  bool found = false;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A receive timeout also ends here, with whatever was found up to then.
    if (n <= 0) return found;
    auto length = static_cast<unsigned int>(n);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) return found;
      if (header->nlmsg_type != RTM_NEWROUTE) continue;
      const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
      // A destination length of 0 matches every address, which makes it a default route. The type
      // test leaves out routes that refuse traffic, such as unreachable ones.
      if (route->rtm_dst_len == 0 && route->rtm_table == RT_TABLE_MAIN &&
          route->rtm_type == RTN_UNICAST)
        found = true;
    }
  }
}

}  // namespace

bool hasDefaultRoute() {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd) return false;
  // Bounds each read; a wait without end would also block the destructor, which joins the watching
  // thread.
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return askForDefaultRoute(fd.get());
}

Reachability::Reachability(std::function<void(Task)> post, bool watch) : post_(std::move(post)) {
  if (!watch) return;
  // The pipe must exist before the thread starts, because watch polls its read end.
  auto pipe = makePipe();
  wakeRead_ = std::move(pipe.read);
  wakeWrite_ = std::move(pipe.write);
  thread_ = std::thread([this] { this->watch(); });
}

Reachability::~Reachability() {
  // Without watching there is neither a thread nor a pipe to write to. The byte wakes poll, and
  // the join keeps the members alive until watch has returned.
  if (thread_.joinable()) {
    const char stop = 'x';
    (void)!::write(wakeWrite_.get(), &stop, 1);
    thread_.join();
  }
}

void Reachability::pathUpdate(bool usable) {
  // The comparison happens inside the task, so online needs no lock and repeated findings do not
  // reach onChange.
  post_([this, usable] {
    if (usable == online) return;
    online = usable;
    if (onChange) onChange(usable);
  });
}

void Reachability::watch() {
  // Route changes wake the watcher; each one asks for the whole table again.
  UniqueFd events(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (events) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(events.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      events.reset();
  }
  // Asked only after the socket is bound, so a change during this first check still wakes the
  // loop. Without a socket this single answer is all there is.
  pathUpdate(hasDefaultRoute());
  if (!events) return;
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{events.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the route events, so that a stop is not delayed by another table request.
    if (fds[1].revents != 0) return;
    // Drain what arrived; a burst of changes costs one check.
    while (::recv(events.get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    pathUpdate(hasDefaultRoute());
  }
}

}  // namespace larkwell::telvar
