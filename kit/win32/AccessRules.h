#pragma once
// Whether access lists leave this process's user the right to delete a file, which renaming it
// needs too.

#include <string>

#include "WinTypes.h"

// Whether a file guarded by the access list of rules and owned as owned says (owner and group)
// lets this process's user delete it. False when the system cannot tell.
bool odAccessListLetsUserDelete(PSECURITY_DESCRIPTOR rules, PSECURITY_DESCRIPTOR owned);

// Whether the folder at path lets this process's user delete any file in it, whatever the
// file's own list says. False when the system cannot tell.
bool odFolderLetsUserDelete(const std::wstring& path);

// Whether the file at path, given the access list of rules instead of its own, could still be
// deleted and renamed by this process's user, through its own list or through its folder.
bool odUserMayDeleteUnder(PSECURITY_DESCRIPTOR rules, const std::wstring& path);
