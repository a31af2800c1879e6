#include "core/foundation/keyring_secret_store.h"

#include <memory>
#include <utility>

#include <libsecret/secret.h>

namespace larkwell {
namespace {

// Owners of the GLib objects an operation uses.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct CharsFree {
  void operator()(gchar* text) const { g_free(text); }
};
using CharsPtr = std::unique_ptr<gchar, CharsFree>;

// A GList of SecretItem references, released with their list.
struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

constexpr const char* kContentType = "application/octet-stream";

const SecretSchema* schema() {
  static const SecretSchema built = [] {
    SecretSchema s{};
    s.name = KeyringSecretStore::kSchemaName.data();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &built;
}

// The store's error for a GLib error. The message never carries the secret being
// written: should a service ever echo it, the message falls back to the status.
[[noreturn]] void fail(ErrorPtr error, std::string_view secret = {}) {
  if (!error) throw SecretStoreError(SECRET_ERROR_PROTOCOL, std::nullopt);
  if (g_dbus_error_is_remote_error(error.get())) g_dbus_error_strip_remote_error(error.get());
  std::optional<std::string> message;
  if (error->message && *error->message) message = std::string(error->message);
  if (message && !secret.empty() && message->find(secret) != std::string::npos) {
    message.reset();
  }
  throw SecretStoreError(static_cast<int32_t>(error->code), std::move(message));
}

[[noreturn]] void failLocked() {
  throw SecretStoreError(SECRET_ERROR_IS_LOCKED, std::string("the keyring is locked"));
}

// A main context of one operation's own, the thread's default while it lives.
// The D-Bus proxies of the operation deliver their signals and their clean-up to
// the context that was the default when they were made; with the process-wide
// default context (which nothing here iterates) those deliveries would keep the
// proxies and the bus connection alive forever. At the end the context runs what
// was queued on it, so everything the operation made is released.
class OperationContext {
 public:
  OperationContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }
  OperationContext(const OperationContext&) = delete;
  OperationContext& operator=(const OperationContext&) = delete;
  ~OperationContext() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

 private:
  GMainContext* context_;
};

// One operation's Secret Service proxy with an open session, on the session bus
// connection that GLib shares within the process. That connection would end the
// process when the bus goes away; the store turns that off before first use, so
// a lost bus becomes an error of the next operation instead.
class Session {
 public:
  Session() {
    GError* raw = nullptr;
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!connection_) fail(ErrorPtr(raw));
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    if (g_dbus_connection_is_closed(connection_.get())) {
      throw SecretStoreError(G_IO_ERROR_CLOSED,
                             std::string("the connection to the session bus is closed"));
    }
    service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                            SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    if (!service_) fail(ErrorPtr(raw));
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SecretService* service() const { return service_.get(); }

 private:
  // In order of release, last first: the context runs what the proxies left.
  OperationContext context_;
  GObjectPtr<GDBusConnection> connection_;
  GObjectPtr<SecretService> service_;
};

HashTablePtr attributesFor(const std::string& service, const std::string& key) {
  HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  // The table borrows the texts; they outlive it in every caller.
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
  return table;
}

ItemListPtr search(const Session& session, GHashTable* attributes, bool loadSecrets) {
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                              (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  GError* raw = nullptr;
  ItemListPtr items(
      secret_service_search_sync(session.service(), schema(), attributes, flags, nullptr, &raw));
  if (raw) fail(ErrorPtr(raw));
  return items;
}

bool anyLocked(GList* items) {
  for (GList* at = items; at; at = at->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(at->data))) return true;
  }
  return false;
}

// The default collection, unlocked (through the service's prompt when needed).
GObjectPtr<SecretCollection> defaultCollection(const Session& session) {
  GError* raw = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      session.service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  if (raw) fail(ErrorPtr(raw));
  if (!collection) {
    throw SecretStoreError(SECRET_ERROR_NO_SUCH_OBJECT, std::string("there is no default keyring"));
  }
  if (secret_collection_get_locked(collection.get())) {
    GList one{collection.get(), nullptr, nullptr};
    GList* unlocked = nullptr;
    secret_service_unlock_sync(session.service(), &one, nullptr, &unlocked, &raw);
    ItemListPtr unlockedOwner(unlocked);
    if (raw) fail(ErrorPtr(raw));
    if (!unlocked) failLocked();
  }
  return collection;
}

}  // namespace

KeyringSecretStore::KeyringSecretStore(std::string service) : service_(std::move(service)) {}

std::optional<std::string> KeyringSecretStore::get(const std::string& key) const {
  Session session;
  HashTablePtr attributes = attributesFor(service_, key);
  ItemListPtr items = search(session, attributes.get(), true);
  if (!items) return std::nullopt;
  for (GList* at = items.get(); at; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    if (secret_item_get_locked(item)) continue;
    ValuePtr value(secret_item_get_secret(item));
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes || length == 0) return std::nullopt;
    return std::string(bytes, length);
  }
  // Items exist but none could be unlocked: that is not "nothing stored".
  failLocked();
}

void KeyringSecretStore::set(const std::string& key, std::string_view bytes) {
  Session session;
  HashTablePtr attributes = attributesFor(service_, key);
  ValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), kContentType));
  GError* raw = nullptr;

  ItemListPtr items = search(session, attributes.get(), false);
  if (items) {
    // Update in place: the label and the other attributes stay as they were.
    if (anyLocked(items.get())) failLocked();
    for (GList* at = items.get(); at; at = at->next) {
      if (!secret_item_set_secret_sync(static_cast<SecretItem*>(at->data), value.get(), nullptr,
                                       &raw)) {
        fail(ErrorPtr(raw), bytes);
      }
    }
    return;
  }

  GObjectPtr<SecretCollection> collection = defaultCollection(session);
  // Replace rather than duplicate should another writer have added the item since
  // the search.
  GObjectPtr<SecretItem> created(secret_item_create_sync(
      collection.get(), schema(), attributes.get(), std::string(kItemLabel).c_str(), value.get(),
      SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
  if (!created) fail(ErrorPtr(raw), bytes);
}

void KeyringSecretStore::remove(const std::string& key) {
  Session session;
  HashTablePtr attributes = attributesFor(service_, key);
  ItemListPtr items = search(session, attributes.get(), false);
  GError* raw = nullptr;
  for (GList* at = items.get(); at; at = at->next) {
    if (!secret_item_delete_sync(static_cast<SecretItem*>(at->data), nullptr, &raw)) {
      fail(ErrorPtr(raw));
    }
  }
}

}  // namespace larkwell
