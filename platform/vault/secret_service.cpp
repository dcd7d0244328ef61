#include "platform/vault/secret_service.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <utility>

namespace quillet::vault {
namespace {

// How long a cancelled call may take to report its cancellation before it is abandoned.
constexpr guint kCancelGraceMillis = 1000;
// Enough for the clean-up that dropping a call's objects leaves behind.
constexpr int kDrainIterations = 100;

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct SchemaDeleter {
  void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

// One asynchronous step's completion. Heap-held: when a step is abandoned after its
// cancellation went unanswered, its late callback still finds live memory (it is then leaked).
struct Completion {
  bool done = false;
  GAsyncResult* result = nullptr;
  ~Completion() {
    if (result != nullptr) g_object_unref(result);
  }
};

void on_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* completion = static_cast<Completion*>(data);
  completion->result = G_ASYNC_RESULT(g_object_ref(result));
  completion->done = true;
}

gboolean on_flag_timeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// A call's own main context, made the thread's default so that libsecret's and GDBus's
// callbacks land here and nowhere else, with one deadline for all of the call's steps. This is
// what bounds libsecret, which has no time-out of its own.
class Session {
 public:
  explicit Session(std::chrono::milliseconds timeout)
      : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    deadline_ = add_timeout(static_cast<guint>(timeout.count()), &expired_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    destroy_source(deadline_);
    last_.reset();
    // Dropping the call's D-Bus objects queues their clean-up (signal subscriptions) on this
    // context; run it, or it is lost with the context.
    for (int i = 0; i < kDrainIterations && g_main_context_pending(context_); ++i) {
      g_main_context_iteration(context_, FALSE);
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Starts one step with `start(cancellable, callback, data)` and waits for it. Nothing when
  // the deadline passed first (the step is then cancelled).
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;
  GAsyncResult* run(const Start& start, std::string& failure) {
    auto completion = std::make_unique<Completion>();
    if (expired_) {
      failure = "the Secret Service did not answer in time";
      return nullptr;
    }
    start(cancellable_.get(), on_ready, completion.get());
    while (!completion->done && !expired_) g_main_context_iteration(context_, TRUE);
    if (!completion->done) {
      g_cancellable_cancel(cancellable_.get());
      bool grace_over = false;
      GSource* grace = add_timeout(kCancelGraceMillis, &grace_over);
      while (!completion->done && !grace_over) g_main_context_iteration(context_, TRUE);
      destroy_source(grace);
      failure = "the Secret Service did not answer in time";
      if (!completion->done) (void)completion.release();
      return nullptr;
    }
    last_ = std::move(completion);
    return last_->result;
  }

 private:
  GSource* add_timeout(guint millis, bool* flag) {
    GSource* source = g_timeout_source_new(millis);
    g_source_set_callback(source, on_flag_timeout, flag, nullptr);
    g_source_attach(source, context_);
    return source;
  }
  static void destroy_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
  }

  GMainContext* context_;
  GObjectPtr<GCancellable> cancellable_;
  GSource* deadline_ = nullptr;
  bool expired_ = false;
  std::unique_ptr<Completion> last_;
};

std::string describe(const GError* error, std::string_view what) {
  std::string text(what);
  if (error != nullptr && error->message != nullptr) {
    text += ": ";
    text += error->message;
  }
  return text;
}

// Entries are stored with the schema's name (the attribute xdg:schema) but found by their two
// attributes alone, so that an entry that another client stored without the name is found too.
enum class SchemaUse { kStore, kFind };

std::unique_ptr<SecretSchema, SchemaDeleter> make_schema(const EntryName& name, SchemaUse use) {
  const auto flags = use == SchemaUse::kStore ? SECRET_SCHEMA_NONE : SECRET_SCHEMA_DONT_MATCH_NAME;
  return std::unique_ptr<SecretSchema, SchemaDeleter>(
      secret_schema_new(name.schema.c_str(), flags, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

std::unique_ptr<GHashTable, HashTableDeleter> make_attributes(const EntryName& name) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(name.service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(name.account.c_str()));
  return std::unique_ptr<GHashTable, HashTableDeleter>(table);
}

// The service and its default collection, unlocked. No collection at all is not a failure:
// nothing can be stored in it yet.
struct OpenCollection {
  GObjectPtr<SecretService> service;
  GObjectPtr<SecretCollection> collection;
};

std::expected<OpenCollection, std::string> open_default_collection(Session& session) {
  std::string failure;
  GAsyncResult* result = session.run(
      [](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        // A service of our own (not the process-wide shared one), bound to this call's context.
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancel, done,
                            data);
      },
      failure);
  if (result == nullptr) return std::unexpected(failure);
  GError* raw_error = nullptr;
  GObjectPtr<SecretService> service(secret_service_open_finish(result, &raw_error));
  ErrorPtr error(raw_error);
  if (!service) return std::unexpected(describe(error.get(), "the Secret Service is not there"));

  SecretService* service_ptr = service.get();
  result = session.run(
      [service_ptr](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_collection_for_alias(service_ptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    cancel, done, data);
      },
      failure);
  if (result == nullptr) return std::unexpected(failure);
  raw_error = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_finish(result, &raw_error));
  error.reset(raw_error);
  if (error) return std::unexpected(describe(error.get(), "no default collection"));
  // A locked collection answers searches with nothing, which would read as "no entry"; and
  // unlocking it would mean a prompt that waits for a person.
  if (collection && secret_collection_get_locked(collection.get())) {
    return std::unexpected(std::string("the default collection is locked"));
  }
  return OpenCollection{std::move(service), std::move(collection)};
}

std::expected<ItemList, std::string> search(Session& session, SecretCollection* collection,
                                            const EntryName& name, bool load_secrets) {
  auto schema = make_schema(name, SchemaUse::kFind);
  auto attributes = make_attributes(name);
  const auto flags = static_cast<SecretSearchFlags>(
      SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
  std::string failure;
  GAsyncResult* result = session.run(
      [&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_collection_search(collection, schema.get(), attributes.get(), flags, cancel, done,
                                 data);
      },
      failure);
  if (result == nullptr) return std::unexpected(failure);
  GError* raw_error = nullptr;
  ItemList items(secret_collection_search_finish(collection, result, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return std::unexpected(describe(error.get(), "the search failed"));
  return items;
}

std::expected<void, std::string> delete_item(Session& session, SecretItem* item) {
  std::string failure;
  GAsyncResult* result =
      session.run([item](GCancellable* cancel, GAsyncReadyCallback done,
                         gpointer data) { secret_item_delete(item, cancel, done, data); },
                  failure);
  if (result == nullptr) return std::unexpected(failure);
  GError* raw_error = nullptr;
  const bool deleted = secret_item_delete_finish(item, result, &raw_error);
  ErrorPtr error(raw_error);
  if (!deleted) return std::unexpected(describe(error.get(), "the entry was not deleted"));
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, std::string> get_secret(
    const EntryName& name, std::chrono::milliseconds timeout) {
  Session session(timeout);
  auto opened = open_default_collection(session);
  if (!opened) return std::unexpected(opened.error());
  if (!opened->collection) return std::optional<std::string>();
  auto items = search(session, opened->collection.get(), name, /*load_secrets=*/true);
  if (!items) return std::unexpected(items.error());
  if (!*items) return std::optional<std::string>();
  auto* item = SECRET_ITEM(items->get()->data);
  std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
  if (!value) return std::unexpected(std::string("the entry's secret could not be loaded"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

std::expected<void, std::string> set_secret(const EntryName& name, std::string_view label,
                                            std::string_view secret,
                                            std::chrono::milliseconds timeout) {
  Session session(timeout);
  auto opened = open_default_collection(session);
  if (!opened) return std::unexpected(opened.error());
  if (!opened->collection) return std::unexpected(std::string("no default collection"));
  auto schema = make_schema(name, SchemaUse::kStore);
  auto attributes = make_attributes(name);
  const std::string label_text(label);
  std::unique_ptr<SecretValue, ValueDeleter> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  SecretCollection* collection = opened->collection.get();
  std::string failure;
  GAsyncResult* result = session.run(
      [&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_item_create(collection, schema.get(), attributes.get(), label_text.c_str(),
                           value.get(), SECRET_ITEM_CREATE_REPLACE, cancel, done, data);
      },
      failure);
  if (result == nullptr) return std::unexpected(failure);
  GError* raw_error = nullptr;
  GObjectPtr<SecretItem> item(secret_item_create_finish(result, &raw_error));
  ErrorPtr error(raw_error);
  if (!item) return std::unexpected(describe(error.get(), "the entry was not stored"));
  // Replacing matches the schema's name too: an entry of the same names that another client
  // stored without it would otherwise stay beside the new one. It goes only after the new one
  // is in place, so a reader never finds no entry in between.
  auto items = search(session, collection, name, /*load_secrets=*/false);
  if (!items) return std::unexpected(items.error());
  const char* created = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.get()));
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    auto* other = SECRET_ITEM(node->data);
    if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(other)), created) == 0) continue;
    if (auto deleted = delete_item(session, other); !deleted) return deleted;
  }
  return {};
}

std::expected<bool, std::string> delete_secret(const EntryName& name,
                                               std::chrono::milliseconds timeout) {
  Session session(timeout);
  auto opened = open_default_collection(session);
  if (!opened) return std::unexpected(opened.error());
  if (!opened->collection) return false;
  auto items = search(session, opened->collection.get(), name, /*load_secrets=*/false);
  if (!items) return std::unexpected(items.error());
  bool deleted_any = false;
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    if (auto deleted = delete_item(session, SECRET_ITEM(node->data)); !deleted) {
      return std::unexpected(deleted.error());
    }
    deleted_any = true;
  }
  return deleted_any;
}

}  // namespace quillet::vault
