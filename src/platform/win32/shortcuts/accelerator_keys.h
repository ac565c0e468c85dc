#pragma once
// The window's keyboard shortcuts on WebView2: the runtime reports each key before the page sees
// it (AcceleratorKeyPressed), and the core's shortcut table says which command it runs and
// whether the page sees it first.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "shortcuts/shortcuts.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

struct KeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
};

// The modifiers held now, as the UI thread's keyboard state has them.
KeyModifiers held_modifiers();

// The table's trigger text for a virtual key with modifiers ("<Control>r", "<Alt>Left", "F11");
// empty for a key the table cannot name.
std::string trigger_for_key(UINT virtual_key, KeyModifiers modifiers);

// A key down that runs a shell-first command is handled (the page and the runtime never see it)
// and `run` runs the command. A key of a page-first command (find, print, the shortcuts list) goes
// on to the page and runs the command as well: the window turns the runtime's own browser keys off,
// so the runtime no longer acts on it. Every other key goes on as it is.
HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args, KeyModifiers modifiers,
                           const std::function<void(shortcuts::Command)>& run);

}  // namespace tidewell::platform::win32
