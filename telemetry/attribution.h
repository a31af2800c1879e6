#pragma once
// Where a user came from: links that opened the application, scrubbed of
// secrets, with their campaign parameters, the session's entry properties and
// the person's initial properties. The stateful steps are the client's
// (Client::handleOpenURL, Client::adServicesAttribution); these functions are
// pure and safe from any thread.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace larkwell::telvar {

// The failure of the install-attribution token request. Code 3: the platform
// does not support attribution, which is final.
class AdServicesError : public std::runtime_error {
 public:
  AdServicesError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
  int code;
  static constexpr int kUnsupported = 3;
};

namespace Attribution {

// The 20 campaign parameter keys ("utm_source" ... "irclid"), in order.
const std::vector<std::string>& campaignParams();

// The link with the value of every sensitive query parameter replaced by
// "%5BFiltered%5D"; nothing else changes.
std::string scrubUrl(std::string_view url);
// The parameters of a query text (one leading "?" dropped); "+" reads as a
// space, then percent escapes are decoded; the first occurrence of a key wins.
std::map<std::string, std::string> parseQuery(const std::optional<std::string>& query);
// The link's non-empty campaign parameters.
std::map<std::string, std::string> campaign(std::string_view url);

struct HostPath {
  std::optional<std::string> host;  // user information removed, port kept
  std::optional<std::string> path;
};
// Host and path of a link with a scheme and "://"; neither otherwise.
HostPath hostPath(std::string_view url);

std::map<std::string, std::string> sessionEntryProps(std::string_view url,
                                                     const std::optional<std::string>& referrer);
std::map<std::string, std::string> initialProps(std::string_view url,
                                                const std::optional<std::string>& referrer);

// The platform's install-attribution token. Linux has no such service: always
// throws AdServicesError with kUnsupported.
std::optional<std::string> systemAdServicesToken();

}  // namespace Attribution
}  // namespace larkwell::telvar
