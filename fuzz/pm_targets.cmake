if(TARGET pm)
  volsum_fuzzer(pm_input SOURCES pm_input_fuzz.cpp LIBS pm)
endif()
