# Helpers shared by every folder of the app.
#
# zelv_library(<name> [UI] SOURCES ... DEPS ...)
#   A static library that ends up in the app library. Without UI it must not
#   use QtWidgets, so its tests stay headless and fast.
# zelv_tests(<name> [UI] SOURCES ... DEPS ...)
#   One test program for a folder's *_test.cpp files, registered with CTest.

# A library's and a test program's sources compiled in batches: each batch
# parses the shared headers (Qt, json, QCoro, GoogleTest) once. File-local
# helpers and fixtures therefore need names distinct within a folder.
option(ZELV_UNITY "Compile each library and test program in unity batches" ON)
function(zelv_unity target)
  if(ZELV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

define_property(GLOBAL PROPERTY ZELV_APP_LIBS BRIEF_DOCS "static libraries linked into the app library" FULL_DOCS "-")

function(zelv_library name)
  cmake_parse_arguments(Z "UI" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
  zelv_unity(${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/app")
  target_link_libraries(${name} PUBLIC zelv_base ${Z_DEPS})
  if(Z_UI)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELV_APP_LIBS ${name})
endfunction()

function(zelv_tests name)
  cmake_parse_arguments(Z "UI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  zelv_unity(${name})
  if(Z_UI)
    target_link_libraries(${name} PRIVATE zelv_testmain_ui ${Z_DEPS})
  else()
    target_link_libraries(${name} PRIVATE zelv_testmain ${Z_DEPS})
  endif()
  # Tests named by ZELV_ALONE_<program> (a gtest filter) run on their own: a
  # check of many machines at once judges what timing leaves, and a full
  # machine changes the timing.
  if(DEFINED ZELV_ALONE_${name})
    set(alone "${ZELV_ALONE_${name}}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
      TEST_FILTER "-${alone}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin"
      DISCOVERY_TIMEOUT 60)
    add_test(NAME "${name}.${alone}" COMMAND ${name} "--gtest_filter=${alone}")
    set_tests_properties("${name}.${alone}" PROPERTIES RUN_SERIAL TRUE
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# All *_test.cpp of the calling folder (and below).
function(zelv_glob_tests out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# All non-test sources of the calling folder (not recursive).
function(zelv_glob_sources out)
  file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# zelv_area(<name> [UI] [DEPS ...] [TEST_DEPS ...])
#   The usual folder: its *.cpp/*.h (not recursive, tests left out) become the
#   static library zelv_<name>, its *_test.cpp the test program <name>_test.
#   A folder without sources yet gives an interface library of the same name,
#   so others can already name it.
function(zelv_area name)
  cmake_parse_arguments(Z "UI" "" "DEPS;TEST_DEPS" ${ARGN})
  zelv_glob_sources(srcs)
  if(srcs)
    if(Z_UI)
      zelv_library(zelv_${name} UI SOURCES ${srcs} DEPS ${Z_DEPS})
    else()
      zelv_library(zelv_${name} SOURCES ${srcs} DEPS ${Z_DEPS})
    endif()
  else()
    add_library(zelv_${name} INTERFACE)
    target_link_libraries(zelv_${name} INTERFACE zelv_base ${Z_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(tests)
    if(Z_UI)
      zelv_tests(${name}_test UI SOURCES ${tests} DEPS zelv_${name} ${Z_TEST_DEPS})
    else()
      zelv_tests(${name}_test SOURCES ${tests} DEPS zelv_${name} ${Z_TEST_DEPS})
    endif()
  endif()
endfunction()

# zelv_german_run(<test program>)
#   Runs the whole program once more under de_DE.UTF-8, where the process
#   locale writes "1,5": number reading and writing must not notice.
function(zelv_german_run target)
  add_test(NAME ${target}.de_DE COMMAND ${target})
  set_tests_properties(${target}.de_DE PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LANG=de_DE.UTF-8;LC_ALL=de_DE.UTF-8;ZELV_EXPECT_DECIMAL_COMMA=1")
endfunction()
