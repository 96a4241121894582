# Helpers shared by every folder of the app.
#
# zelv_library(<name> [UI] SOURCES ... DEPS ...)
#   A static library that ends up in the app library. Without UI it must not
#   use QtWidgets, so its tests stay headless and fast.
# zelv_tests(<name> [UI] SOURCES ... DEPS ...)
#   One test program for a folder's *_test.cpp files, registered with CTest.

define_property(GLOBAL PROPERTY ZELV_APP_LIBS BRIEF_DOCS "static libraries linked into the app library" FULL_DOCS "-")

function(zelv_library name)
  cmake_parse_arguments(Z "UI" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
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
  if(Z_UI)
    target_link_libraries(${name} PRIVATE zelv_testmain_ui ${Z_DEPS})
  else()
    target_link_libraries(${name} PRIVATE zelv_testmain ${Z_DEPS})
  endif()
  target_compile_definitions(${name} PRIVATE ZELV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZELV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin"
    DISCOVERY_TIMEOUT 60)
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
