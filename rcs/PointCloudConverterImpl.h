#pragma once
// The RCS writer's converter.

#include "PointCloudConverter.h"
#include "PointCloudDataSource.h"

class OdPointCloudConverterImpl : public OdPointCloudConverter {
 public:
  OdPointCloudConverterImpl(OdPointCloudDataSourcePtr source, OdRcsWriteSettingsPtr settings);
  ~OdPointCloudConverterImpl() override;

  void writeRcsFile(const OdString& path, bool multiThreaded) override;

  const OdPointCloudDataSourcePtr& dataSource() const { return m_dataSource; }
  const OdRcsWriteSettingsPtr& settings() const { return m_settings; }

 private:
  OdPointCloudDataSourcePtr m_dataSource;
  OdRcsWriteSettingsPtr m_settings;
};
