/*
 * Keeps one entry for each open file in the process, keyed by device and inode, listing each
 * handle's token and rights. tryRegister admits a handle only when its rights conflict with none
 * already listed. unregister drops a handle, and when the last one goes it erases the entry and
 * hands back any delete-on-close path. The caller must hold mutex() around both.
 */
#include "FileShareTable.h"

#include <algorithm>
#include <utility>

OdFileShareTable& OdFileShareTable::instance() {
  static OdFileShareTable table;
  return table;
}

bool OdFileShareTable::tryRegister(const OdFileIdentity& file, const OdFileRights& rights, bool deleteOnClose,
                                   const std::string& path, OdUInt64& token) {
  // A file seen for the first time gets an empty entry here; with no handles, any_of finds no
  // conflict, so the first handle always registers.
  OpenFile& open = m_files[file];
  const bool conflict = std::any_of(open.handles.begin(), open.handles.end(),
                                    [&](const auto& handle) { return rights.conflictsWith(handle.second); });
  if (conflict) {
    if (open.handles.empty()) m_files.erase(file);
    return false;
  }
  token = m_nextToken++;
  open.handles.emplace_back(token, rights);
  if (deleteOnClose) {
    open.deleteOnClose = true;
    open.deletePath = path;
  }
  return true;
}

std::string OdFileShareTable::unregister(const OdFileIdentity& file, OdUInt64 token) {
  const auto it = m_files.find(file);
  if (it == m_files.end()) return std::string();
  auto& handles = it->second.handles;
  handles.erase(std::remove_if(handles.begin(), handles.end(), [&](const auto& h) { return h.first == token; }),
                handles.end());
  if (!handles.empty()) return std::string();
  // Moved, not copied: a handle closes in destructors, where a failed allocation would end the process.
  std::string toDelete = it->second.deleteOnClose ? std::move(it->second.deletePath) : std::string();
  m_files.erase(it);
  return toDelete;
}
