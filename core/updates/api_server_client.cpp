/*
 * Sends requests to the product server as JSON and sorts the answers into bodies and errors. Each
 * public call encodes its argument and goes through exchange(), which joins the address, sends the
 * POST and lets only a 2xx body through. Decoding into the reply type happens after that, so
 * exchange() never looks inside a successful body.
 */
#include "core/updates/api_server_client.h"

#include <cstdint>

namespace larkwell {

namespace {

// The body parsed as JSON when it is a JSON object; anything else gives null.
Json objectBody(const std::string& body) {
  auto parsed = JSONCoding::tryParse(body);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json();
}

}  // namespace

ApiServerClient::ApiServerClient(std::string baseURL, HttpClient http)
    : baseURL_(std::move(baseURL)), http_(http) {}

FeedbackUploadResponse ApiServerClient::feedback(const FeedbackUpload& upload) {
  return post<FeedbackUploadResponse>(kFeedbackPath, upload);
}

AdapterFeedResponse ApiServerClient::adapterFeed(const AdapterFeedRequest& request) {
  return post<AdapterFeedResponse>(kAdapterFeedPath, request);
}

// Leaves exactly one slash at the joint when the path has at most one in front: "a/b//" with "c"
// gives "a/b/c". An empty path gives the base without its trailing slashes.
std::string ApiServerClient::address(std::string_view baseURL, std::string_view path) {
  std::string out(baseURL);
  while (!out.empty() && out.back() == '/') out.pop_back();
  if (!path.empty() && path.front() != '/') out += '/';
  out += path;
  return out;
}

std::string ApiServerClient::exchange(std::string_view path, std::string body) const {
  HttpRequest request;
  request.method = "POST";
  request.url = address(baseURL_, path);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.timeout = kRequestTimeout;

  HttpResponse response;
  try {
    response = http_.send(request);
  } catch (const HttpError&) {
    throw ApiServerError::offline();
  }

  if (response.status == 429) {
    int64_t wait = kDefaultRetryAfterSeconds;
    const Json object = objectBody(response.body);
    if (object.is_object()) {
      const auto it = object.find("retryAfterSeconds");
      // Integers only; a fraction, a text or a value beyond 64 bits keeps the default.
      const bool fits =
          it != object.end() && it->is_number_integer() &&
          !(it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX));
      // A body of {"retryAfterSeconds":30} gives 30, while 30.5 or "30" leaves the default of 60.
      if (fits) wait = it->get<int64_t>();
    }
    throw ApiServerError::rateLimited(wait);
  }
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);

  // This text stands unless the body brings its own message.
  std::string message = "The server answered " + std::to_string(response.status) + ".";
  const Json object = objectBody(response.body);
  if (object.is_object()) {
    const auto it = object.find("message");
    if (it != object.end() && it->is_string()) message = it->get<std::string>();
  }
  throw ApiServerError::rejected(response.status, std::move(message));
}

}  // namespace larkwell
