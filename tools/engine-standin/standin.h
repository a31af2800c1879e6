#pragma once
// The stand-in publishing engine: it speaks the engine protocol (line-delimited
// JSON-RPC 2.0 on standard input and output) without driving any browser or
// network, so the application runs end to end and the bridge can be tested.
// Its "post.check" answers with simple checks of its own (text length against a
// per-network limit, media where a network needs it), in the protocol's form.
//
// Behaviour for tests comes from the environment variable LW_ENGINE_SCRIPT, a
// JSON object (all keys optional):
//   "launches":      [directives, ...] per launch (the last one repeats), counted
//                    through "counterFile" (a path the stand-in keeps the count in)
//   any directive key at the top level applies to every launch.
// Directives:
//   "stderr": text written to standard error at start
//   "stderrBytes": n bytes ("0123456789" repeated) written to standard error at start
//   "stdout": [chunk, ...] written to standard output at start, one write each,
//             "chunkDelayMs" apart
//   "stdoutFile": path of a file whose bytes are written to standard output at
//             start, after "stdout" (for output too large for the environment)
//   "exitAtStart": {"code": n} | {"signal": "SIGKILL"}, after "afterMs" (default 0)
//   "ignoreSigterm": true    SIGTERM is ignored
//   "stayOnEof": true        keep running after standard input ends
//   "noRead": true           never read standard input (and keep running)
//   "noBrowser": true        configure reports no browser
//   "publishOutcomes": ["shape", "ok"]  outcome of each publish attempt in turn
//   "batch": n               hold replies until n are ready, then write them at once
//   "methods": {"engine.hello": {...}, ...} per method:
//       "delayMs": n, "noReply": true, "error": {"code", "message"}, "result": value,
//       "raw": [chunk, ...] written instead of the reply ("{id}" becomes the id),
//       "split": true (reply written in two parts), "stderr": text,
//       "exit": {"code": n} | {"signal": name} after replying,
//       "times": n (the directive applies to the first n calls only)

#include <string>

#include "core/foundation/json.h"

namespace larkwell::standin {

// Reads the script and the launch count; returns the directives of this launch.
Json loadDirectives();

// Runs the engine until its input ends, a shutdown, or a scripted exit.
int run(const Json& directives);

}  // namespace larkwell::standin
