/*
 * Installs the content rules for a host through a chain of asynchronous store calls. The compiled
 * form is looked up under a name derived from the rule text; a miss leads to compiling and saving
 * it, and both routes meet in use_filter, which adds the filter, reports success and then starts
 * the removal of outdated compilations. A single heap-allocated request passes from callback to
 * callback as user data, so each step owns it until it hands it on or returns.
 */
#include "gtk/navigation/content_filter.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "gtk/common/webkit_ptr.h"
#include "log/caught.h"
#include "log/log.h"
#include "navigation/top_level_rules.h"

namespace tidewell::platform {
namespace {

// Every compilation of the top-level rules is stored under this prefix and a digest of their text.
constexpr std::string_view kFilterPrefix = "top-level-documents-";

struct FilterRequest {
  // References of its own, so the store and the manager outlive the wait for each callback.
  GObjectPtr<WebKitUserContentFilterStore> store;
  GObjectPtr<WebKitUserContentManager> content;
  std::string identifier;
  // Read only when the lookup misses and the text has to be compiled.
  std::string rules;
  std::function<void(Status)> done;
};

// Separate from FilterRequest, which is freed when use_filter returns, while the listing is still
// pending.
struct PruneRequest {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::string keep;
};

// A failure is only logged: the filter in use is already added, and the next start's pruning finds
// the leftover again.
void on_removed(GObject* store, GAsyncResult* result, gpointer) noexcept {
  GErrorPtr error;
  webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, out(error));
  if (error) log::warn("could not remove outdated content rules", {{"error", error_text(error.get())}});
}

// Compilations of earlier rule texts are never read again: remove them, so the cache holds one.
void on_identifiers(GObject* store, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<PruneRequest>(data);
  const StrvPtr identifiers(
      webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result));
  // The list ends with a null entry; a null list skips the loop.
  for (gchar** id = identifiers.get(); id != nullptr && *id != nullptr; ++id) {
    const std::string_view name(*id);
    // The prefix test spares entries stored for other purposes, and the second test spares the
    // compilation just added.
    if (name.starts_with(kFilterPrefix) && name != request->keep) {
      webkit_user_content_filter_store_remove(request->store.get(), *id, nullptr, &on_removed, nullptr);
    }
  }
}

// The filter goes in before done runs, because done may start the first load at once. Pruning
// comes last and cannot delay or change the outcome.
void use_filter(std::unique_ptr<FilterRequest> request, const UserContentFilterPtr& filter) {
  webkit_user_content_manager_add_filter(request->content.get(), filter.get());
  request->done(ok());
  webkit_user_content_filter_store_fetch_identifiers(
      request->store.get(), nullptr, &on_identifiers,
      give_user_data(std::make_unique<PruneRequest>(
          PruneRequest{GObjectPtr<WebKitUserContentFilterStore>(
                           WEBKIT_USER_CONTENT_FILTER_STORE(g_object_ref(request->store.get()))),
                       request->identifier})));
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<FilterRequest>(data);
  GErrorPtr error;
  const UserContentFilterPtr filter(
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, out(error)));
  // done is the caller's code and may throw; an exception leaving this noexcept callback would end
  // the program.
  try {
    if (!filter) {
      request->done(Error{"cannot compile the top-level content rules: " + error_text(error.get())});
      return;
    }
    use_filter(std::move(request), filter);
  } catch (...) {
    log::log_caught("adding the compiled content rules failed");
  }
}

void on_loaded(GObject* store, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<FilterRequest>(data);
  GErrorPtr error;
  const UserContentFilterPtr filter(
      webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, out(error)));
  try {
    // A failed load is not reported through done; it only leads to compiling.
    if (filter) {
      use_filter(std::move(request), filter);
      return;
    }
    // Not compiled yet for these rules (a first start, or a program with other rules), or unreadable.
    log::debug("compiling the top-level content rules", {{"error", error_text(error.get())}});
    const BytesPtr source(g_bytes_new(request->rules.data(), request->rules.size()));
    // Taken out before the call: arguments are evaluated in no fixed order, so the move below
    // could empty request before it is read.
    WebKitUserContentFilterStore* filters = request->store.get();
    const std::string identifier = request->identifier;
    webkit_user_content_filter_store_save(filters, identifier.c_str(), source.get(), nullptr, &on_saved,
                                          give_user_data(std::move(request)));
  } catch (...) {
    log::log_caught("reading the compiled content rules failed");
  }
}

}  // namespace

void add_top_level_filter(WebKitUserContentManager* content, WebKitNetworkSession* session, std::string_view host,
                          std::function<void(Status)> done) {
  WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(session);
  const char* base = webkit_website_data_manager_get_base_cache_directory(data);
  // Without a cache directory for the session, the folder goes under the user's cache directory.
  GCharPtr folder(g_build_filename(base != nullptr ? base : g_get_user_cache_dir(), "content-rules", nullptr));
  std::string rules = navigation::top_level_content_rules(host);
  // Computed before rules is moved into the request. SHA-256 gives 64 hex digits, so with the
  // 20-character prefix an identifier has 84 characters, and any change to the text gives another
  // one.
  GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules.data(), static_cast<gssize>(rules.size())));
  // The new store's reference is adopted, while content belongs to the caller and gets an extra
  // one.
  auto request = std::make_unique<FilterRequest>(FilterRequest{
      adopt(webkit_user_content_filter_store_new(folder.get())),
      GObjectPtr<WebKitUserContentManager>(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
      std::string(kFilterPrefix) + digest.get(),
      std::move(rules),
      std::move(done),
  });
  WebKitUserContentFilterStore* filters = request->store.get();
  const std::string identifier = request->identifier;
  webkit_user_content_filter_store_load(filters, identifier.c_str(), nullptr, &on_loaded,
                                        give_user_data(std::move(request)));
}

}  // namespace tidewell::platform
