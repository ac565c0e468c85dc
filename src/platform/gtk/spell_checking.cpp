/*
 * Turns the user's locale names into a null-terminated array of C strings, gives it to the web
 * context and then switches checking on.
 */
#include "gtk/spell_checking.h"

#include <string>
#include <string_view>
#include <vector>

#include "spell_checking/languages.h"

namespace tidewell::platform {

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = spell_checking::spell_checking_languages(names);
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  // The array borrows its characters from `languages`, which must therefore stay unchanged until
  // the setter has returned.
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // WebKit skips languages it has no dictionary for.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace tidewell::platform
