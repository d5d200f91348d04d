# Dependencies of the toolkit-free build (no Qt, no real hidapi), as used by
# the Windows cross build: header-only libraries are taken from the build
# machine's Debian packages, GoogleTest is built from its Debian source
# package with the same compiler as our code.

# Header-only: hand over only their own folder, never the whole of /usr/include,
# whose C library headers would shadow the target system's.
set(QV_HOST_HEADERS ${CMAKE_BINARY_DIR}/host_headers)
file(MAKE_DIRECTORY ${QV_HOST_HEADERS})
foreach(dir nlohmann hidapi)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install the Debian packages of scripts/install-deps")
  endif()
  if(NOT EXISTS ${QV_HOST_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${QV_HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${QV_HOST_HEADERS}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${QV_HOST_HEADERS})
# The hidapi API only; the emulator's library is the implementation.
set(HIDAPI_INCLUDE_DIRS ${QV_HOST_HEADERS}/hidapi)

set(QV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main)
  # Its headers are someone else's: no -Werror on them in our targets.
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${lib} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
  add_library(GTest::${lib} ALIAS ${lib})
endforeach()

if(WIN32)
  # Every executable and DLL in one folder, with the compiler's and zlib's
  # run-time DLLs beside them: Windows looks for DLLs next to the program first.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
      find_file(found_${dll} ${dll} PATH_SUFFIXES lib bin)
      set(found ${found_${dll}})
    endif()
    if(NOT EXISTS "${found}")
      message(FATAL_ERROR "${dll} not found for the test executables")
    endif()
    file(COPY ${found} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endforeach()
endif()

# Wine keeps its state in a prefix: a private one inside the build folder,
# never the user's ~/.wine or anything shared, whoever runs the build or
# CTest. No desktop menu entries, no Mono or Gecko installers; Wine's own
# "fixme" noise silenced.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine[0-9]*$")
  set(QV_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
  string(CONCAT wine_run "#!/bin/sh\n"
    "export WINEPREFIX='${CMAKE_BINARY_DIR}/wine-prefix'\n"
    [=[export WINEDEBUG=${WINEDEBUG:--all}]=] "\n"
    "export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'\n"
    "exec '${CMAKE_CROSSCOMPILING_EMULATOR}' " [=["$@"]=] "\n")
  file(WRITE ${QV_WINE_RUN} "${wine_run}")
  file(CHMOD ${QV_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_WINE_RUN})
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  # Each start of a program under Wine costs about a second, so a test
  # executable runs as one CTest test (GoogleTest prints every case and its
  # skip reasons) instead of one start per case, and no case list is asked
  # for at build time. Time-outs given for one case do not fit a whole
  # executable: the run's own time-out applies.
  function(gtest_discover_tests target)
    cmake_parse_arguments(D "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
    add_test(NAME ${D_TEST_PREFIX}${target} COMMAND ${target})
  endfunction()
endif()
