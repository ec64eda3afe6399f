# cmake -DVOLSUM_SOURCE_DIR=... -DWORK_DIR=... [-DGENERATOR=...] -P forbidden_links.cmake
# Configures small projects that use the build's own functions (cmake/Volsum.cmake) and checks
# that each link inside the layer picture configures and each link outside it stops the
# configuration with a message naming both layers.

if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()
set(failures "")

# configure(name expect_success expected_text body) : writes a project whose libraries are body
# and configures it; expected_text must appear in the output of a refused one.
function(configure name expect_success expected_text body)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/src)
  file(WRITE ${dir}/src/empty.cpp "")
  file(WRITE ${dir}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(layers_${name} CXX)\n"
    "include(${VOLSUM_SOURCE_DIR}/cmake/Volsum.cmake)\n"
    "set(e \${CMAKE_CURRENT_SOURCE_DIR}/empty.cpp)\n"
    "${body}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${dir}/src -B ${dir}/build -G ${GENERATOR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # Messages are wrapped at about 80 columns: compare with the line breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " text "${out} ${err}")
  if(expect_success AND NOT result EQUAL 0)
    set(failures "${failures}\n${name}: refused, but its links are in the picture:\n${err}"
        PARENT_SCOPE)
  elseif(NOT expect_success AND result EQUAL 0)
    set(failures "${failures}\n${name}: configured, but a link leaves the picture" PARENT_SCOPE)
  elseif(NOT expect_success AND NOT text MATCHES "${expected_text}")
    set(failures "${failures}\n${name}: refused without naming \"${expected_text}\":\n${err}"
        PARENT_SCOPE)
  endif()
endfunction()

# Down the picture, and within a layer: allowed.
configure(allowed TRUE ""
  "volsum_library(cp LAYER codepage SOURCES \${e})
   volsum_library(m LAYER machine SOURCES \${e} LIBS cp)
   volsum_library(m2 LAYER machine SOURCES \${e} LIBS m)
   volsum_library(calls LAYER doscalls SOURCES \${e} LIBS m2)
   volsum_library(t LAYER tests SOURCES \${e} LIBS calls cp)")

# Up the picture: the machine model reaching the OS/2 program.
configure(upwards FALSE "m \\(layer machine\\) links o \\(layer os2\\); layer machine may use codepage"
  "volsum_library(o LAYER os2 SOURCES \${e})
   volsum_library(m LAYER machine SOURCES \${e} LIBS o)")

# Across: the DOS program past its stand-in to the machine, linked privately afterwards.
configure(across FALSE "d \\(layer dos\\) links m \\(layer machine\\); layer dos may use core, texts, dos-stand-in"
  "volsum_library(m LAYER machine SOURCES \${e})
   volsum_library(d LAYER dos SOURCES \${e})
   target_link_libraries(d PRIVATE m)")

# A layer that may use nothing of ours.
configure(leaf FALSE "cp \\(layer codepage\\) links tx \\(layer texts\\); layer codepage may use nothing of ours"
  "volsum_library(tx LAYER texts SOURCES \${e})
   volsum_library(cp LAYER codepage SOURCES \${e} LIBS tx)")

# A library outside the picture, or in a layer it does not have.
configure(unlayered FALSE "library x names no layer"
  "volsum_library(x SOURCES \${e})")
configure(unknown FALSE "library x: no layer kernel in the picture"
  "volsum_library(x LAYER kernel SOURCES \${e})")

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "layer picture:${failures}")
endif()
