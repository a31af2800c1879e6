#pragma once
// The agent session's fuzz body, shared by the libFuzzer target (fuzz/) and the
// ordinary test that runs it over the fixed corpus.
//
// An input is what one connection sends: its first byte says whether the
// connection greets first (bit 0); the rest, split at line feeds, are the lines.
// Requests are answered with their params, written and read back as a reply
// does, so a params value reaches everything that walks one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace larkwell::testing {

// Runs one input. Returns the promise the session broke (a reply that is not a
// JSON-RPC 2.0 reply, more than one reply to a line, a line nested deeper than
// the coder reads answered with a result); none otherwise.
std::optional<std::string> sessionFuzzInput(const uint8_t* data, size_t size);

}  // namespace larkwell::testing
