/*
 * Tests that the module's createConverter wraps a data source and write settings in an
 * OdPointCloudConverterImpl, with defaults when no settings are given, and that it fails on a null
 * source. The probe reads the converter's private state through impl(), which casts the interface
 * pointer to the concrete type. CountingDataSource's static live count, together with numRefs on
 * the smart pointers, shows who holds the source and settings and when the last holder deletes
 * them.
 */
#include <gtest/gtest.h>

#include "ConverterProbe.h"
#include "CountingDataSource.h"
#include "OdError.h"
#include "PointCloudConverterImpl.h"
#include "RcsFileServices.h"
#include "RxStaticModule.h"

namespace {

class CreateConverter : public ::testing::Test {
 protected:
  // The count is a function-local static shared by every test in the process, so it is reset here;
  // otherwise a source left alive by an earlier test would skew the expected counts.
  void SetUp() override { CountingDataSource::alive() = 0; }

  OdRxStaticModule<RcsFileServicesModule> m_module{OdString(L"RcsFileServices")};
};

// Needs a non-null converter; a reference dynamic_cast throws std::bad_cast if the object is not
// the concrete converter.
const OdPointCloudConverterImpl& impl(const OdPointCloudConverterPtr& converter) {
  return dynamic_cast<const OdPointCloudConverterImpl&>(*converter);
}

TEST_F(CreateConverter, empty_settings_give_the_defaults) {
  OdPointCloudConverterPtr converter;
  m_module.createConverter(converter, OdPointCloudDataSourcePtr(new CountingDataSource), OdRcsWriteSettingsPtr());
  ASSERT_FALSE(converter.isNull());
  EXPECT_EQ(converter.numRefs(), 1);
  const OdRcsWriteSettingsPtr& settings = OdRcsConverterProbe::settings(impl(converter));
  ASSERT_FALSE(settings.isNull());
  // One reference: the converter built its own default settings and is their only holder.
  EXPECT_EQ(settings.numRefs(), 1);
  EXPECT_EQ(settings->minIntensityPercent, 0.0f);
  EXPECT_EQ(settings->maxIntensityPercent, 100.0f);
  EXPECT_TRUE(settings->estimateVoxelSize);
}

TEST_F(CreateConverter, given_settings_are_shared_as_they_are) {
  // Fields in order: minimum percent 80, maximum percent 20, estimateVoxelSize off.
  OdRcsWriteSettingsPtr settings(new OdRcsWriteSettings{80.0f, 20.0f, false});  // minimum above maximum is accepted
  OdPointCloudConverterPtr converter;
  m_module.createConverter(converter, OdPointCloudDataSourcePtr(new CountingDataSource), settings);
  EXPECT_EQ(OdRcsConverterProbe::settings(impl(converter)).get(), settings.get());
  // Two holders, the caller and the converter, so the converter keeps the same object rather than
  // a copy.
  EXPECT_EQ(settings.numRefs(), 2);
  converter.release();
  EXPECT_EQ(settings.numRefs(), 1);
  EXPECT_EQ(settings->minIntensityPercent, 80.0f);
  EXPECT_FALSE(settings->estimateVoxelSize);
}

TEST_F(CreateConverter, source_count_returns_to_where_it_was_and_the_last_holder_deletes) {
  OdPointCloudDataSourcePtr source(new CountingDataSource);
  OdPointCloudConverterPtr converter;
  m_module.createConverter(converter, source, OdRcsWriteSettingsPtr());
  EXPECT_EQ(source.numRefs(), 2);  // the caller's and the converter's
  EXPECT_EQ(OdRcsConverterProbe::dataSource(impl(converter)).get(), source.get());
  converter.release();
  EXPECT_EQ(source.numRefs(), 1);
  EXPECT_EQ(CountingDataSource::alive(), 1);
  source.release();
  EXPECT_EQ(CountingDataSource::alive(), 0);
}

TEST_F(CreateConverter, converter_outliving_the_caller_keeps_the_source) {
  OdPointCloudConverterPtr converter;
  {
    const OdPointCloudDataSourcePtr source(new CountingDataSource);
    m_module.createConverter(converter, source, OdRcsWriteSettingsPtr());
  }
  EXPECT_EQ(CountingDataSource::alive(), 1);
  EXPECT_EQ(OdRcsConverterProbe::dataSource(impl(converter)).numRefs(), 1);
  converter.release();
  EXPECT_EQ(CountingDataSource::alive(), 0);
}

TEST_F(CreateConverter, empty_source_raises_invalid_input_and_leaves_result_empty) {
  OdPointCloudConverterPtr converter;
  // A valid converter is created first, so the later failing call can be seen to empty a result
  // that already held something.
  m_module.createConverter(converter, OdPointCloudDataSourcePtr(new CountingDataSource), OdRcsWriteSettingsPtr());
  ASSERT_FALSE(converter.isNull());
  const OdRcsWriteSettingsPtr settings(new OdRcsWriteSettings);

  try {
    m_module.createConverter(converter, OdPointCloudDataSourcePtr(), settings);
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidInput);
    EXPECT_EQ(e.description(), OdString(L"Invalid input"));
  }
  EXPECT_TRUE(converter.isNull());
  EXPECT_EQ(CountingDataSource::alive(), 0);  // the earlier converter went when result was emptied
  // The failed call kept no reference to the settings it was given.
  EXPECT_EQ(settings.numRefs(), 1);
}

TEST_F(CreateConverter, write_from_a_source_without_points_fails_with_a_kit_error) {
  OdPointCloudConverterPtr converter;
  // empty() clears the two preset points, so the source reports a point count of zero.
  m_module.createConverter(converter, OdPointCloudDataSourcePtr(CountingDataSource::empty()), OdRcsWriteSettingsPtr());
  EXPECT_THROW(converter->writeRcsFile(L"/tmp/never-written.rcs", true), OdError);
}

TEST(OdRcsSourcePoint, preset_is_origin_white_and_intensity_255) {
  const OdRcsSourcePoint p = OdRcsSourcePoint::preset();
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  EXPECT_EQ(p.color, 0xFFFFFFFFu);
  EXPECT_EQ(p.intensity, 255.0f);
}

}  // namespace
