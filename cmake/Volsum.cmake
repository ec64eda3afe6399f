# Shared build settings of every VOLSUM target.

add_library(volsum_warnings INTERFACE)
target_compile_options(volsum_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
if(VOLSUM_WERROR)
  target_compile_options(volsum_warnings INTERFACE -Werror)
endif()
# g++ 12 warns of overlapping copies inside std::string's own inlined operator+ and insert at -O2
# and above where no overlap can happen (a false report of the compiler's, not of our code); the
# optimised builds keep the warning but do not fail on it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(volsum_warnings INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict>)
endif()

# The fuzz build instruments every library for coverage; only the fuzz targets link libFuzzer.
if(VOLSUM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The programs use the system's shared libraries, as a Debian package wants: a security update
# of the C library, ncurses or libblkid then reaches them. VOLSUM_STATIC_PROGRAMS builds them as
# static programs instead, the C library included (no dynamic loader, about 1 MiB less memory;
# their libraries then come from archives, and the layers look at it), but never for the
# package. Tests always keep the shared libraries.
option(VOLSUM_STATIC_PROGRAMS "Link the programs statically (not for the package)" OFF)
# The C++ runtime (libstdc++, and libgcc's unwinder) is the one library the programs take in
# from its archive in every build but the sanitizer and fuzz ones, the package's included: the
# shared runtime binds about 1,650 of its own names at every start (1.5 M of the 2.0 M
# instructions of `volsumd /T`, the listing itself 0.26 M, and about 1.6 MiB of resident memory
# with libm and libgcc_s), which no setting of the program can spare (lazy binding, visibility,
# exported names: these are the runtime's own relocations). Taken from the archive, a program
# holds only the parts of the runtime it calls and binds none of them; a fix of the runtime
# reaches the programs when the package is built again. The C library and every other library
# stay shared. The device modules take the runtime in too, each its own copy and
# none of its names exported, so that no process loads the shared runtime: nothing of the
# runtime's state crosses between a program and a module (their interface is plain records,
# strings, functions and objects with virtual calls, all allocated by the C library's malloc;
# neither throws into the other).
option(VOLSUM_STATIC_CXX_RUNTIME "Link the programs' C++ runtime from its archive" ON)
if(VOLSUM_STATIC_PROGRAMS AND (VOLSUM_SANITIZE OR VOLSUM_FUZZ))
  message(STATUS "VOLSUM_STATIC_PROGRAMS is off in the sanitizer and fuzz builds")
  set(VOLSUM_STATIC_PROGRAMS OFF)
endif()
if(VOLSUM_SANITIZE OR VOLSUM_FUZZ)
  set(VOLSUM_STATIC_CXX_RUNTIME OFF)
endif()
if(NOT VOLSUM_SANITIZE AND NOT VOLSUM_FUZZ)
  # Debian's hardening: checked string and memory calls where the compiler optimises, a guard
  # on stack buffers, read-only relocations after start (lazy binding: a start binds only what
  # it calls).
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,--as-needed -Wl,-O1 -Wl,-z,relro)
endif()
# volsum_cxx_runtime(target) : a program's C++ runtime from its archive where the build asks
# so; then also what the program never calls left out (--gc-sections: of the runtime's parts
# taken in, the sections nothing reaches) and its relative relocations packed (DT_RELR, which
# the C library reads since 2.36): fewer pages to map and read at every start, about 15 us of
# a `volsumd /T` of 1 ms.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VOLSUM_HAVE_PACKED_RELOCATIONS)
function(volsum_cxx_runtime target)
  if(VOLSUM_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections)
    if(VOLSUM_HAVE_PACKED_RELOCATIONS)
      target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
  endif()
endfunction()

# volsum_static_program(target) : links a program whole and stripped where programs are static
# (off a terminal the PM programs run the DOS program they carry: their start is its start).
function(volsum_static_program target)
  volsum_cxx_runtime(${target})
  if(VOLSUM_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections -s)
  endif()
endfunction()

if(VOLSUM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)

# volsum_library(name LAYER layer SOURCES ... [LIBS ...] [SYSTEM_LIBS ...]) : one static library
# of a layer of the picture (cmake/Layers.cmake); its links are checked against the picture.
function(volsum_library name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;LIBS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE volsum_warnings ${ARG_SYSTEM_LIBS})
  volsum_layer_of(${name} "${ARG_LAYER}")
endfunction()

# volsum_objects(name LAYER layer SOURCES ... [LIBS ...]) : position-independent objects of a
# layer, compiled once for two uses: the static library of them that static programs and tests
# link (volsum_library with SOURCES $<TARGET_OBJECTS:name>) and a module built from them. LIBS
# give only what compiling needs (include folders, definitions): whoever takes the objects
# links. Nothing of them is exported from a module but what its entry point marks.
function(volsum_objects name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} volsum_warnings)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  volsum_layer_of(${name} "${ARG_LAYER}")
endfunction()

# volsum_module(name LAYER layer OUTPUT file SOURCES ... [SYSTEM_LIBS ...]) : a device module
# the programs load (lib/<arch>/volsum/file.so), of its own sources and objects of
# volsum_objects; it exports its entry point alone and imports no name of the programs.
function(volsum_module name)
  cmake_parse_arguments(ARG "" "LAYER;OUTPUT" "SOURCES;SYSTEM_LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  volsum_layer_of(${name} "${ARG_LAYER}")
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT} PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${VOLSUM_MODULE_DIR}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Every name the module leaves open is one of its system libraries': none is the program's
  # (the sanitizer and fuzz builds leave their runtimes' names to the program).
  if(NOT VOLSUM_SANITIZE AND NOT VOLSUM_FUZZ)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  if(VOLSUM_STATIC_CXX_RUNTIME)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc LINKER:--exclude-libs,ALL)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_SYSTEM_LIBS} volsum_warnings)
endfunction()

# volsum_tests(name LABEL label SOURCES ... LIBS ...) : one GoogleTest binary registered in ctest.
function(volsum_tests name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} volsum_warnings GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Inner halves (suites named Inner*) run only from their outer halves: not listed in ctest.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    TEST_FILTER "-Inner*.*"
    # No test inherits a desktop by accident: those that want one start their own.
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    DISCOVERY_TIMEOUT 60)
endfunction()


# volsum_program_texts(target PROGRAM) : gives an executable (or test) the stored text table of
# PROGRAM (VOLSUM, VOLSUM16 or VOLSUMD), encoded from texts.txt at build time, in the namespace of
# the program it belongs to (texts/program.h). Given to a library (dos_program), the table goes
# into every executable that library is linked into.
function(volsum_program_texts target program)
  set(out ${CMAKE_BINARY_DIR}/texts/text_table_${program}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/texts)
  if(NOT TARGET text_table_${program})
    add_custom_command(OUTPUT ${out}
      COMMAND encode_texts ${PROJECT_SOURCE_DIR}/texts/texts.txt ${program} ${out}
      DEPENDS encode_texts ${PROJECT_SOURCE_DIR}/texts/texts.txt
      COMMENT "Encoding the text table of ${program}")
    add_library(text_table_${program} OBJECT ${out})
    target_include_directories(text_table_${program} PRIVATE ${PROJECT_SOURCE_DIR})
    if(program STREQUAL "VOLSUMD")
      target_compile_definitions(text_table_${program} PRIVATE VOLSUM_PROGRAM=dos_program)
    else()
      target_compile_definitions(text_table_${program} PRIVATE VOLSUM_PROGRAM=pm_program)
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:text_table_${program}>)
    add_dependencies(${target} text_table_${program})
  else()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:text_table_${program}>)
  endif()
  target_link_libraries(${target} PRIVATE texts)
endfunction()

