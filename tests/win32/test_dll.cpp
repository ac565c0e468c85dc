// A DLL with nothing in it, for the process helper to look for in folders the shell's DLL search
// must or must not reach.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
