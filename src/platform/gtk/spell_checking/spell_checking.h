#pragma once
#include <webkit/webkit.h>

namespace tidewell::platform {

// Turns on spell checking in the text fields of every web view of `context`, in the languages of
// the user's locale for which a dictionary is installed.
// Nothing when the locale names no language.
void enable_spell_checking(WebKitWebContext* context);

// The same, for `view`'s context, once its first load has finished (or its error page has been
// shown): loading the dictionaries takes the UI thread for a while, which the first page should not
// wait for, and no text is typed before there is a page.
void enable_spell_checking_after_first_load(WebKitWebView* view);

}  // namespace tidewell::platform
