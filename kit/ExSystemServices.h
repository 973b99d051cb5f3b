#pragma once
// System services over the operating system's files, temporary folder and random source.
// Abstract in its reference counting: make it as OdStaticRxObject<ExSystemServices>.

#include "SystemServices.h"

class ExSystemServices : public OdRxSystemServices {
 public:
  OdStreamBufPtr createFile(const OdString& path, OdUInt32 access, OdUInt32 share,
                            OdUInt32 creation) override;
  bool accessFile(const OdString& path, OdUInt32 access) override;
  OdString getTempPath() override;
  OdGUID createGuid() override;
  OdString createGuidString() override;
};

// GUID text in the kit's form, from 16 bytes.
OdString odrxGuidToString(const OdGUID& guid);
