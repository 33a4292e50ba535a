# Fails when a program records a shared library it must not load at start: one it never calls,
# or one the build compiles or archives into it. A new link line or a unity batch that drags in
# a file it does not use brings such a library back without any other sign.
#   cmake -DREADELF=... -DPROGRAM=... -DFORBIDDEN="libfmt|libpugixml" -P NeededLibrariesTest.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic section of ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
list(TRANSFORM needed REPLACE "Shared library: \\[([^]]+)\\]" "\\1")
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
foreach(library IN LISTS forbidden)
  foreach(entry IN LISTS needed)
    string(FIND "${entry}" "${library}.so" at)
    if(at EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} loads ${library} at start (it needs ${needed})")
    endif()
  endforeach()
endforeach()
message("${PROGRAM}: ${needed}")
