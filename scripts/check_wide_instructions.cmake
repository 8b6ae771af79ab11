# check_wide_instructions.cmake -- the engine's plain C++ goes no further than
# the compiler's baseline: no AVX or AVX-512 instruction (a VEX or EVEX
# mnemonic, a ymm, zmm or mask register) in any engine object but those of the
# x86 kernel files (*_sse2, *_avx2, *_avx512), which a build without x86
# kernels does not compile at all.
#
#   cmake -DBUILD_DIR=<build> -DOBJDUMP=<objdump> -P scripts/check_wide_instructions.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR OBJDUMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_wide_instructions: ${var} is not set")
  endif()
endforeach()

file(GLOB_RECURSE objects ${BUILD_DIR}/engine/CMakeFiles/*.o)
list(LENGTH objects count)
if(count EQUAL 0)
  message(FATAL_ERROR "check_wide_instructions: no engine object under ${BUILD_DIR}/engine")
endif()

set(errors "")
set(checked 0)
foreach(object IN LISTS objects)
  if(object MATCHES "_(sse2|avx2|avx512)\\.cpp\\.o$")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND errors "${object}: ${OBJDUMP} failed")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX MATCH ":\t(v[a-z0-9]+[^\n]*|[^\n]*%([yz]mm[0-9]+|k[0-7])[^\n]*)" wide "${text}")
  if(wide)
    string(STRIP "${wide}" wide)
    list(APPEND errors "${object}: ${wide}")
  endif()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "Wide instructions outside the x86 kernel files:\n  ${text}")
endif()
message(STATUS "${checked} engine objects hold nothing past the baseline")
