#pragma once
// Where the reader fixtures are: LAS and LAZ files with trusted dumps beside them, read and
// never written by the tests.

#include <string>

namespace vxtest {

inline std::string fixturePath(const std::string& name) { return std::string(VX_LAS_FIXTURES) + "/" + name; }

}  // namespace vxtest
