/*
 * Answers whether this process's user could delete a file, using AccessCheck against descriptors
 * read from the file system or assembled here. odUserMayDeleteUnder first pairs a proposed access
 * list with the file's real owner and group and asks for DELETE. If that fails, it falls back to
 * the folder's FILE_DELETE_CHILD right. Any failing system call makes the answer false.
 */
#include "AccessRules.h"

#include <vector>

#include "FileSystem.h"
#include "SystemPath.h"

namespace {

// Owner, group and access list: what the system's access check needs of a descriptor.
constexpr SECURITY_INFORMATION kCheckedParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The system's access check of this process's user for wanted under descriptor.
bool granted(PSECURITY_DESCRIPTOR descriptor, DWORD wanted) {
  HANDLE processToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &processToken)) return false;
  HANDLE token = nullptr;
  // AccessCheck takes an impersonation token, not the process's primary one, so an
  // identification-level copy is made.
  const BOOL duplicated = DuplicateToken(processToken, SecurityIdentification, &token);
  CloseHandle(processToken);
  if (!duplicated) return false;
  // Maps generic rights in wanted to the file-specific rights the access list grants.
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  // Room for eight privileges; should AccessCheck need more, it fails and the answer is false.
  std::vector<BYTE> privileges(sizeof(PRIVILEGE_SET) + 8 * sizeof(LUID_AND_ATTRIBUTES));
  DWORD privilegesSize = static_cast<DWORD>(privileges.size());
  DWORD grantedAccess = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(descriptor, token, wanted, &mapping,
                                   reinterpret_cast<PPRIVILEGE_SET>(privileges.data()), &privilegesSize,
                                   &grantedAccess, &allowed);
  CloseHandle(token);
  return checked && allowed;
}

std::vector<BYTE> securityOf(const std::wstring& path, SECURITY_INFORMATION parts) {
  const std::wstring systemPath = SystemPath(path.c_str());
  DWORD needed = 0;
  // The first call only reports the size needed; a zero size or a failing second call leaves the
  // vector empty, which callers read as cannot tell.
  GetFileSecurityW(systemPath.c_str(), parts, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  if (needed == 0 || !GetFileSecurityW(systemPath.c_str(), parts, descriptor.data(), needed, &needed))
    descriptor.clear();
  return descriptor;
}

}  // namespace

bool odAccessListLetsUserDelete(PSECURITY_DESCRIPTOR rules, PSECURITY_DESCRIPTOR owned) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  PSID owner = nullptr;
  PSID group = nullptr;
  if (!GetSecurityDescriptorDacl(rules, &present, &list, &defaulted) ||
      !GetSecurityDescriptorOwner(owned, &owner, &defaulted) ||
      !GetSecurityDescriptorGroup(owned, &group, &defaulted) || owner == nullptr || group == nullptr)
    return false;
  if (!present || list == nullptr) return true;  // no list at all: nothing is kept from anyone
  // An absolute descriptor holds pointers to the owner, group and list, so rules and owned must
  // stay alive until the check below is done.
  SECURITY_DESCRIPTOR combined;
  if (!InitializeSecurityDescriptor(&combined, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&combined, owner, FALSE) || !SetSecurityDescriptorGroup(&combined, group, FALSE) ||
      !SetSecurityDescriptorDacl(&combined, present, list, FALSE))
    return false;
  return granted(&combined, DELETE);
}

bool odFolderLetsUserDelete(const std::wstring& path) {
  // An empty path stands for the current folder.
  std::vector<BYTE> descriptor = securityOf(path.empty() ? std::wstring(L".") : path, kCheckedParts);
  return !descriptor.empty() && granted(descriptor.data(), FILE_DELETE_CHILD);
}

bool odUserMayDeleteUnder(PSECURITY_DESCRIPTOR rules, const std::wstring& path) {
  std::vector<BYTE> owned = securityOf(path, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION);
  if (!owned.empty() && odAccessListLetsUserDelete(rules, owned.data())) return true;
  return odFolderLetsUserDelete(odFolderOfPath(OdString(path)).wstr());
}
