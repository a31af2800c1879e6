#pragma once
// The dispatcher's fuzz body, shared by the libFuzzer target (fuzz/) and the
// ordinary test that runs it over the fixed corpus.
//
// An input is one request: its first byte chooses the dispatcher (bit 0: the
// user's, else the agents') and whether parameters are given (bit 1: none); the
// method text runs up to the first line feed and the parameter bytes are the
// rest. The requests go to one service on a temporary store that lives as long
// as the process, seeded with an account and a proposed post.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell::testing {

// Runs one input. Returns what went wrong when the dispatcher broke one of its
// promises (a closed or unknown method served, or answered otherwise than
// "Unknown method <name>."; an open one refused as unknown; a result that is
// not JSON; an error that is not CoreError); none otherwise.
std::optional<std::string> dispatchFuzzInput(const uint8_t* data, size_t size);

// The input for one request.
std::string dispatchFuzzRequest(bool user, std::string_view method,
                                std::optional<std::string_view> params);

}  // namespace larkwell::testing
