# One warning set for every target of ours; CI turns warnings into errors.
add_library(zindle_warnings INTERFACE)
target_compile_options(zindle_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-unused-parameter>
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wshadow=local>
  # rapidjson's member iterators predate C++20's reversed comparisons; clang flags every use.
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-ambiguous-reversed-operator>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(ZINDLE_WERROR)
  target_compile_options(zindle_warnings INTERFACE -Werror)
endif()
# Every target of ours links the warnings, so every program and test gets the sanitizers'
# suppressions compiled into it (in a library's archive the file is never pulled, which is harmless).
if(ZINDLE_SANITIZE STREQUAL "thread" OR ZINDLE_SANITIZE STREQUAL "address")
  target_sources(zindle_warnings INTERFACE ${CMAKE_SOURCE_DIR}/tools/sanitizers/SanitizerSuppressions.cpp)
endif()
