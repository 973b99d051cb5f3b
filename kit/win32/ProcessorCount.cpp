#include "ProcessorCount.h"

#include "WinTypes.h"

namespace odos {

namespace {

struct ProcessorGroups {
  std::vector<unsigned> sizes;   // active processors of each group
  std::vector<KAFFINITY> masks;  // and which they are
};

// Asked once: the groups do not change while the program runs.
const ProcessorGroups& processorGroups() {
  static const ProcessorGroups groups = [] {
    ProcessorGroups found;
    DWORD bytes = 0;
    GetLogicalProcessorInformationEx(RelationGroup, nullptr, &bytes);
    if (bytes == 0) return found;
    std::vector<BYTE> buffer(bytes);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationGroup, info, &bytes) || info->Relationship != RelationGroup)
      return found;
    // The group records run on past the declared one-element array, inside the buffer.
    const PROCESSOR_GROUP_INFO* group = info->Group.GroupInfo;
    for (WORD g = 0; g < info->Group.ActiveGroupCount; ++g, ++group) {
      found.sizes.push_back(group->ActiveProcessorCount);
      found.masks.push_back(group->ActiveProcessorMask);
    }
    return found;
  }();
  return groups;
}

}  // namespace

unsigned logicalProcessorCount() {
  // GetSystemInfo and the C++ library see one processor group, at most 64 processors: they
  // count only when the system cannot count every group.
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return count > 0 ? count : 1;
}

void placeWorkerThread(unsigned index) {
  const ProcessorGroups& groups = processorGroups();
  // Before Windows 11 a new thread stays in its process's group; with one group it is there already.
  if (groups.sizes.size() < 2) return;
  const unsigned group = processorGroupOf(index, groups.sizes);
  GROUP_AFFINITY affinity{};
  affinity.Group = static_cast<WORD>(group);
  affinity.Mask = groups.masks[group];
  // A thread the system keeps where it was still does its share, only with fewer processors.
  SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

}  // namespace odos
