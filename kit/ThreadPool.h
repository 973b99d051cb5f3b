#pragma once
// The kit's thread-pool service: work items (atoms), queues that run them on pool
// threads, and the service the module "ThreadPool" answers.

#include <cstddef>

#include "RxModule.h"

typedef std::ptrdiff_t OdApcParamType;

// A unit of work posted to a queue; the same atom may be posted many times.
class OdApcAtom : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdApcAtom);

  // Entry point with an integer parameter.
  virtual void run(OdApcParamType parameter) = 0;
  // Entry point with an object parameter.
  virtual void runWithObject(OdRxObject* parameter) = 0;
};

typedef OdSmartPtr<OdApcAtom> OdApcAtomPtr;

// Runs posted atoms on free pool threads.
class OdApcQueue : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdApcQueue);

  // Runs atom->run(parameter) on a free pool thread, keeping a reference to the atom
  // until that entry has ended. When no pool thread is free the entry runs at once in
  // the calling thread, and whatever it raises leaves post; so does std::bad_alloc when there is
  // no memory to hand the entry to a pool thread.
  virtual void post(OdApcAtom* atom, OdApcParamType parameter) = 0;
  // Returns once every entry posted so far has ended and dropped its reference. When an
  // entry raised on a pool thread, raises the first such exception again: a kit error as
  // a copy of the OdError, any other exception as it was.
  virtual void wait() = 0;
};

typedef OdSmartPtr<OdApcQueue> OdApcQueuePtr;

// The service interface of the module "ThreadPool".
class OdRxThreadPoolService : public OdRxModule {
  ODRX_DECLARE_MEMBERS(OdRxThreadPoolService);

  // Logical processors of the machine; 1 when the system cannot tell, never 0.
  virtual unsigned numLogicalProcessors() const = 0;
  // A new queue with one reference. flags and reserved must be 0; maxParallel limits how
  // many of its entries may occupy pool threads at once (0: no limit of its own).
  virtual OdApcQueuePtr newMultiThreadQueue(unsigned flags, unsigned maxParallel, unsigned reserved) = 0;
};

typedef OdSmartPtr<OdRxThreadPoolService> OdRxThreadPoolServicePtr;
