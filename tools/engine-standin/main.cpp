// larkwell-engine: the stand-in publishing engine (see standin.h).
#include "tools/engine-standin/standin.h"

int main() {
  return larkwell::standin::run(larkwell::standin::loadDirectives());
}
