# Unity builds: each library of ours compiles its files in batches, one compiler run per batch,
# so the headers they share are parsed, and the templates they use instantiated and optimised,
# once per batch instead of once per file: a cold build does about half the work. The batches
# are small enough to keep every core busy.
#
# Files of one library therefore must not define the same name in an anonymous namespace (the
# build with TOVRA_UNITY_BATCH_SIZE=0, one batch per library, finds any such pair). The sanitizer
# build turns unity builds off, so every file is also compiled on its own there: that proves
# each one includes what it uses.
option(TOVRA_UNITY_BUILD "Compile each library's files in batches (unity build)" ${PROJECT_IS_TOP_LEVEL})
set(TOVRA_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch in a unity build (0: one batch per library)")

# tovra_unity_build(TARGET): TARGET's files compile in batches when unity builds are on.
function(tovra_unity_build target)
  if(TOVRA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVRA_UNITY_BATCH_SIZE})
    # GCC takes a batched file for a header and warns that a coroutine's frame there holds a type
    # of the file's own anonymous namespace; within one file that is what the frame is for.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
