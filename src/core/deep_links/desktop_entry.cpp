#include "deep_links/desktop_entry.h"

#include "desktop_entry_template.h"

namespace tidewell::deep_links {
namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string desktop_entry(std::string_view exec_line, std::span<const std::string> schemes) {
  std::string mime_types;
  for (const std::string& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  std::string entry(kDesktopEntryTemplate);
  // The executable's path may hold any text, even a placeholder: it goes in last and is not rescanned.
  replace_all(entry, "{mime_types}", mime_types);
  replace_all(entry, "{exec}", exec_line);
  return entry;
}

}  // namespace tidewell::deep_links
