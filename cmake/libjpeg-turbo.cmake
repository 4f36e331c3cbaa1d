# libjpeg-turbo 2.1.5 (upstream's release pinned by its checksum, with the
# patches of the Debian revision the archive serves, brought by
# scripts/deps.sh), built
# by this project for every preset, so that the programs decode JPEG files
# with the one decoder the tests and the fuzz targets exercise, whatever
# system they run on. Target: jpeg (static; the decoder and, for the tools
# that make test pictures, the encoder; a program links only what it calls).
#
# The library's own CMake builds shared libraries, Java, TurboJPEG and its
# test suite; this file builds the libjpeg API alone, configured as Debian
# builds it (the libjpeg 6b API, arithmetic coding, memory source and
# destination). SIMD: NASM code for x86_64 and i386 (SSE2/AVX2, chosen at run
# time) in the native, bench and Windows builds; the fuzz build uses the C
# code, which the sanitizers and the coverage can see into. The SIMD and C
# paths give the same pixels for the accurate integer DCT the programs use.

set(MW4_JPEG_SOURCE_DIR ${PROJECT_SOURCE_DIR}/deps/libjpeg-turbo-2.1.5 CACHE PATH
  "libjpeg-turbo 2.1.5 source (scripts/deps.sh)")
# Only a folder scripts/deps.sh made: its stamp names the upstream tarball's
# checksum, which must be the pinned one, and the Debian revision whose
# patches it carries (recorded in the build, and in the zips' README).
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/libjpeg-turbo.sha256 _pin LIMIT_COUNT 1)
string(REGEX MATCH "^[0-9a-f]+" _pin "${_pin}")
set(_stamp ${MW4_JPEG_SOURCE_DIR}/.mw4-source)
if(NOT EXISTS ${_stamp} OR NOT EXISTS ${MW4_JPEG_SOURCE_DIR}/jdapimin.c)
  message(FATAL_ERROR "${MW4_JPEG_SOURCE_DIR} is not a libjpeg-turbo source scripts/deps.sh made "
    "(no .mw4-source stamp): run scripts/deps.sh")
endif()
file(STRINGS ${_stamp} _upstream REGEX "^upstream ")
file(STRINGS ${_stamp} MW4_JPEG_DEBIAN_REVISION REGEX "^debian ")
string(REPLACE "upstream " "" _upstream "${_upstream}")
string(REPLACE "debian " "" MW4_JPEG_DEBIAN_REVISION "${MW4_JPEG_DEBIAN_REVISION}")
if(NOT _upstream STREQUAL _pin OR MW4_JPEG_DEBIAN_REVISION STREQUAL "")
  message(FATAL_ERROR "${MW4_JPEG_SOURCE_DIR} was made from an upstream tarball other than the pinned one "
    "(${_upstream}, not ${_pin}): run scripts/deps.sh again")
endif()
message(STATUS "libjpeg-turbo 2.1.5 with the patches of Debian's ${MW4_JPEG_DEBIAN_REVISION}")
file(WRITE ${CMAKE_BINARY_DIR}/libjpeg-turbo-source.txt
  "libjpeg-turbo 2.1.5, upstream ${_upstream}, Debian ${MW4_JPEG_DEBIAN_REVISION}\n")
set(_src ${MW4_JPEG_SOURCE_DIR})
set(_gen ${CMAKE_BINARY_DIR}/libjpeg-turbo)

# The three generated headers, with the values Debian's build gives them.
set(JPEG_LIB_VERSION 62)
set(VERSION 2.1.5)
set(LIBJPEG_TURBO_VERSION_NUMBER 2001005)
set(C_ARITH_CODING_SUPPORTED 1)
set(D_ARITH_CODING_SUPPORTED 1)
set(MEM_SRCDST_SUPPORTED 1)
set(BITS_IN_JSAMPLE 8)
set(BUILD "mw4")
set(INLINE "inline __attribute__((always_inline))")
# The programs decode on one thread.
set(THREAD_LOCAL "")
set(CMAKE_PROJECT_NAME_SAVED ${CMAKE_PROJECT_NAME})
set(CMAKE_PROJECT_NAME libjpeg-turbo)
set(COPYRIGHT_YEAR "1991-2023")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SIZE_T 8)
else()
  set(SIZE_T 4)
endif()
if(NOT WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  # unsigned long is as wide as size_t (not so on 64-bit Windows).
  set(HAVE_BUILTIN_CTZL 1)
endif()

set(_simd OFF)
if(NOT MW4_FUZZ AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i686|i386)$")
  find_program(MW4_NASM nasm)
  if(NOT MW4_NASM)
    message(FATAL_ERROR "nasm is missing (scripts/setup.sh installs it)")
  endif()
  set(_simd ON)
endif()
if(_simd)
  set(WITH_SIMD 1)
else()
  set(WITH_SIMD 0)
endif()
configure_file(${_src}/jconfig.h.in ${_gen}/jconfig.h)
configure_file(${_src}/jconfigint.h.in ${_gen}/jconfigint.h)
configure_file(${_src}/jversion.h.in ${_gen}/jversion.h)
set(CMAKE_PROJECT_NAME ${CMAKE_PROJECT_NAME_SAVED})

set(_sources jcapimin.c jcapistd.c jccoefct.c jccolor.c jcdctmgr.c jchuff.c
  jcicc.c jcinit.c jcmainct.c jcmarker.c jcmaster.c jcomapi.c jcparam.c
  jcphuff.c jcprepct.c jcsample.c jctrans.c jdapimin.c jdapistd.c jdatadst.c
  jdatasrc.c jdcoefct.c jdcolor.c jddctmgr.c jdhuff.c jdicc.c jdinput.c
  jdmainct.c jdmarker.c jdmaster.c jdmerge.c jdphuff.c jdpostct.c jdsample.c
  jdtrans.c jerror.c jfdctflt.c jfdctfst.c jfdctint.c jidctflt.c jidctfst.c
  jidctint.c jidctred.c jquant1.c jquant2.c jutils.c jmemmgr.c jmemnobs.c
  jaricom.c jcarith.c jdarith.c)
list(TRANSFORM _sources PREPEND ${_src}/)

if(_simd)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_cpu x86_64)
    if(WIN32)
      set(_format win64)
      set(_defs -DWIN64 -D__x86_64__)
    else()
      set(_format elf64)
      set(_defs -DELF -DPIC -D__x86_64__)
    endif()
  else()
    set(_cpu i386)
    set(_format win32)
    set(_defs -DWIN32)
  endif()
  # Every routine of the folder (the pinned source's, as the library's own
  # build lists them); the *ext* files are included by the others.
  file(GLOB _asm RELATIVE ${_src}/simd ${_src}/simd/${_cpu}/*.asm)
  list(FILTER _asm EXCLUDE REGEX "ext-")
  # NASM run directly (one custom command a file), which keeps the C
  # compilers' flags away from it and needs no ASM language in the project.
  file(GLOB _inc ${_src}/simd/nasm/*.inc ${_src}/simd/${_cpu}/*ext*.asm)
  set(_objects)
  foreach(file ${_asm})
    get_filename_component(name ${file} NAME_WE)
    set(object ${_gen}/simd/${name}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${MW4_NASM} -f${_format} ${_defs} -Inasm/ -I${_cpu}/ ${file} -o ${object}
      # Relative names: the object records the file it came from, and the
      # release is the same bytes wherever the tree lies.
      WORKING_DIRECTORY ${_src}/simd
      DEPENDS ${_src}/simd/${file} ${_inc} VERBATIM)
    list(APPEND _objects ${object})
  endforeach()
  list(APPEND _sources ${_src}/simd/${_cpu}/jsimd.c ${_objects})
  set_source_files_properties(${_objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
else()
  list(APPEND _sources ${_src}/jsimd_none.c)
endif()

add_library(jpeg STATIC ${_sources})
target_include_directories(jpeg PUBLIC ${_gen} ${_src})
target_include_directories(jpeg PRIVATE ${_src}/simd)
# Its own code, not held to this project's warnings.
target_compile_options(jpeg PRIVATE -w)
if(MW4_FUZZ)
  # Edge coverage and the sanitizers, without libFuzzer's tracing of every
  # comparison: in the entropy decoders' inner loops that tracing costs ten
  # times the decoding itself, and a picture the rule lets through would
  # outlast the targets' time limit for it alone.
  target_compile_options(jpeg PRIVATE -fno-sanitize-coverage=trace-cmp)
endif()
set_target_properties(jpeg PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
