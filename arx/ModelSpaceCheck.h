#pragma once
// Whether the working drawing's model space holds a point cloud.

// True when an entity of model space has a run-time class name containing
// "PointCloud". Prints why when model space cannot be read, and is then false.
bool ModelSpaceHasPointCloud();
