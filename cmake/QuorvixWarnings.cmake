# Warning and sanitizer flags for our own targets. Third-party headers come in
# as system includes, so -Werror only bites on our code.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra)
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()

if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT QV_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QV_FUZZ needs clang (CC=clang CXX=clang++) and an empty QV_SANITIZE")
  endif()
  # Everything is instrumented for coverage and checked by the address and
  # undefined-behaviour sanitizers; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QV_SANITIZE must be empty, 'address' or 'thread'")
endif()
# GCC's flow analysis takes the sanitizers' own checks for reads of unset
# values (Qt's QString moved into std::optional) and for reads past a
# buffer (inside the standard library); the normal build keeps both warnings.
if(NOT QV_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(qv_warnings INTERFACE -Wno-maybe-uninitialized -Wno-stringop-overread)
endif()

# qv_target(<name>): the common settings of every target we build.
function(qv_target name)
  target_link_libraries(${name} PRIVATE qv_warnings)
endfunction()

# qv_qt_test(<name> SOURCES <files...> LIBS <targets...> [DEFINITIONS <defs...>]):
# a test executable with a Qt application on the offscreen platform (QtTest,
# or GoogleTest through qv_qt_gtest_main), registered with CTest.
function(qv_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  qv_target(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
endfunction()

# qv_export_own_folder(<target> <PUBLIC|INTERFACE>): users of the target
# include its headers as "<folder>/<header>" (e.g. "core/gol.h"), and only
# its headers: the exported include folder is a per-target root in the build
# tree holding one link named after the source folder, not the repository
# root, which would hand every library's headers to everyone.
function(qv_export_own_folder target scope)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/include_root)
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
