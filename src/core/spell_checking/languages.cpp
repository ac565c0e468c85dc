#include "spell_checking/languages.h"

#include <algorithm>

namespace tidewell::spell_checking {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// language[_TERRITORY]: two or three letters, then optionally "_" and two or three letters or
// digits ("es_419"). Anything else is no dictionary name.
bool is_language_tag(std::string_view tag) {
  const auto underscore = tag.find('_');
  const std::string_view language = tag.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), is_letter)) {
    return false;
  }
  if (underscore == std::string_view::npos) return true;
  const std::string_view territory = tag.substr(underscore + 1);
  return territory.size() >= 2 && territory.size() <= 3 &&
         std::all_of(territory.begin(), territory.end(), [](char c) { return is_letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

std::vector<std::string> spell_checking_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> languages;
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    if (!is_language_tag(name)) continue;  // C, POSIX, empty and malformed names
    const std::string tag(name);
    if (std::find(languages.begin(), languages.end(), tag) == languages.end()) languages.push_back(tag);
  }
  return languages;
}

}  // namespace tidewell::spell_checking
