# check_layers.cmake -- holds every #include of the tree to the layer table
# of the top-level CMakeLists.txt (inside engine/, the units are held to
# their own table by check_engine_deps.cmake as well).
#
#   cmake -DSOURCE_DIR=<repo> -DMANIFEST=<build>/layers.cmake
#         [-DSTAMP=<file>] [-DINJECT=<repo-relative file>=<included path>]
#         -P scripts/check_layers.cmake
#
# The manifest names each layer (a folder, or a single file with rules of its
# own) and the layers it may include. A file, and an included path, belongs
# to the layer with the longest path that holds it. The check fails when
#   - a file of ours belongs to no layer (a new top-level folder with code);
#   - a file includes a path of another layer that its own layer may not
#     include, or a path under one of our folders that no layer holds;
#   - a file includes one of ours by a path relative to its own folder
#     (nothing could tell its layer);
#   - the table names an unknown layer or has a cycle.
# INJECT adds one pretend #include line to a file, so a test can show that a
# wrong include is refused. On success the STAMP file is touched.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/include_rules.cmake)
orbit_check_start(check_layers SOURCE_DIR MANIFEST)
include(${MANIFEST})

# The folders of ours: the first component of every layer's path.
set(roots "")
foreach(layer IN LISTS ORBIT_LAYERS)
  string(REGEX REPLACE "/.*" "" root "${layer}")
  list(APPEND roots ${root})
  foreach(other IN LISTS ORBIT_LAYER_${layer}_MAY)
    if(NOT other IN_LIST ORBIT_LAYERS)
      fail("layer ${layer} may include ${other}, which is not a layer")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES roots)

# The layer holding a repository-relative path: the longest layer path that
# is the path itself or one of its folders; empty for none.
function(layer_of path out)
  set(best "")
  string(LENGTH "" best_len)
  foreach(layer IN LISTS ORBIT_LAYERS)
    string(LENGTH "${layer}" n)
    if(n GREATER best_len)
      string(FIND "${path}/" "${layer}/" at)
      if(at EQUAL 0)
        set(best ${layer})
        set(best_len ${n})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Every source file of the tree: the layers' folders and any other top-level
# folder with code, but no build tree (one holds a CMakeCache.txt).
file(GLOB top RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files "")
foreach(dir IN LISTS top)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${dir} OR dir MATCHES "^\\." OR EXISTS ${SOURCE_DIR}/${dir}/CMakeCache.txt)
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.cc
       ${SOURCE_DIR}/${dir}/*.c ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.hpp ${SOURCE_DIR}/${dir}/*.inc)
  list(APPEND files ${found})
endforeach()

orbit_parse_inject()

foreach(f IN LISTS files)
  layer_of(${f} layer)
  if(layer STREQUAL "")
    fail("${f} belongs to no layer: add its folder to the layer table in CMakeLists.txt")
    continue()
  endif()
  get_filename_component(dir ${f} DIRECTORY)
  orbit_include_paths(${f} paths)
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "/.*" "" root "${path}")
    if(NOT path MATCHES "/" OR NOT root IN_LIST roots)
      if(EXISTS ${SOURCE_DIR}/${dir}/${path})
        fail("${f} includes \"${path}\": write includes of ours from the repository root")
      endif()
      continue()  # a system or library header
    endif()
    layer_of(${path} target)
    if(target STREQUAL "")
      fail("${f} (layer ${layer}) includes ${path}, which no layer holds")
    elseif(NOT target STREQUAL layer AND NOT target IN_LIST ORBIT_LAYER_${layer}_MAY)
      string(REPLACE ";" ", " may "${ORBIT_LAYER_${layer}_MAY}")
      if(may STREQUAL "")
        set(may "nothing of ours outside itself")
      endif()
      fail("${f} (layer ${layer}) includes ${path} of layer ${target}, which ${layer} may not include (it may: ${may})")
    endif()
  endforeach()
endforeach()

foreach(layer IN LISTS ORBIT_LAYERS)
  set(may_${layer} ${ORBIT_LAYER_${layer}_MAY})
endforeach()
orbit_find_cycles("${ORBIT_LAYERS}" may_ cycles)
foreach(e IN LISTS cycles)
  fail("${e}")
endforeach()

list(LENGTH ORBIT_LAYERS n)
list(LENGTH files nf)
orbit_check_end(Layers "${nf} files in ${n} layers, every include allowed")
