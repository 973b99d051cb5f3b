/*
 * Runs the kit's module linker over a static module table and checks name resolution, load and
 * unload reference counting, and shutdown. The fixture installs the table and starts the kit with
 * its own services for each test. It stops the kit afterwards unless the test already did. Modules
 * count initApp and uninitApp calls in two globals that SetUp resets.
 */
#include <gtest/gtest.h>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "RxDynamicLinker.h"
#include "RxKit.h"
#include "RxObjectImpl.h"
#include "RxStaticModule.h"

namespace {

int g_inits = 0;
int g_uninits = 0;

class CountingModule : public OdRxModule {
  ODRX_DECLARE_MEMBERS(CountingModule);
  void initApp() override { ++g_inits; }
  void uninitApp() override { ++g_uninits; }
};
ODRX_DEFINE_MEMBERS(CountingModule, OdRxModule)

class OtherModule : public CountingModule {};

// The empty entry ends the table, so AfterTheEnd, listed after it, does not resolve.
const OdRxStaticModuleEntry kTable[] = {
    {L"Alpha", &OdRxStaticModule<CountingModule>::createModule},
    {L"Beta", &OdRxStaticModule<OtherModule>::createModule},
    {L"", nullptr},
    {L"AfterTheEnd", &OdRxStaticModule<CountingModule>::createModule},
};

// The kit running over the test table for the length of one test.
class DynamicLinker : public ::testing::Test {
 protected:
  void SetUp() override {
    g_inits = g_uninits = 0;
    odrxInitStaticModuleMap(kTable);
    odrxInitialize(&m_services);
  }
  // Stops the kit only if a test left it running; several tests stop it themselves.
  void TearDown() override {
    if (odrxIsInitialized()) odrxUninitialize();
  }
  OdRxDynamicLinker& linker() { return *odrxDynamicLinker(); }

  OdStaticRxObject<ExSystemServices> m_services;
};

// A requested module name and whether the linker must find it.
struct Resolution {
  const wchar_t* requested;
  bool resolves;
};

class DynamicLinkerResolution : public DynamicLinker, public ::testing::WithParamInterface<Resolution> {};

// Matching is exact and case-sensitive, with one lowercase .tx suffix allowed. The loaded module
// reports the very name it was requested by.
TEST_P(DynamicLinkerResolution, resolves_exact_name_or_name_with_tx_only) {
  const Resolution& r = GetParam();
  const OdRxModulePtr module = linker().loadModule(r.requested, true);
  EXPECT_EQ(module.isNull(), !r.resolves) << OdString(r.requested).toUtf8();
  if (module) {
    EXPECT_EQ(module->moduleName(), OdString(r.requested));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, DynamicLinkerResolution,
                         ::testing::Values(Resolution{L"Alpha", true}, Resolution{L"Alpha.tx", true},
                                           Resolution{L"Beta.tx", true}, Resolution{L"alpha", false},
                                           Resolution{L"ALPHA.tx", false}, Resolution{L"Alpha.TX", false},
                                           Resolution{L"Alpha.tx.tx", false}, Resolution{L"Alph", false},
                                           Resolution{L"", false}, Resolution{L"AfterTheEnd", false}));

// With the silent flag a missing module is just null. Without it, loadModule raises
// OdError_FileNotFound carrying the requested name, and loadApp raises the same. Failed loads
// leave nothing registered.
TEST_F(DynamicLinker, unresolved_name_raises_file_not_found_unless_silent) {
  EXPECT_TRUE(linker().loadModule(L"Gamma", true).isNull());
  try {
    linker().loadModule(L"Gamma", false);
    FAIL() << "no error raised";
  } catch (const OdError_FileNotFound& e) {
    EXPECT_EQ(e.fileName(), OdString(L"Gamma"));
  }
  EXPECT_THROW(linker().loadApp(L"Gamma"), OdError_FileNotFound);
  EXPECT_EQ(linker().numModules(), 0);
}

// Alpha and Alpha.tx name one module: the second load returns the same object with one more
// reference, and initApp is not run again.
TEST_F(DynamicLinker, loading_again_gives_the_same_object_with_one_more_reference) {
  const OdRxModulePtr first = linker().loadModule(L"Alpha");
  const long refsAfterFirst = first->numRefs();
  const OdRxModulePtr second = linker().loadModule(L"Alpha.tx");
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(first->numRefs(), refsAfterFirst + 1);
  EXPECT_EQ(g_inits, 1);
  EXPECT_EQ(linker().numModules(), 1);
}

// unloadModule returns false while a caller still holds a reference. Once that reference is
// released, unloading by either name form runs uninitApp, and a second unload finds nothing.
TEST_F(DynamicLinker, unload_waits_until_only_the_linker_holds_the_module) {
  OdRxModulePtr module = linker().loadModule(L"Alpha");
  EXPECT_FALSE(linker().unloadModule(L"Alpha"));
  EXPECT_TRUE(linker().isModuleLoaded(L"Alpha"));
  EXPECT_EQ(g_uninits, 0);
  module.release();
  EXPECT_TRUE(linker().unloadModule(L"Alpha.tx"));
  EXPECT_FALSE(linker().isModuleLoaded(L"Alpha"));
  EXPECT_EQ(g_uninits, 1);
  EXPECT_FALSE(linker().unloadModule(L"Alpha"));
}

TEST_F(DynamicLinker, reload_after_unload_makes_a_fresh_module) {
  linker().loadModule(L"Alpha");
  EXPECT_TRUE(linker().unloadModule(L"Alpha"));
  EXPECT_FALSE(linker().loadModule(L"Alpha").isNull());
  // A second initApp shows a new module was created rather than the old one revived.
  EXPECT_EQ(g_inits, 2);
}

TEST_F(DynamicLinker, stop_unloads_every_module_left_loaded) {
  linker().loadModule(L"Alpha");
  linker().loadApp(L"Beta");
  odrxUninitialize();
  EXPECT_FALSE(odrxIsInitialized());
  // One uninitApp each for Alpha and Beta, whether loaded by loadModule or loadApp.
  EXPECT_EQ(g_uninits, 2);
  EXPECT_THROW(odrxDynamicLinker(), OdError);
}

// A held module makes odrxUninitialize raise an error naming it, and the kit stays running. The
// unreferenced Alpha is still unloaded by that failed stop. After the release a second stop
// finishes, bringing the uninitApp calls to two.
TEST_F(DynamicLinker, stop_raises_while_a_module_stays_referenced) {
  OdRxModulePtr held = linker().loadModule(L"Beta");
  linker().loadModule(L"Alpha");
  try {
    odrxUninitialize();
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_NE(e.description().wstr().find(L"Beta"), std::wstring::npos);
  }
  EXPECT_TRUE(odrxIsInitialized());
  EXPECT_FALSE(linker().isModuleLoaded(L"Alpha"));
  held.release();
  odrxUninitialize();
  EXPECT_EQ(g_uninits, 2);
}

// Querying a loaded module for OdRxModule returns the module itself; asking for an unrelated class
// such as OdStreamBuf returns null.
TEST_F(DynamicLinker, class_query_for_module_answers_on_loaded_module) {
  const OdRxModulePtr module = linker().loadModule(L"Beta");
  const OdRxModulePtr queried = odrxClassQuery<OdRxModule>(module.get());
  ASSERT_FALSE(queried.isNull());
  EXPECT_EQ(queried.get(), module.get());
  EXPECT_TRUE(odrxClassQuery(module.get(), OdStreamBuf::desc()).isNull());
}

// Uses no fixture: starting a running kit raises, and the services pointer is reachable only
// between start and stop.
TEST(Kit, start_twice_raises_and_services_are_reachable_while_running) {
  OdStaticRxObject<ExSystemServices> services;
  odrxInitStaticModuleMap(kTable);
  odrxInitialize(&services);
  EXPECT_EQ(odrxSystemServices(), &services);
  EXPECT_THROW(odrxInitialize(&services), OdError);
  odrxUninitialize();
  EXPECT_THROW(odrxSystemServices(), OdError);
}

}  // namespace
