/*
 * Sets a web context's spell checking languages from the locale, either at once or when a view
 * first finishes loading. The delayed way connects a signal handler that removes itself and then
 * calls the immediate one with the view's context.
 */
#include "gtk/spell_checking/spell_checking.h"

#include <string>
#include <string_view>
#include <vector>

#include "log/caught.h"
#include "spell_checking/languages.h"

namespace tidewell::platform {

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = spell_checking::spell_checking_languages(names);
  // Given no language, WebKit would check in whichever dictionary it finds first.
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // WebKit skips languages it has no dictionary for.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

namespace {

void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Later loads emit this signal too, so the handler goes before the work and runs it once even if
  // that throws; the null matches the data given at connection.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_first_load_changed), nullptr);
  // An exception leaving a noexcept function would end the process.
  try {
    enable_spell_checking(webkit_web_view_get_context(view));
  } catch (...) {
    log::log_caught("spell checking set-up");
  }
}

}  // namespace

void enable_spell_checking_after_first_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_load_changed), nullptr);
}

}  // namespace tidewell::platform
