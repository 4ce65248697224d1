# How the project's targets are made. Sources are found by folder, so a new file needs no entry.

# A target that only holds precompiled headers, for other targets to reuse.
function(qmr_add_precompiled_headers name)
  file(CONFIGURE OUTPUT ${name}.cpp CONTENT "")
  add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

set(QMR_STANDARD_HEADERS <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map>
    <memory> <numbers> <numeric> <optional> <ranges> <set> <span> <string> <string_view>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)
qmr_add_precompiled_headers(standard_pch ${QMR_STANDARD_HEADERS})

# Builds the library `name` from one object library per folder, `name_folder`, in two forms:
#   name            shared, exporting only what `name.map` lists
#   name_internal   static, with every symbol, for the tests
function(qmr_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADERS" "FOLDERS;USES;LINKS")
  add_library(${name} SHARED)
  add_library(${name}_internal STATIC)
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
  target_link_options(${name} PRIVATE LINKER:--version-script=${exports})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${exports})
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${arg_HEADERS}>"
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${name}_internal PUBLIC ${arg_HEADERS} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
  target_link_libraries(${name}_internal PUBLIC ${arg_LINKS})

  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    get_filename_component(layer ${folder} NAME)
    add_library(${name}_${layer} OBJECT ${sources})
    target_include_directories(${name}_${layer} PRIVATE ${arg_HEADERS} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_${layer} PRIVATE ${arg_USES})
    target_precompile_headers(${name}_${layer} REUSE_FROM standard_pch)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_${layer}>)
    target_sources(${name}_internal PRIVATE $<TARGET_OBJECTS:${name}_${layer}>)
  endforeach()
endfunction()
