/*
 * Translates between signal numbers and names by scanning one constant table, which both lookups
 * share.
 */
#include "core/foundation/signal_names.h"

#include <csignal>

namespace larkwell {

namespace {

struct SignalEntry {
  int number;
  std::string_view name;
};

// The first matching row wins, so an alias with the same number, such as SIGIOT for SIGABRT, would
// have to come after the name signalName should return.
constexpr SignalEntry kSignals[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},   {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},   {SIGCHLD, "SIGCHLD"},
    {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},   {SIGTTIN, "SIGTTIN"},
    {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"},   {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGSYS, "SIGSYS"},
};

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::optional<std::string_view> signalName(int signal) {
  for (const auto& entry : kSignals)
    if (entry.number == signal) return entry.name;
  return std::nullopt;
}

std::optional<int> signalNumber(std::string_view name) {
  for (const auto& entry : kSignals)
    if (entry.name == name) return entry.number;
  return std::nullopt;
}

}  // namespace larkwell
