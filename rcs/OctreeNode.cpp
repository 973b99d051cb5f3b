/*
 * Deleting a node deletes its subtree, so detachChildren must come first when children are to
 * outlive their parent.
 */
#include "OctreeNode.h"

OdRcsOctreeNode::~OdRcsOctreeNode() {
  for (OdRcsOctreeNode* child : m_children) delete child;
}

void OdRcsOctreeNode::detachChildren() {
  for (OdRcsOctreeNode*& child : m_children) child = nullptr;
}

bool OdRcsOctreeNode::hasChildren() const {
  for (const OdRcsOctreeNode* child : m_children)
    if (child != nullptr) return true;
  return false;
}
