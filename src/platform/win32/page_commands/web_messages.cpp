/*
 * Turns a page's web message into a command call and the command's outcome into a JSON reply.
 * on_web_message drops whatever is not a bridge request, then hands settings.page_command the
 * command, its arguments and the sender as the runtime reports it. The callback passed along with
 * them formats the result through reply_json and posts it with send, under the id the request came
 * with.
 */
#include "win32/page_commands/web_messages.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

#include "page_commands/page_script.h"

namespace tidewell::platform::win32 {
namespace {

constexpr const char* kChannel = page_commands::kBridgeChannel;

std::string reply_json(const nlohmann::json& id, const Result<std::string>& result) {
  nlohmann::json reply = {{"channel", kChannel}, {"kind", "reply"}, {"id", id}};
  if (!result) {
    reply["ok"] = false;
    reply["error"] = result.error();
    return reply.dump();
  }
  // The result is itself JSON text, parsed here so that it nests in the reply: {"a":1} reaches the
  // page as an object, not as a quoted string. Empty text does not parse and gives the error
  // reply.
  auto value = nlohmann::json::parse(result.value(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    reply["ok"] = false;
    reply["error"] = "the answer is not JSON";
  } else {
    reply["ok"] = true;
    reply["value"] = std::move(value);
  }
  return reply.dump();
}

}  // namespace

HRESULT on_web_message(const WindowSettings& settings, ICoreWebView2WebMessageReceivedEventArgs* args, bool top_level,
                       const std::string& view_url, SendJson send) {
  const std::string text = read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson);
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // The message is const, so operator[] may only follow a contains that found the key. Without an
  // integer id there is no reply at all, not even a refusal.
  if (!message.is_object() || message.value("channel", "") != kChannel || message.value("kind", "") != "request" ||
      !message.contains("id") || !message["id"].is_number_integer()) {
    return S_OK;
  }
  const nlohmann::json id = message["id"];
  if (!message.contains("cmd") || !message["cmd"].is_string() || !settings.page_command) {
    send(reply_json(id, Error{"command refused"}));
    return S_OK;
  }
  const std::string command = message["cmd"].get<std::string>();
  const std::string arguments = message.contains("args") ? message["args"].dump() : "{}";
  // The runtime's own word for the sending document's address.
  const std::string document_url = read_string(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source);
  const PageCommandSender sender{document_url, top_level, view_url};
  // The callback owns copies of id and send, so it still works after this function has returned.
  settings.page_command(command, arguments, sender,
                        [id, send = std::move(send)](Result<std::string> result) { send(reply_json(id, result)); });
  return S_OK;
}

}  // namespace tidewell::platform::win32
