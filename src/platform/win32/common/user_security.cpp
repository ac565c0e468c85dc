/*
 * Finds the user of the current process and uses that user's SID, as text, to build a descriptor
 * for new objects and to check who owns an existing one. The SID travels as a UTF-8 string and is
 * turned back into wide text or a binary SID where a call needs it. Failures come back as errors
 * in the result.
 */
#include "win32/common/user_security.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "win32/common/text.h"

namespace tidewell::platform::win32 {

Result<std::string> current_user_sid() {
  UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) {
    return last_error("cannot open the process token");
  }
  DWORD size = 0;
  // This call has no buffer, so it is expected to fail; it is made for the needed size, and a size
  // still at 0 is the real failure.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return last_error("cannot read the token's user");
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return last_error("cannot read the token's user");
  }
  // The SID lies inside the buffer and is reached by pointer, so the buffer must outlive the
  // conversion below.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return last_error("cannot write the user's SID");
  const UniqueLocalMemory owned(text);
  return to_utf8(text);
}

Result<UniqueLocalMemory> only_user_descriptor(const std::string& user_sid) {
  // Owner: the user. DACL, protected from inheritance ("P"): one entry allowing (A) generic all
  // (GA) to the user. Anyone else, the local administrators included, is refused.
  const std::wstring sddl = L"O:" + to_wide(user_sid) + L"D:P(A;;GA;;;" + to_wide(user_sid) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return last_error("cannot build the pipe's security descriptor");
  }
  return UniqueLocalMemory(descriptor);
}

Result<bool> owned_by(HANDLE object, const std::string& user_sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor);
  // Takes ownership before the result is checked, so every return frees the descriptor. The owner
  // SID points into it, so it must live until the comparison is done.
  const UniqueLocalMemory owned_descriptor(descriptor);
  if (result != ERROR_SUCCESS) return error("cannot read the owner", result);
  PSID expected = nullptr;
  if (!ConvertStringSidToSidW(to_wide(user_sid).c_str(), &expected)) return last_error("cannot read the user's SID");
  const UniqueLocalMemory owned_expected(expected);
  // No owner at all says nothing about who made the object.
  if (owner == nullptr) return Error{"the object has no owner"};
  return EqualSid(owner, expected) != FALSE;
}

}  // namespace tidewell::platform::win32
