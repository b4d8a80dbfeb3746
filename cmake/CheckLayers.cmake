cmake_minimum_required(VERSION 3.20)
# cmake -DSRC=<the src folder> [-DSTAMP=<file to touch when clean>] -P CheckLayers.cmake
#
# Reads every #include under SRC and fails, naming the file and the include, when one points
# into a layer the file's own layer does not build on (see Layers.cmake): up, or into app. An
# include in angle brackets counts when it names a layer's folder (<app/...>); system headers
# (<windows.h>, <wrl/client.h>) do not.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

if(NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "CheckLayers: SRC=${SRC} is not a folder")
endif()
foreach(layer IN LISTS TAVORO_LAYERS)
  tavoro_layer_reach(${layer} reach_${layer})
  list(JOIN reach_${layer} ", " reach_text_${layer})
endforeach()

set(problems "")
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(layer STREQUAL file OR NOT layer IN_LIST TAVORO_LAYERS)
    # Every source lives in a layer's folder; a new folder must be given its place first.
    list(APPEND problems "src/${file}: not in a layer's folder (see cmake/Layers.cmake)")
    continue()
  endif()
  get_filename_component(dir "${SRC}/${file}" DIRECTORY)
  file(STRINGS "${SRC}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" target "${line}")
    string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*<" angled "${line}")
    if(angled)
      string(REGEX MATCH "^[^/]+" to "${target}")
      if(target MATCHES "/" AND to IN_LIST TAVORO_LAYERS AND NOT to IN_LIST reach_${layer})
        list(APPEND problems
             "src/${file}: #include <${target}> points outside what ${layer} builds on (${reach_text_${layer}})")
      endif()
    elseif(target MATCHES "/")
      string(REGEX MATCH "^[^/]+" to "${target}")
      if(NOT to IN_LIST reach_${layer})
        list(APPEND problems
             "src/${file}: #include \"${target}\" points outside what ${layer} builds on (${reach_text_${layer}})")
      endif()
    elseif(EXISTS "${dir}/${target}")
      # A file beside it, in its own folder.
    elseif(target IN_LIST TAVORO_RESOURCE_HEADERS AND NOT layer STREQUAL "core")
      # The resource identifiers.
    else()
      list(APPEND problems "src/${file}: #include \"${target}\" names no layer")
    endif()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems n)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${n} include(s) break the layers:\n  ${text}\n")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
