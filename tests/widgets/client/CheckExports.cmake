# Fails unless every symbol the shared library exports belongs to a class that its headers mark
# TRELLIC_EXPORT: the native-window stand-in and the private classes stay inside.
# cmake -DLIBRARY=<libTrellic.so> -DHEADERS_DIR=<widgets> -P CheckExports.cmake

cmake_minimum_required(VERSION 3.16)

file(GLOB headers "${HEADERS_DIR}/*.h")
set(classes)
foreach(header ${headers})
  file(STRINGS "${header}" lines REGEX "^class TRELLIC_EXPORT [A-Za-z_]+")
  foreach(line ${lines})
    string(REGEX REPLACE "^class TRELLIC_EXPORT ([A-Za-z_]+).*" "\\1" name "${line}")
    list(APPEND classes "${name}")
  endforeach()
endforeach()
list(LENGTH classes class_count)
if(class_count EQUAL 0)
  message(FATAL_ERROR "no exported class found in ${HEADERS_DIR}")
endif()
string(REPLACE ";" "|" class_pattern "${classes}")

execute_process(COMMAND nm -D --defined-only -C "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")

set(strays)
set(seen)
foreach(line ${symbols})
  # "<address> <type> <name>". Not the library's own: the linker's markers, the run-time type
  # records of Qt's exported classes that the compiler may emit (with -fsanitize=vptr), and
  # AddressSanitizer's markers of exported variables, and the weak copies of Qt's own inline
  # members that an unoptimised build emits instead of inlining them.
  string(REGEX REPLACE "^[0-9a-fA-F]+ ([A-Za-z]) .*" "\\1" type "${line}")
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  if(name MATCHES "^(_end|_edata|__bss_start|_init|_fini)$" OR name STREQUAL ""
     OR name MATCHES "^typeinfo (name )?for Q[A-Za-z]+$" OR name MATCHES "^__odr_asan\\."
     OR (type MATCHES "^[WV]$" AND name MATCHES "^Q[A-Za-z]+::"))
    continue()
  endif()
  string(REGEX REPLACE "^(vtable for |typeinfo for |typeinfo name for |non-virtual thunk to |virtual thunk to )" ""
         member "${name}")
  if(member MATCHES "^(${class_pattern})(::|$)")
    string(REGEX REPLACE "^([A-Za-z_]+).*" "\\1" owner "${member}")
    list(APPEND seen "${owner}")
  else()
    list(APPEND strays "${name}")
  endif()
endforeach()

if(strays)
  list(LENGTH strays stray_count)
  string(REPLACE ";" "\n  " listing "${strays}")
  message(FATAL_ERROR "${stray_count} exported symbols outside the exported classes:\n  ${listing}")
endif()
list(REMOVE_DUPLICATES seen)
foreach(name ${classes})
  if(NOT name IN_LIST seen)
    message(FATAL_ERROR "exported class ${name} has no symbol in ${LIBRARY}")
  endif()
endforeach()
message(STATUS "${class_count} classes, nothing else exported")
