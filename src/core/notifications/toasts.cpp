#include "notifications/toasts.h"

#include "text/utf8.h"

namespace tidewell::notifications {
namespace {

// The length of the UTF-8 sequence that starts with `lead` (the text is well-formed here).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// XML 1.0's Char production: tab, line feed, carriage return, and everything from U+0020 except
// the surrogates (which well-formed UTF-8 never holds) and U+FFFE and U+FFFF. A document holding
// any other character is not well-formed, even as a character reference, so those are dropped.
bool allowed_in_xml(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (lead < 0x20) return lead == '\t' || lead == '\n' || lead == '\r';
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  return !(sequence.size() == 3 && lead == 0xEF && static_cast<unsigned char>(sequence[1]) == 0xBF &&
           static_cast<unsigned char>(sequence[2]) >= 0xBE);
}

// `text` as XML character data, fit for an element's content and for a quoted attribute alike.
std::string xml_text(std::string_view text, std::size_t max_code_points) {
  const std::string valid = text::replace_invalid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(valid[i]));
    const std::string_view sequence(valid.data() + i, length);
    i += length;
    if (!allowed_in_xml(sequence)) continue;
    if (kept == max_code_points) {
      out += "\xE2\x80\xA6";  // U+2026, where the text was cut
      break;
    }
    ++kept;
    switch (sequence[0]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += sequence;
    }
  }
  return out;
}

}  // namespace

std::string toast_launch_argument(std::uint64_t notification_id) {
  return "tidewell-notification:" + std::to_string(notification_id);
}

std::string toast_xml(std::string_view title, std::string_view body, std::string_view launch) {
  // Nothing but the two texts: no image, sound, actions or scenario, so the platform shows its
  // defaults with the registered name and icon.
  return "<toast launch=\"" + xml_text(launch, launch.size()) + "\"><visual><binding template=\"ToastGeneric\"><text>" +
         xml_text(title, kMaxToastTitleCodePoints) + "</text><text>" + xml_text(body, kMaxToastBodyCodePoints) +
         "</text></binding></visual></toast>";
}

std::vector<deep_links::RegistryValue> windows_toast_registration(std::string_view app_user_model_id,
                                                                  std::string_view display_name,
                                                                  std::string_view icon_path) {
  // The key the notification platform reads an unpackaged program's sender from; without it a
  // toast shows the bare ID and no icon.
  const std::string key = "Software\\Classes\\AppUserModelId\\" + std::string(app_user_model_id);
  return {
      {key, "DisplayName", std::string(display_name)},
      {key, "IconUri", std::string(icon_path)},
  };
}

}  // namespace tidewell::notifications
