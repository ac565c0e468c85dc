#pragma once
// The spell-checking languages for the user's locale.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::spell_checking {

// The dictionaries to ask for, in order of preference, from the locale names the user's settings
// give (LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as GLib lists them: "de_CH.UTF-8", "de_CH", "de").
// Codesets and modifiers are dropped ("sr_RS@latin" asks for "sr_RS"), the C and POSIX locales
// name no language, and each language appears once.
std::vector<std::string> spell_checking_languages(std::span<const std::string_view> locale_names);

}  // namespace tidewell::spell_checking
