#pragma once
// Modules linked into the program and found by name through a static table.

#include <atomic>

#include "RxModule.h"

// A module class T made into a module object: atomic reference count and name.
// Releasing never deletes it; the linker deletes it through deleteModule on unload.
template <class T>
class OdRxStaticModule : public T {
 public:
  explicit OdRxStaticModule(const OdString& name) : m_name(name) {}

  // Creator for a static module table entry; the linker owns the result.
  static OdRxModule* createModule(const OdString& name) { return new OdRxStaticModule(name); }

  void addRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() override { m_refs.fetch_sub(1, std::memory_order_acq_rel); }
  long numRefs() const override { return m_refs.load(std::memory_order_acquire); }
  OdString moduleName() const override { return m_name; }
  void deleteModule() override { delete this; }

 private:
  std::atomic<long> m_refs{0};
  OdString m_name;
};

typedef OdRxModule* (*OdRxModuleCreator)(const OdString& requestedName);

// One entry of a program's static module table; an entry with an empty name ends the table.
struct OdRxStaticModuleEntry {
  const wchar_t* name;
  OdRxModuleCreator creator;
};

// Registers the table the dynamic linker resolves names against; call before odrxInitialize.
// The table must outlive the kit's run.
void odrxInitStaticModuleMap(const OdRxStaticModuleEntry* table);
