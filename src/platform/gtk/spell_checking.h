#pragma once
#include <webkit/webkit.h>

namespace tidewell::platform {

// Turns on spell checking in the text fields of every web view of `context`, in the languages of
// the user's locale for which a dictionary is installed.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace tidewell::platform
