#pragma once
// What the WebView2 SDK's header needs from the Windows SDK and Debian's MinGW-w64 has under
// another name or not at all, in this one place. It is on the include path of the code that
// includes the SDK, and of nothing else.
//
// EventToken.h: WebView2.h includes it by the Windows SDK's name; MinGW-w64 ships the same
// declaration of EventRegistrationToken as <eventtoken.h>, and Linux file names tell case apart.
//
// SAL macros (_In_, _Out_, _COM_Outptr_, _In_opt_ ...): not shimmed, since MinGW-w64's sal.h,
// which rpcndr.h brings in before the SDK's declarations, defines every one WebView2.h uses; the
// Windows build would fail on the first missing one, so a newer SDK that uses another is caught.
//
// XFG (DECLSPEC_XFGVIRT): not shimmed either: WebView2.h defines the macro itself, empty unless
// the compiler asks for extended flow guard, which only MSVC does.
#include <eventtoken.h>
