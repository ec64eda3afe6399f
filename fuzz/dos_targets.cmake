if(TARGET dos_services AND TARGET machine)
  volsum_fuzzer(int21h SOURCES int21h_fuzz.cpp LIBS dos_services machine)
endif()
