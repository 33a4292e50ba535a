# tovra_json_templates(TARGET PUBLIC|PRIVATE): TARGET's files include the JSON library through
# <tovra/thirdparty/NlohmannJson.h>, and TARGET compiles the library's parser and serializer once
# for all of them (thirdparty/src/NlohmannJson.cpp). PUBLIC when TARGET's own headers include it.
function(tovra_json_templates target scope)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/thirdparty/src/NlohmannJson.cpp)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/thirdparty/include>)
endfunction()
