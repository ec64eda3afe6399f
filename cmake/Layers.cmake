# The layer picture, checked by the build. Each layer lists the layers its libraries may link;
# a library may always link libraries of its own layer. Every library of ours names its layer
# (volsum_library's LAYER, or volsum_layer_of for a library made otherwise), and when the whole
# project is configured every link of every such library is checked against this table: a link
# outside it stops the configuration with a message naming both layers. Targets of no layer
# (executables, tests, system libraries) are not checked; the layer `tests` may link anything.

# volsum_layer(name USES layer...) : declares a layer and the layers it may use.
function(volsum_layer name)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VOLSUM_LAYERS ${name})
  set_property(GLOBAL PROPERTY VOLSUM_LAYER_USES_${name} ${ARG_USES})
endfunction()

volsum_layer(texts)
volsum_layer(core USES texts)
volsum_layer(codepage)
volsum_layer(machine USES codepage)
volsum_layer(doscalls USES machine)
volsum_layer(dos-stand-in USES machine codepage)
volsum_layer(pm-templates)
volsum_layer(pm USES codepage pm-templates)
volsum_layer(pm-device USES pm codepage pm-templates)
volsum_layer(pm-device-choice USES pm-device pm)
volsum_layer(resources USES pm-templates)
volsum_layer(dos USES core texts dos-stand-in)
volsum_layer(loader USES pm pm-device pm-device-choice dos codepage)
volsum_layer(os2 USES core texts doscalls pm pm-templates resources)
volsum_layer(os2-start USES os2 loader doscalls pm pm-device pm-device-choice pm-templates
                            resources)
volsum_layer(tests USES *)

# volsum_layer_of(target layer) : puts a library of ours into a layer of the table.
function(volsum_layer_of target layer)
  get_property(layers GLOBAL PROPERTY VOLSUM_LAYERS)
  if(layer STREQUAL "")
    message(FATAL_ERROR "library ${target} names no layer: give it LAYER, one of ${layers}")
  endif()
  if(NOT layer IN_LIST layers)
    message(FATAL_ERROR "library ${target}: no layer ${layer} in the picture (${layers})")
  endif()
  set_property(TARGET ${target} PROPERTY VOLSUM_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY VOLSUM_LAYERED_TARGETS ${target})
endfunction()

# volsum_check_layers() : stops the configuration at the first link of a layered library to a
# library of a layer its own may not use. Runs by itself at the end of the top directory.
function(volsum_check_layers)
  get_property(targets GLOBAL PROPERTY VOLSUM_LAYERED_TARGETS)
  set(faults "")
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} VOLSUM_LAYER)
    get_property(uses GLOBAL PROPERTY VOLSUM_LAYER_USES_${layer})
    if("*" IN_LIST uses)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    # A private link of a static library shows in its interface as $<LINK_ONLY:name>.
    list(TRANSFORM interface REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
    set(linked ${links} ${interface})
    list(REMOVE_DUPLICATES linked)
    foreach(item IN LISTS linked)
      if(item STREQUAL "" OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(other ${item} VOLSUM_LAYER)
      if(NOT other OR other STREQUAL layer OR other IN_LIST uses)
        continue()
      endif()
      if(uses)
        string(REPLACE ";" ", " allowed "${uses}")
      else()
        set(allowed "nothing of ours")
      endif()
      string(APPEND faults "\n  ${target} (layer ${layer}) links ${item} (layer ${other}); "
                           "layer ${layer} may use ${allowed}")
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "a link outside the layer picture (cmake/Layers.cmake):${faults}")
  endif()
endfunction()

cmake_language(DEFER CALL volsum_check_layers)
