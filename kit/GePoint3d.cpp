/*
 * Defines the shared origin, the default center of the matrix factories.
 */
#include "GePoint3d.h"

const OdGePoint3d OdGePoint3d::kOrigin(0.0, 0.0, 0.0);
