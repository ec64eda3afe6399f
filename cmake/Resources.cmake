# The compiled resource sets of the PM programs, for the programs and their tests.

# volsum_compile_resources(OUTPUT PROGRAM FUNCTION) : the rule that writes OUTPUT, defining
# FUNCTION() with the resources of PROGRAM (VOLSUM or VOLSUM16).
# The functions run in the caller's folder; the script and its icon lie in resources/, the
# compiler volsum_rc is built there.
function(volsum_compile_resources out program function)
  set(dir ${PROJECT_SOURCE_DIR}/resources)
  add_custom_command(OUTPUT ${out}
    COMMAND volsum_rc ${dir}/volsum.rc ${program} ${out} ${function}
    DEPENDS volsum_rc ${dir}/volsum.rc ${dir}/icon256.txt
    COMMENT "Compiling the resources of ${program}")
endfunction()

# volsum_program_resources(target PROGRAM) : gives an executable (or test) the dialogs and icon
# of PROGRAM (VOLSUM or VOLSUM16) as volsum::resources::volsumProgramResources().
function(volsum_program_resources target program)
  if(NOT program STREQUAL "VOLSUM" AND NOT program STREQUAL "VOLSUM16")
    message(FATAL_ERROR "volsum_program_resources: unknown program ${program}")
  endif()
  set(out ${CMAKE_BINARY_DIR}/resources/resources_${program}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/resources)
  if(NOT TARGET resources_${program})
    volsum_compile_resources(${out} ${program} volsumProgramResources)
    add_library(resources_${program} OBJECT ${out})
    target_include_directories(resources_${program} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(resources_${program} PRIVATE pm_templates volsum_warnings)
    volsum_layer_of(resources_${program} resources)
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:resources_${program}>)
  target_link_libraries(${target} PRIVATE pm_templates)
endfunction()
