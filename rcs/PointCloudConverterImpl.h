#pragma once
// The RCS writer's converter: point intake, octree and voxels, voxel builds, RCS file; each stage
// is defined in the file its comment below names.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "GeExtents3d.h"
#include "GePoint3d.h"
#include "GeVector3d.h"
#include "IntakeFile.h"
#include "NodeOfMainOctree.h"
#include "OdArray.h"
#include "OdString.h"
#include "PointCloudConverter.h"
#include "PointCloudDataSource.h"


class OdPointCloudConverterImpl : public OdPointCloudConverter {
 public:
  static constexpr OdUInt32 kIntakeChunkCapacity = 10000;
  static constexpr OdUInt32 kSpillThreshold = 2000000;     // buffered points per intake file
  static constexpr std::size_t kSpillsInFlight = 2;         // full buffers written at once
  static constexpr double kDuplicateDistanceSq = 2.5e-7;   // 0.0005 m
  static constexpr double kOriginToleranceSq = 1e-20;      // 1e-10 m
  static constexpr OdUInt64 kSplitThreshold = 524287;      // a voxel this full is split
  static constexpr double kInitialLeafSize = 2.5;
  static constexpr double kInitialLeafSizeFixed = 262.0;
  // A voxel of at most this many points keeps them in memory instead of a voxel file, and its
  // built data instead of a data file, while all such voxels together hold at most kHeldBudget
  // records: no more memory than one round of the distribution takes. Past the budget such a
  // voxel keeps them in the files small voxels share (SharedVoxelFiles.h).
  static constexpr OdUInt32 kMostHeldPerVoxel = 512;
  static constexpr OdUInt64 kHeldBudget = 1000000;

  // Takes the data source and the settings (never empty: createConverter supplies defaults).
  OdPointCloudConverterImpl(OdPointCloudDataSourcePtr source, OdRcsWriteSettingsPtr settings);
  ~OdPointCloudConverterImpl() override;

  // Intake, octree, voxel builds, RCS file; raises OdError on every failure.
  void writeRcsFile(const OdString& path, bool multiThreaded) override;

  // Stage 1, PointIntake.cpp: pulls every point from the data source into intake files, each
  // listed once written whole.
  void readDataSource();
  // The same, but the last spills may still be being written when it returns: intakeFileAt
  // lists each as it is needed, and listIntakeFiles every one left.
  void takeInPoints();
  void listIntakeFiles();
  // The intake file at index, once written whole, after waiting for the spills before it as
  // needed; empty when there is none. Raises a failed spill's error.
  OdString intakeFileAt(std::size_t index);
  // After a failure: waits for the spills still being written and lists the files written whole.
  void abandonIntake();
  // Lets go of the data source, as writeRcsFile does after stage 1: from then on the points live in
  // the intake files, and the source's own copy of them can be freed before the voxels are built.
  void releaseDataSource() { dataSource.release(); }
  // Takes the point into the buffer, which readDataSource spills once it holds kSpillThreshold
  // points; false when the point is dropped as a near-duplicate.
  bool acceptPoint(const OdRcsSourcePoint& point);
  // Writes the buffered points to a new intake file, listed after the spills still being written.
  void spillPointsToTempFile();

  // Stage 2: bounds, voxel size and root (ScanBounds.cpp), distribution into voxels
  // (VoxelDistribution.cpp), splits of overfull voxels (VoxelSplitting.cpp).
  void buildOctree();
  void createRootCube();
  bool estimateAverageSpacing(double& spacing);
  void distributeTempFiles();
  void splitOverfullVoxels();

  // Stage 3, VoxelProcessing.cpp: builds every voxel, on the kit's thread pool when multiThreaded.
  void processVoxels(bool multiThreaded);

  // Stage 4, ScanDatabase.cpp: writes the RCS file from the built voxels and deletes their data files.
  void writeScanDatabase(const OdString& path);

  class LeafNodeProc;

 private:
  friend struct OdRcsConverterProbe;  // tests read the state between stages

  bool isNearDuplicateOfLast(const OdRcsSourcePoint& point) const;
  // Waits for the spills, oldest first, until count intake files are listed or none is pending;
  // a failed spill's error is raised once the rest are waited for.
  void listIntakeFilesUpTo(std::size_t count);
  double chooseLeafSize(double halfSize);
  void createRoot();
  struct RoundSlice;
  struct Distribution;
  void distributeIntakeFile(const OdString& path, Distribution& distribution);
  void placeRound(const OdString& path, OdUInt32 first, OdUInt32 records, Distribution& distribution);
  void writeRound(const OdString& path, Distribution& distribution);
  void readAndLocate(const OdString& path, Distribution& distribution, RoundSlice& slice) const;
  void toLocalPoint(OdRcsWorkPoint& point) const;
  bool withinIntensityWindow(const OdRcsWorkPoint& point) const;
  OdRcsNodeOfMainOctree* findVoxel(const OdRcsWorkPoint& point) const;
  OdUInt64 voxelKey(const OdRcsWorkPoint& point) const;
  OdRcsNodeOfMainOctree* findOrCreateVoxel(const OdRcsWorkPoint& point);
  void createMissingVoxels(Distribution& distribution);
  void countBySlice(Distribution& distribution, RoundSlice& slice) const;
  void numberVoxels(Distribution& distribution) const;
  void orderBySlice(Distribution& distribution, RoundSlice& slice) const;
  void writeVoxelFiles(Distribution& distribution);
  // Appends to each voxels[v] the records points[order[start[v]]] ... points[order[start[v + 1] - 1]],
  // after those it buffered: in memory while the voxel is small and the budget lasts, then in the
  // shared files while it stays small, else in a voxel file of its own. Works on all threads,
  // calling beforeStoring(v), when given, on the thread that stores voxels[v], just before.
  void storeRecords(const std::vector<OdRcsNodeOfMainOctree*>& voxels, const OdRcsWorkPoint* points,
                    const OdUInt32* order, const std::vector<std::size_t>& start,
                    const std::function<void(std::size_t)>& beforeStoring = nullptr);
  OdUInt8 intensityByte(float intensity) const;
  struct SplitTree;
  // Every node split, with its children in the order its records first reach them.
  typedef std::unordered_map<const OdRcsNodeOfMainOctree*, std::vector<OdRcsNodeOfMainOctree*>> SplitOrder;
  void splitVoxel(OdRcsNodeOfMainOctree* voxel, SplitTree& tree, SplitOrder& order);
  bool countNextLevels(SplitTree& tree, SplitOrder& order);
  void makeCountedChildren(SplitTree& tree, SplitOrder& order, OdUInt32 parentAt, OdUInt32 slot);
  void placeSplitRound(SplitTree& tree, OdUInt64 first, OdUInt32 records);
  void orderVoxelsAsPasses(const SplitOrder& childrenInOrder);
  OdRcsNodeOfMainOctree* newVoxelChild(OdRcsNodeOfMainOctree* parent, OdUInt8 octant,
                                       const OdGeExtents3d& box);
  void mergeNearDuplicates(OdRcsNodeOfMainOctree* onlyChild);

  OdPointCloudDataSourcePtr dataSource;
  OdCountedPtr<OdRcsSourcePointChunkList> pointBuffer;
  OdArray<OdString> intakeFiles;
  struct IntakeSpills;
  std::unique_ptr<IntakeSpills, void (*)(IntakeSpills*)> spills{nullptr, &deleteIntakeSpills};
  static void deleteIntakeSpills(IntakeSpills* spills);
  OdGeExtents3d extents;
  OdGePoint3d centre;
  OdGeVector3d translation;
  OdGeVector3d rotation;
  OdGeVector3d scale{1.0, 1.0, 1.0};
  OdGeExtents3d rootCube;
  bool estimateVoxelSize;
  double leafSize;
  OdUInt64 acceptedCount = 0;
  OdRcsNodeOfMainOctreePtr root;
  OdRcsVoxelList voxels;
  float maxIntensity = -999999.0f;
  float minIntensity = 999999.0f;
  bool normalize = true;
  OdRcsWriteSettingsPtr settings;
  OdUInt32 mostHeldPerVoxel = kMostHeldPerVoxel;
  OdUInt64 heldBudget = kHeldBudget;
  OdUInt64 heldRecords = 0;  // records the voxels hold in memory
  OdRcsSharedVoxelFiles sharedFiles;
};
