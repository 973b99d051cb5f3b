#pragma once
// Export marker for the classes of the Trellic library.

#include <QtGlobal>

#if defined(TRELLIC_LIBRARY)
#define TRELLIC_EXPORT Q_DECL_EXPORT
#else
#define TRELLIC_EXPORT Q_DECL_IMPORT
#endif
