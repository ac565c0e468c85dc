// Stands in for the program the system opens a link or a file with: writes its command line's
// arguments, one a line, to the file that TIDEWELL_TEST_RECORD names, and exits.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  wchar_t record[32768];
  if (GetEnvironmentVariableW(L"TIDEWELL_TEST_RECORD", record, 32768) == 0) return 2;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return 3;
  std::wstring text;
  for (int i = 1; i < count; ++i) text += std::wstring(arguments[i]) + L"\n";
  LocalFree(arguments);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  // Written to a side file and renamed, so a reader never sees half of it.
  const std::wstring partial = std::wstring(record) + L".partial";
  FILE* file = _wfopen(partial.c_str(), L"wb");
  if (file == nullptr) return 4;
  const bool written = std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
  if (std::fclose(file) != 0 || !written) return 5;
  return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
