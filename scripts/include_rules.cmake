# include_rules.cmake -- what the two include checks share
# (check_engine_deps.cmake for the engine's units, check_layers.cmake for the
# folders): reading a file's #include lines, the pretend include a test
# injects, and finding cycles in a dependency table.

# A check's start: the variables it needs set (else it stops at once, naming
# itself), and the empty list of problems that fail() adds to.
macro(orbit_check_start name)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${name}: ${var} is not set")
    endif()
  endforeach()
  set(errors "")
endmacro()
macro(fail text)
  list(APPEND errors "${text}")
endmacro()

# A check's end: every problem listed and the script failed, or the summary
# printed and the STAMP file touched.
function(orbit_check_end title summary)
  if(errors)
    list(LENGTH errors n)
    string(REPLACE ";" "\n  " text "${errors}")
    message(FATAL_ERROR "${title}: ${n} problem(s)\n  ${text}\n")
  endif()
  message(STATUS "${title}: ${summary}")
  if(DEFINED STAMP AND NOT STAMP STREQUAL "")
    file(TOUCH ${STAMP})
  endif()
endfunction()

# INJECT=<repo-relative file>=<included path> splits into inject_file and
# inject_path in the caller's scope.
macro(orbit_parse_inject)
  if(DEFINED INJECT AND NOT INJECT STREQUAL "")
    string(FIND "${INJECT}" "=" eq)
    string(SUBSTRING "${INJECT}" 0 ${eq} inject_file)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${INJECT}" ${eq} -1 inject_path)
  endif()
endmacro()

# The paths the file <rel> (relative to SOURCE_DIR) includes, in order, and
# the injected one when it names this file.
function(orbit_include_paths rel out)
  file(STRINGS ${SOURCE_DIR}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  set(paths "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" path "${line}")
    list(APPEND paths "${path}")
  endforeach()
  if(DEFINED inject_file AND rel STREQUAL inject_file)
    list(APPEND paths "${inject_path}")
  endif()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# Every cycle among <nodes>, whose dependencies are the lists
# ${prefix}<node>; dependencies that are not nodes are left out. The cycles
# come back as "a -> b -> a" strings in <out>.
function(orbit_find_cycles nodes prefix out)
  set_property(GLOBAL PROPERTY orbit_cycles "")
  foreach(node IN LISTS nodes)
    set_property(GLOBAL PROPERTY orbit_visit_${node} "")
  endforeach()
  # Depth first; state 1 = on the path, 2 = done.
  function(orbit_visit node path)
    get_property(state GLOBAL PROPERTY orbit_visit_${node})
    if(state STREQUAL "2")
      return()
    endif()
    if(state STREQUAL "1")
      set(chain ${path} ${node})
      string(REPLACE ";" " -> " chain "${chain}")
      set_property(GLOBAL APPEND PROPERTY orbit_cycles "dependency cycle: ${chain}")
      return()
    endif()
    set_property(GLOBAL PROPERTY orbit_visit_${node} 1)
    foreach(dep IN LISTS ${prefix}${node})
      if(dep IN_LIST nodes)
        orbit_visit(${dep} "${path};${node}")
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY orbit_visit_${node} 2)
  endfunction()
  foreach(node IN LISTS nodes)
    orbit_visit(${node} "")
  endforeach()
  get_property(cycles GLOBAL PROPERTY orbit_cycles)
  set(${out} "${cycles}" PARENT_SCOPE)
endfunction()
