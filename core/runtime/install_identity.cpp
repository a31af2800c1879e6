#include "core/runtime/install_identity.h"

#include <algorithm>

#include "core/foundation/ids.h"
#include "core/store/docs.h"
#include "core/store/kv_keys.h"

namespace larkwell::InstallIdentity {

namespace {

std::string candidate() {
  std::string hex = Ids::uuid();
  hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
  return "ins_" + hex.substr(0, 24);
}

}  // namespace

std::string installId(AppDatabase& db) {
  try {
    auto stored = db.read(
        [](const ReadTx& tx) { return Docs::getValue<std::string>(tx, KvKeys::installId); });
    if (stored) return *stored;
  } catch (const std::exception&) {
    // An entry that cannot be read counts as absent.
  }

  const std::string made = candidate();
  try {
    // Read again inside the write: another caller may have stored one meanwhile.
    return db.write([&](WriteTx& tx) {
      if (auto stored = Docs::getValue<std::string>(tx, KvKeys::installId)) return *stored;
      Docs::setValue(tx, made, KvKeys::installId);
      return made;
    });
  } catch (const std::exception&) {
    return made;
  }
}

}  // namespace larkwell::InstallIdentity
