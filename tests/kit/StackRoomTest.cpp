// Stack room taken at the start stays usable once the address space is full: under a cap of it,
// the main thread's stack could otherwise not grow, and the process would end with SIGSEGV.

#include <gtest/gtest.h>
#include <alloca.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "OsServices.h"
#include "ShadowMemory.h"

namespace {

// The address space the process holds now, so that a cap of it leaves no room at all.
rlim_t addressSpaceNow() {
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// The size of the main thread's stack as mapped now: deeper than that, it has to grow.
std::size_t stackMappedNow() {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return 0;
  char line[512];
  std::size_t size = 0;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long low = 0, high = 0;
    if (std::strstr(line, "[stack]") != nullptr && std::sscanf(line, "%lx-%lx", &low, &high) == 2) size = high - low;
  }
  std::fclose(maps);
  return size;
}

__attribute__((noinline)) int useStack(std::size_t bytes) {
  auto* const area = static_cast<volatile char*>(alloca(bytes));
  for (std::size_t at = 0; at < bytes; at += 4096) area[at] = static_cast<char>(at);
  return area[bytes / 2];
}

// In a child: reserves room (or not), fills the address space up to a cap, then uses the stack.
int stackUseUnderCap(bool reserve) {
  // Past what the stack's mapping holds now, by a margin the room covers.
  const std::size_t used = stackMappedNow() + (std::size_t{256} << 10);
  const pid_t child = ::fork();
  if (child == 0) {
    if (reserve) odos::reserveStack(used + (std::size_t{256} << 10));
    const rlim_t now = addressSpaceNow();
    const rlimit cap{now, now};
    if (now == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
    useStack(used);
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(StackRoom, room_taken_before_the_address_space_is_full_is_there_after) {
  if (vxtest::kShadowMemory) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
  const int without = stackUseUnderCap(false);
  ASSERT_TRUE(WIFSIGNALED(without) && WTERMSIG(without) == SIGSEGV)
      << "without the room, the stack cannot grow under the cap (status " << without << ")";
  const int with = stackUseUnderCap(true);
  ASSERT_TRUE(WIFEXITED(with)) << "ended by signal " << WTERMSIG(with);
  EXPECT_EQ(WEXITSTATUS(with), 0);
}

}  // namespace
