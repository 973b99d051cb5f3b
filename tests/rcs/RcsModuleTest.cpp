/*
 * Runs the kit over the static module table and checks how the dynamic linker resolves its two
 * entries: loading by exact name, the ".tx" suffix and letter case, querying the loaded object as
 * a module and as the file-services interface, and the table's terminator. The last test walks a
 * failing conversion end to end and requires that every reference is released so the kit still
 * shuts down. Each test starts from a fresh initialization in SetUp, and TearDown shuts down only
 * what is still running.
 */
#include <gtest/gtest.h>

#include "CountingDataSource.h"
#include "Kit.h"
#include "RcsFileServices.h"
#include "StaticModules.h"
#include "ThreadPoolModule.h"

namespace {

const wchar_t* const kModuleName = L"RcsFileServices";

// The kit running over the program's static module table.
class RcsModule : public ::testing::Test {
 protected:
  // The static module map is registered first, then the kit is started with this fixture's
  // services object, which lives until after TearDown.
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);
    odrxInitialize(&m_services);
  }
  // The conversion test shuts the kit down itself, so a second uninitialize is skipped when the
  // kit is already down.
  void TearDown() override {
    if (odrxIsInitialized()) odrxUninitialize();
  }

  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(RcsModule, loads_by_name_and_answers_the_module_and_service_queries) {
  const OdRxModulePtr loaded = odrxDynamicLinker()->loadModule(OdString("RcsFileServices", CP_DEFAULT_NARROW), true);
  ASSERT_FALSE(loaded.isNull());
  EXPECT_EQ(loaded->moduleName(), OdString(kModuleName));
  EXPECT_EQ(loaded->isA(), RcsFileServicesModule::desc());

  const OdRxModulePtr module = odrxClassQuery<OdRxModule>(loaded.get());
  ASSERT_EQ(module.get(), loaded.get());
  // The loaded module also answers for the file-services interface, and the next check requires
  // that it is the loaded object itself, not a separate one.
  const OdRxRcsFileServicesPtr services = odrxClassQuery<OdRxRcsFileServices>(module.get());
  ASSERT_FALSE(services.isNull());
  EXPECT_EQ(static_cast<OdRxModule*>(services.get()), loaded.get());
}

TEST_F(RcsModule, tx_name_is_the_same_module_and_other_case_is_nothing) {
  const OdRxModulePtr plain = odrxDynamicLinker()->loadModule(kModuleName);
  // A trailing ".tx" names the same module. Lookup is case-sensitive, and the second argument
  // chooses between a null result (true) and an OdError_FileNotFound throw (false).
  EXPECT_EQ(odrxDynamicLinker()->loadModule(L"RcsFileServices.tx").get(), plain.get());
  EXPECT_TRUE(odrxDynamicLinker()->loadModule(L"rcsfileservices", true).isNull());
  EXPECT_THROW(odrxDynamicLinker()->loadModule(L"RCSFILESERVICES", false), OdError_FileNotFound);
}

TEST_F(RcsModule, thread_pool_entry_loads_its_module) {
  const OdRxModulePtr pool = odrxDynamicLinker()->loadApp(L"ThreadPool");
  ASSERT_FALSE(pool.isNull());
  EXPECT_EQ(pool->isA(), ThreadPoolModule::desc());
  EXPECT_EQ(pool->moduleName(), OdString(L"ThreadPool"));
}

TEST_F(RcsModule, table_ends_after_its_two_modules) {
  EXPECT_EQ(OdString(staticModuleTable[0].name), OdString(L"RcsFileServices"));
  EXPECT_EQ(OdString(staticModuleTable[1].name), OdString(L"ThreadPool"));
  // The third entry has an empty name and ends the table.
  EXPECT_TRUE(OdString(staticModuleTable[2].name).isEmpty());
}

// The conversion road through the kit: load, query, create, write, unload, release, stop.
TEST_F(RcsModule, writer_failure_reaches_the_caller_and_the_kit_still_stops_clean) {
  // The counter is static and shared across tests, so it is zeroed before this run counts live
  // sources.
  CountingDataSource::alive() = 0;
  OdString failure;
  {
    OdRxModulePtr module;
    OdPointCloudDataSourcePtr source;
    OdPointCloudConverterPtr converter;
    try {
      const OdRxModulePtr loaded = odrxDynamicLinker()->loadModule(OdString("RcsFileServices", CP_DEFAULT_NARROW));
      module = odrxClassQuery<OdRxModule>(loaded.get());
      ASSERT_FALSE(module.isNull());
      source = OdPointCloudDataSourcePtr(CountingDataSource::empty());
      static_cast<OdRxRcsFileServices*>(module.get())->createConverter(converter, source, OdRcsWriteSettingsPtr());
      // One reference is held here and one by the converter.
      EXPECT_EQ(source.numRefs(), 2);
      converter->writeRcsFile(OdString("/tmp/never-written.rcs", CP_UTF_8), true);
      ADD_FAILURE() << "a source without points cannot be written";
    } catch (const OdError& e) {
      failure = e.description();
    }
    // While module still holds a reference, unloading must fail.
    EXPECT_FALSE(odrxDynamicLinker()->unloadModule(kModuleName)) << "still referenced here";
  }
  EXPECT_FALSE(failure.isEmpty());
  // Zero here means the converter and this test released every source they held.
  EXPECT_EQ(CountingDataSource::alive(), 0);
  EXPECT_TRUE(odrxDynamicLinker()->isModuleLoaded(kModuleName));
  EXPECT_NO_THROW(odrxUninitialize());
  EXPECT_FALSE(odrxIsInitialized());
}

}  // namespace
