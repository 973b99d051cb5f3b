#include "NodeOfIntraNodeTree.h"

// The base destructor deletes the children, and so the whole subtree.
OdRcsNodeOfIntraNodeTree::~OdRcsNodeOfIntraNodeTree() = default;
