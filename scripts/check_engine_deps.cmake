# check_engine_deps.cmake -- holds the engine's #include lines to the unit
# table of engine/CMakeLists.txt.
#
#   cmake -DSOURCE_DIR=<repo> -DMANIFEST=<build>/engine/engine_units.cmake
#         [-DSTAMP=<file>] [-DINJECT=<repo-relative file>=<included path>]
#         -P scripts/check_engine_deps.cmake
#
# The manifest lists every unit with its files and its PUBLIC and PRIVATE
# dependencies (other units, or `platform`). The check fails when
#   - a file under engine/ belongs to no unit, or to more than one;
#   - a file includes engine/... or platform/... outside its own unit and the
#     owning unit is not a dependency (a header needs a PUBLIC one);
#   - a file includes a header under engine/ no unit owns, or anything from
#     demo/, content/, tools/, tests/ or bench/;
#   - a dependency is declared but no file of the unit includes it;
#   - the dependencies form a cycle.
# INJECT adds one pretend #include line to a file, so a test can show that a
# wrong include is refused. On success the STAMP file is touched.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/include_rules.cmake)
orbit_check_start(check_engine_deps SOURCE_DIR MANIFEST)
include(${MANIFEST})

# Who owns each file.
set(owned "")
foreach(unit IN LISTS ORBIT_UNITS)
  foreach(f IN LISTS ORBIT_UNIT_${unit}_FILES)
    string(MAKE_C_IDENTIFIER "${f}" key)
    if(DEFINED owner_${key})
      fail("${f} is listed in both ${owner_${key}} and ${unit}")
    endif()
    set(owner_${key} ${unit})
    list(APPEND owned ${f})
    if(NOT EXISTS ${SOURCE_DIR}/${f})
      fail("${f} (unit ${unit}) does not exist")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE on_disk RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/engine/*.h
     ${SOURCE_DIR}/engine/*.hpp ${SOURCE_DIR}/engine/*.inc)
foreach(f IN LISTS on_disk)
  if(NOT f IN_LIST owned)
    fail("${f} belongs to no unit: add it to a unit in engine/CMakeLists.txt")
  endif()
endforeach()

orbit_parse_inject()

foreach(unit IN LISTS ORBIT_UNITS)
  set(public ${ORBIT_UNIT_${unit}_PUBLIC})
  set(declared ${ORBIT_UNIT_${unit}_PUBLIC} ${ORBIT_UNIT_${unit}_PRIVATE})
  set(used "")
  foreach(f IN LISTS ORBIT_UNIT_${unit}_FILES)
    if(NOT EXISTS ${SOURCE_DIR}/${f})
      continue()
    endif()
    orbit_include_paths(${f} paths)
    get_filename_component(dir ${f} DIRECTORY)
    set(is_header FALSE)
    if(f MATCHES "\\.(h|hpp|inc)$")
      set(is_header TRUE)
    endif()
    foreach(path IN LISTS paths)
      if(path MATCHES "^(demo|content|tools|tests|bench)/")
        fail("${f} (unit ${unit}) includes ${path}: the engine never reaches into the program")
        continue()
      elseif(path MATCHES "^platform/")
        set(target platform)
      elseif(path MATCHES "^engine/")
        string(MAKE_C_IDENTIFIER "${path}" key)
        if(NOT DEFINED owner_${key})
          fail("${f} (unit ${unit}) includes ${path}, which no unit owns")
          continue()
        endif()
        set(target ${owner_${key}})
      elseif(EXISTS ${SOURCE_DIR}/${dir}/${path} OR EXISTS ${SOURCE_DIR}/engine/${path})
        fail("${f} (unit ${unit}) includes \"${path}\": write engine includes from the repository root")
        continue()
      else()
        continue()  # a system or library header
      endif()
      if(target STREQUAL unit)
        continue()
      endif()
      list(APPEND used ${target})
      if(NOT target IN_LIST declared)
        fail("${f} (unit ${unit}) includes ${path} of unit ${target}, which ${unit} does not depend on")
      elseif(is_header AND NOT target IN_LIST public)
        fail("${f} (unit ${unit}) is a header including ${path}: ${target} must be a PUBLIC dependency of ${unit}")
      endif()
    endforeach()
  endforeach()
  foreach(dep IN LISTS declared)
    if(NOT dep IN_LIST used)
      fail("unit ${unit} declares ${dep} but none of its files includes it")
    endif()
  endforeach()
  foreach(dep IN LISTS declared)
    if(NOT dep STREQUAL "platform" AND NOT dep IN_LIST ORBIT_UNITS)
      fail("unit ${unit} depends on ${dep}, which is not a unit")
    endif()
  endforeach()
endforeach()

foreach(unit IN LISTS ORBIT_UNITS)
  set(deps_${unit} ${ORBIT_UNIT_${unit}_PUBLIC} ${ORBIT_UNIT_${unit}_PRIVATE})
endforeach()
orbit_find_cycles("${ORBIT_UNITS}" deps_ cycles)
foreach(e IN LISTS cycles)
  fail("${e}")
endforeach()

list(LENGTH ORBIT_UNITS n)
orbit_check_end("Engine unit dependencies" "${n} units, every include declared")
