# tovra_json_templates(TARGET PUBLIC|PRIVATE): TARGET's files include the JSON library through
# <tovra/thirdparty/NlohmannJson.h>, and TARGET compiles the library's parser and serializer once
# for all of them (thirdparty/src/NlohmannJson.cpp). PUBLIC when TARGET's own headers include it.
function(tovra_json_templates target scope)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/thirdparty/src/NlohmannJson.cpp)
  # The longest file to compile: in a unity batch it would make the longest batch.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/thirdparty/src/NlohmannJson.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/thirdparty/include>)
endfunction()
