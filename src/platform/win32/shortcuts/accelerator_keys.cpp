#include "win32/shortcuts/accelerator_keys.h"

namespace tidewell::platform::win32 {
namespace {

// The key's name in the table's (GTK's) terms. Shift is part of the name for the keys whose
// shifted character the table names ("plus", "question"), and a modifier otherwise.
std::string key_name(UINT key, bool& shift_used) {
  shift_used = false;
  if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key - 'A' + 'a'));
  if (key >= '0' && key <= '9') return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return "KP_" + std::to_string(key - VK_NUMPAD0);
  switch (key) {
    case VK_LEFT: return "Left";
    case VK_RIGHT: return "Right";
    case VK_BROWSER_BACK: return "Back";
    case VK_BROWSER_FORWARD: return "Forward";
    case VK_APPS: return "Menu";
    case VK_ADD: return "KP_Add";
    case VK_SUBTRACT: return "KP_Subtract";
    case VK_OEM_MINUS: return "minus";
    // The "=" key, "+" with Shift on most layouts.
    case VK_OEM_PLUS: shift_used = true; return "plus";
    // The "/" key, "?" with Shift on the US layout.
    case VK_OEM_2: shift_used = true; return "question";
    default: return {};
  }
}

}  // namespace

KeyModifiers held_modifiers() {
  // The high bit: the key is down.
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  return {down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU)};
}

std::string trigger_for_key(UINT virtual_key, KeyModifiers modifiers) {
  bool shift_used = false;
  std::string name = key_name(virtual_key, shift_used);
  if (name.empty()) return {};
  if (shift_used) {
    // Unshifted, the key is "=" or "/": the table names the "=" key "equal" and has no "/".
    if (!modifiers.shift) name = virtual_key == VK_OEM_PLUS ? "equal" : "";
    if (name.empty()) return {};
  }
  std::string trigger;
  if (modifiers.control) trigger += "<Control>";
  if (modifiers.shift && !shift_used) trigger += "<Shift>";
  if (modifiers.alt) trigger += "<Alt>";
  return trigger + name;
}

HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args, KeyModifiers modifiers,
                           const std::function<void(shortcuts::Command)>& run) {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
  const auto command = shortcuts::command_for(trigger_for_key(key, modifiers));
  // The menu key and Shift+F10 open the runtime's own context menu, at the focused element.
  if (!command || *command == shortcuts::Command::ContextMenu) return S_OK;
  bool page_first = false;
  for (const shortcuts::Shortcut& shortcut : shortcuts::table()) {
    if (shortcut.command != *command) continue;
    page_first = shortcut.order == shortcuts::Order::PageFirst;
    break;
  }
  if (!page_first) args->put_Handled(TRUE);
  run(*command);
  return S_OK;
}

}  // namespace tidewell::platform::win32
