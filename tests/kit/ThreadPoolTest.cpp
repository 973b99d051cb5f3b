/*
 * Tests the thread-pool module loaded through the kit's static module table. On load it starts a
 * worker per logical processor and on unload it joins them. Entries posted to a multi-thread queue
 * run once, each on its own worker, holding a reference while they run, and errors from workers
 * reach wait() once. When no worker is free, the queue limit is reached, the system gave no
 * threads or the module is gone, entries run in the posting thread. RecordingAtom, Gate and
 * Arrivals let a test hold entries at a known point and wait until a given number have started.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "RxDynamicLinker.h"
#include "RxKit.h"
#include "RxObjectImpl.h"
#include "RxStaticModule.h"
#include "ShadowMemory.h"
#include "TempFileRegistry.h"
#include "ThreadPool.h"
#include "ThreadPoolModule.h"

namespace {

// Maps the name passed to loadApp to the module's factory; the entry with a null function ends the
// table.
const OdRxStaticModuleEntry kTable[] = {
    {L"ThreadPool", &OdRxStaticModule<ThreadPoolModule>::createModule},
    {L"", nullptr},
};

// A gate the test opens once; entries wait at it.
class Gate {
 public:
  // The flag is set under the lock and waiters are woken after it, so none can miss the change;
  // once open, the gate stays open for every later pass.
  void open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  // Blocks until open() has been called; returns at once after that.
  void pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

// Counts arrivals; a waiter returns once a given number has arrived.
class Arrivals {
 public:
  void arrive() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    m_changed.notify_all();
  }
  // Returns as soon as the count since construction reaches the number, so waitFor(n) after n
  // arrivals does not block.
  void waitFor(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_count >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

// Records each run's parameter and thread; can hold runs at a gate or make them raise.
class RecordingAtom : public OdApcAtom {
 public:
  enum class Failure { none, kitError, otherError };

  // Parameter and thread are recorded before arriving, so a test that has waited for arrivals sees
  // them; the failure check comes after the gate, so a held entry raises only once released.
  void run(OdApcParamType parameter) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      parameters.push_back(parameter);
      threads.insert(std::this_thread::get_id());
    }
    started.arrive();
    if (holdAtGate) gate.pass();
    // A failOn of -1 makes every run fail; the default -2 matches no parameter these tests post,
    // as they post values from 0 up.
    if (failOn == parameter || failOn < 0) {
      if (failure == Failure::kitError) throw OdError_FileNotFound(OdString(L"/missing/voxel"));
      if (failure == Failure::otherError) throw std::runtime_error("not a kit error");
    }
  }
  void runWithObject(OdRxObject*) override { ++objectRuns; }

  std::mutex mutex;
  std::vector<OdApcParamType> parameters;
  std::set<std::thread::id> threads;
  Arrivals started;
  Gate gate;
  bool holdAtGate = false;
  Failure failure = Failure::none;
  OdApcParamType failOn = -2;  // -1: every run fails
  int objectRuns = 0;
};

typedef OdSmartPtr<RecordingAtom> RecordingAtomPtr;

class ThreadPool : public ::testing::Test {
 protected:
  // Registers the module table, then starts the kit with the fixture's services.
  void SetUp() override {
    odrxInitStaticModuleMap(kTable);
    odrxInitialize(&m_services);
  }
  void TearDown() override {
    // One test uninitialises the kit itself before forking, so this checks first.
    if (odrxIsInitialized()) odrxUninitialize();
  }

  // Null if the loaded module does not answer the service's class query.
  static OdRxThreadPoolServicePtr loadService() {
    const OdRxModulePtr module = odrxDynamicLinker()->loadApp(L"ThreadPool");
    return odrxClassQuery<OdRxThreadPoolService>(module.get());
  }
  static RecordingAtomPtr newAtom() { return OdRxObjectImpl<RecordingAtom>::createObject(); }

  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(ThreadPool, module_answers_the_service_query_and_counts_processors) {
  const OdRxThreadPoolServicePtr service = loadService();
  ASSERT_FALSE(service.isNull());
  EXPECT_EQ(service->isA(), ThreadPoolModule::desc());
  EXPECT_GE(service->numLogicalProcessors(), 1u);
  EXPECT_EQ(service->numLogicalProcessors(), std::max(1u, std::thread::hardware_concurrency()));
}

// Counts the threads it ran on that have ended: a thread's thread_local objects are destroyed
// before a join of it returns, so the count is exact once the pool has joined its threads.
class ThreadEndAtom : public OdApcAtom {
 public:
  // The thread_local witness is made on a thread's first run and destroyed when that thread ends,
  // adding one to endedThreads; every run then waits at the gate.
  void run(OdApcParamType) override {
    thread_local EndWitness witness;
    witness.ended = &endedThreads;
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    started.arrive();
    gate.pass();
  }
  void runWithObject(OdRxObject*) override {}

  std::atomic<int> endedThreads{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  Arrivals started;
  Gate gate;

 private:
  struct EndWitness {
    std::atomic<int>* ended = nullptr;
    ~EndWitness() {
      if (ended) ++*ended;
    }
  };
};

TEST_F(ThreadPool, starts_a_thread_per_processor_on_load_and_joins_them_on_unload) {
  const OdSmartPtr<ThreadEndAtom> atom = OdRxObjectImpl<ThreadEndAtom>::createObject();
  unsigned processors = 0;
  {
    const OdRxThreadPoolServicePtr service = loadService();
    processors = service->numLogicalProcessors();
    EXPECT_EQ(static_cast<ThreadPoolModule*>(service.get())->numWorkerThreads(), processors);
    // One entry per processor, all held at once: each has a worker of its own.
    const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
    // Each entry blocks at the gate, so the started count can reach the processor count only with
    // that many threads running at once.
    for (unsigned i = 0; i < processors; ++i) queue->post(atom.get(), static_cast<OdApcParamType>(i));
    atom->started.waitFor(static_cast<int>(processors));
    atom->gate.open();
    queue->wait();
  }
  EXPECT_EQ(atom->threads.size(), processors);
  EXPECT_EQ(atom->threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(atom->endedThreads.load(), 0) << "workers live while the module is loaded";

  // Unloading joins the workers, so all their witnesses have been destroyed once this returns.
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"ThreadPool"));
  EXPECT_EQ(atom->endedThreads.load(), static_cast<int>(processors)) << "every worker is joined on unload";
}

TEST_F(ThreadPool, runs_every_posted_entry_once_on_pool_threads_and_drops_its_references) {
  const OdRxThreadPoolServicePtr service = loadService();
  const unsigned n = service->numLogicalProcessors();
  const RecordingAtomPtr atom = newAtom();
  atom->holdAtGate = true;
  const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  for (unsigned i = 0; i < n; ++i) queue->post(atom.get(), static_cast<OdApcParamType>(i));
  atom->started.waitFor(static_cast<int>(n));
  // n running entries hold one reference each, plus the test's own: n + 1.
  EXPECT_EQ(atom->numRefs(), static_cast<long>(n) + 1) << "each running entry holds a reference";
  atom->gate.open();
  queue->wait();

  // After wait, only the test's reference remains.
  EXPECT_EQ(atom->numRefs(), 1);
  std::vector<OdApcParamType> seen = atom->parameters;
  std::sort(seen.begin(), seen.end());
  std::vector<OdApcParamType> expected(n);
  for (unsigned i = 0; i < n; ++i) expected[i] = static_cast<OdApcParamType>(i);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(atom->threads.size(), n) << "all entries ran at once, each on its own thread";
  EXPECT_EQ(atom->threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(atom->objectRuns, 0);
}

// Entries make their run's temporary files: on the pool's threads they belong to the poster's run,
// and the threads belong to no run once the entries are done.
class ScopeAtom : public OdApcAtom {
 public:
  void run(OdApcParamType) override {
    const std::lock_guard<std::mutex> lock(mutex);
    seen.insert(OdTempFileScope::current());
  }
  void runWithObject(OdRxObject*) override {}

  std::mutex mutex;
  std::set<OdUInt64> seen;
};

TEST_F(ThreadPool, entries_run_in_the_posters_run_of_temporary_files) {
  const OdRxThreadPoolServicePtr service = loadService();
  const OdSmartPtr<ScopeAtom> atom = OdRxObjectImpl<ScopeAtom>::createObject();
  const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  OdUInt64 run = 0;
  {
    const OdTempFileScope scope;
    run = OdTempFileScope::current();
    // Four entries per processor, so workers take several entries each and every one must see the
    // poster's run.
    for (unsigned i = 0; i < 4 * service->numLogicalProcessors(); ++i) queue->post(atom.get(), 0);
    queue->wait();
  }
  EXPECT_EQ(atom->seen, std::set<OdUInt64>{run});
  atom->seen.clear();
  // Posted after the scope has ended, so the worker must report run 0.
  queue->post(atom.get(), 0);
  queue->wait();
  EXPECT_EQ(atom->seen, std::set<OdUInt64>{0}) << "a worker keeps no run of an earlier entry";
}

TEST_F(ThreadPool, wait_returns_at_once_when_nothing_was_posted) {
  const OdApcQueuePtr queue = loadService()->newMultiThreadQueue(0, 0, 0);
  EXPECT_NO_THROW(queue->wait());
}

// Only entry 0 raises and entry 1 still runs. wait() raises the error as an OdError carrying the
// same code and description, not as the derived type thrown on the worker.
TEST_F(ThreadPool, kit_error_on_a_pool_thread_reaches_wait_as_a_plain_copy) {
  const OdRxThreadPoolServicePtr service = loadService();
  const RecordingAtomPtr atom = newAtom();
  atom->failure = RecordingAtom::Failure::kitError;
  atom->failOn = 0;
  const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  queue->post(atom.get(), 0);
  queue->post(atom.get(), 1);

  const OdError_FileNotFound original(OdString(L"/missing/voxel"));
  bool caught = false;
  try {
    queue->wait();
  } catch (const OdError_FileNotFound&) {
    ADD_FAILURE() << "the error arrives as a copy of its OdError part";
  } catch (const OdError& e) {
    caught = true;
    EXPECT_EQ(e.code(), original.code());
    EXPECT_EQ(e.description(), original.description());
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(atom->parameters.size(), 2u) << "the other entry still ran";
  EXPECT_EQ(atom->numRefs(), 1);
  EXPECT_NO_THROW(queue->wait()) << "a failure is raised once";
}

TEST_F(ThreadPool, other_exception_on_a_pool_thread_reaches_wait_as_it_was) {
  const RecordingAtomPtr atom = newAtom();
  atom->failure = RecordingAtom::Failure::otherError;
  atom->failOn = 0;
  const OdApcQueuePtr queue = loadService()->newMultiThreadQueue(0, 0, 0);
  queue->post(atom.get(), 0);
  EXPECT_THROW(queue->wait(), std::runtime_error);
}

TEST_F(ThreadPool, several_failures_raise_one_exception) {
  const OdRxThreadPoolServicePtr service = loadService();
  const RecordingAtomPtr atom = newAtom();
  atom->failure = RecordingAtom::Failure::kitError;
  atom->failOn = -1;
  const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  const unsigned n = service->numLogicalProcessors();
  for (unsigned i = 0; i < n; ++i) queue->post(atom.get(), static_cast<OdApcParamType>(i));
  // n failures give one exception from wait, and the next wait raises nothing.
  EXPECT_THROW(queue->wait(), OdError);
  EXPECT_NO_THROW(queue->wait());
  EXPECT_EQ(atom->parameters.size(), n);
}

TEST_F(ThreadPool, entry_without_a_free_thread_runs_in_the_poster_and_raises_out_of_post) {
  const OdRxThreadPoolServicePtr service = loadService();
  const unsigned n = service->numLogicalProcessors();
  const RecordingAtomPtr busy = newAtom();
  busy->holdAtGate = true;
  const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  for (unsigned i = 0; i < n; ++i) queue->post(busy.get(), static_cast<OdApcParamType>(i));
  // Every worker is now held at the gate, so none is free for the next post.
  busy->started.waitFor(static_cast<int>(n));

  const RecordingAtomPtr extra = newAtom();
  extra->failure = RecordingAtom::Failure::kitError;
  extra->failOn = 7;
  // Parameter 3 does not fail; the entry runs inside post on this thread and drops its reference
  // before post returns.
  queue->post(extra.get(), 3);
  ASSERT_EQ(extra->threads.size(), 1u);
  EXPECT_EQ(*extra->threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(extra->numRefs(), 1) << "the inline entry has ended before post returns";
  // Parameter 7 fails, and the error leaves post with its derived type, unlike errors from
  // workers.
  EXPECT_THROW(queue->post(extra.get(), 7), OdError_FileNotFound) << "raised as it was, out of post";

  busy->gate.open();
  EXPECT_NO_THROW(queue->wait()) << "the inline failure is not raised again by wait";
}

// Exit codes of the forked child; the parent expects kRanInThePoster.
enum PoolChildExit { kRanInThePoster = 0, kThreadsStarted = 1, kNotInThePoster = 2, kRaised = 3 };

// In the child: an address space too small for one more thread's stack, so that the system
// starts none of the pool's threads, yet the pool loads and its entries run, in the poster.
[[noreturn]] void runPoolWithoutThreads(OdRxSystemServices* services) {
  // Larger than the stacks of the threads earlier tests joined, which the C library keeps for reuse.
  constexpr std::size_t stackSize = std::size_t{64} << 20;
  pthread_attr_t defaults;
  // New threads default to a 64 MiB stack, twice the room the cap below leaves.
  if (pthread_attr_init(&defaults) != 0 || pthread_attr_setstacksize(&defaults, stackSize) != 0 ||
      pthread_setattr_default_np(&defaults) != 0)
    _exit(kRaised);
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(kRaised);
  std::fclose(statm);
  // The cap is the current address space plus half of one such stack, so no new thread's stack
  // fits.
  const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + stackSize / 2;
  const rlimit cap{room, room};
  if (::setrlimit(RLIMIT_AS, &cap) != 0) _exit(kRaised);
  int result = kRanInThePoster;
  try {
    odrxInitialize(services);
    const OdRxModulePtr module = odrxDynamicLinker()->loadApp(L"ThreadPool");
    const OdRxThreadPoolServicePtr service = odrxClassQuery<OdRxThreadPoolService>(module.get());
    // If any worker started, the child reports that the premise did not hold.
    if (static_cast<ThreadPoolModule*>(service.get())->numWorkerThreads() != 0) _exit(kThreadsStarted);
    const RecordingAtomPtr atom = OdRxObjectImpl<RecordingAtom>::createObject();
    const OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
    for (OdApcParamType i = 0; i < 4; ++i) queue->post(atom.get(), i);
    queue->wait();
    // All four entries must have run, and all on this thread.
    if (atom->parameters.size() != 4 || atom->threads != std::set<std::thread::id>{std::this_thread::get_id()})
      result = kNotInThePoster;
  } catch (...) {
    result = kRaised;
  }
  // _exit skips the kit's shutdown and static destructors in the child.
  _exit(result);
}

TEST_F(ThreadPool, pool_the_system_gives_no_threads_runs_its_entries_in_the_poster) {
  if (vxtest::kShadowMemory) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
  odrxUninitialize();  // the child starts the kit afresh under its cap
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // runPoolWithoutThreads never returns, so the child does not go on into the parent's code.
  if (child == 0) runPoolWithoutThreads(&m_services);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kRanInThePoster);
}

TEST_F(ThreadPool, queue_limit_sends_further_entries_to_the_poster) {
  const RecordingAtomPtr atom = newAtom();
  atom->holdAtGate = true;
  // A limit of 1 as the second argument: with the first entry held, the second cannot be queued
  // and runs in the poster.
  const OdApcQueuePtr queue = loadService()->newMultiThreadQueue(0, 1, 0);
  queue->post(atom.get(), 0);
  atom->started.waitFor(1);
  std::thread::id ranOn;
  {
    const RecordingAtomPtr second = newAtom();
    queue->post(second.get(), 1);
    // Read inside the block, where second is still alive; its entry ran inline, so it has finished
    // by the time post returns.
    ranOn = *second->threads.begin();
  }
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  atom->gate.open();
  queue->wait();
}

TEST_F(ThreadPool, released_queue_lets_its_running_entries_end_first) {
  const RecordingAtomPtr atom = newAtom();
  atom->holdAtGate = true;
  {
    OdApcQueuePtr queue = loadService()->newMultiThreadQueue(0, 0, 0);
    queue->post(atom.get(), 0);
    atom->started.waitFor(1);
    std::thread opener([&] { atom->gate.open(); });
    // Releasing the queue waits for the held entry, which only the opener thread lets through;
    // afterwards no entry holds the atom.
    queue.release();
    opener.join();
  }
  EXPECT_EQ(atom->numRefs(), 1);
}

TEST_F(ThreadPool, queue_outliving_the_module_runs_entries_in_the_poster) {
  OdApcQueuePtr queue = loadService()->newMultiThreadQueue(0, 0, 0);
  // The queue outlives the unloaded module; with no workers left, its entries run in the poster.
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"ThreadPool"));
  const RecordingAtomPtr atom = newAtom();
  queue->post(atom.get(), 5);
  ASSERT_EQ(atom->threads.size(), 1u);
  EXPECT_EQ(*atom->threads.begin(), std::this_thread::get_id());
}

TEST_F(ThreadPool, rejects_unknown_queue_flags) {
  // A flag value of 1 is not accepted and raises OdError.
  EXPECT_THROW(loadService()->newMultiThreadQueue(1, 0, 0), OdError);
}

}  // namespace
