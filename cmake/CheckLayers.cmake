# The include check of the layer stack: no source includes a header of a folder above its own.
#
#   cmake -P cmake/CheckLayers.cmake                 the repository this script lives in
#   cmake -DROOT=<folder> -P cmake/CheckLayers.cmake any other tree laid out the same way
#
# The order of the folders is the build's (cmake/Layers.cmake). A source's folder is the first
# part of its path; a test under tests/<folder>/ counts as that folder, and the shared test
# helpers directly in tests/ as the lowest folder. Everything else that is scanned (bench/,
# fuzz/, examples/, tools/, other folders under tests/ such as fixtures) sits above every folder. An
# include, quoted or in angle brackets, is checked when its path starts with a folder of the
# stack or with tests/; other includes (the standard library, outside libraries) are not.
# Prints each include of a higher folder and fails when there is one.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
if(NOT DEFINED ROOT)
  get_filename_component(ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
if(NOT IS_DIRECTORY ${ROOT})
  message(FATAL_ERROR "layers: ${ROOT} is not a folder")
endif()
list(LENGTH MC_LAYERS top)

# The level of a path relative to the top of the tree (a source file or an include), in `out`:
# the index of its folder in the stack, `top` above every folder, or -1 when it is not ours.
function(layer_level path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts n)
  list(GET parts 0 first)
  list(FIND MC_LAYERS "${first}" level)
  if(level GREATER_EQUAL 0)
    set(${out} ${level} PARENT_SCOPE)
  elseif(first STREQUAL "tests")
    if(n EQUAL 2)
      set(${out} 0 PARENT_SCOPE)
    else()
      list(GET parts 1 second)
      list(FIND MC_LAYERS "${second}" level)
      if(level LESS 0)
        set(level ${top})
      endif()
      set(${out} ${level} PARENT_SCOPE)
    endif()
  elseif(first MATCHES "^(bench|fuzz|examples|tools)$")
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

set(globs)
foreach(folder IN LISTS MC_LAYERS ITEMS tests bench fuzz examples tools)
  foreach(ext h hh hpp inl c cc cpp cxx)
    list(APPEND globs ${ROOT}/${folder}/*.${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${globs})
list(SORT sources)
list(LENGTH sources scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "layers: no sources under ${ROOT}")
endif()

set(violations 0)
foreach(source IN LISTS sources)
  layer_level("${source}" own)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    layer_level("${included}" level)
    if(level GREATER own)
      list(GET MC_LAYERS ${own} below)
      if(level LESS top)
        list(GET MC_LAYERS ${level} above)
        message("layers: ${source} includes \"${included}\" (${above}/ is above ${below}/)")
      else()
        message("layers: ${source} includes \"${included}\" (above every folder)")
      endif()
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "layers: ${violations} include(s) of a higher folder in ${scanned} sources")
endif()
message("layers: ${scanned} sources, no include of a higher folder")
