# qv_recording_pin(<target> LABEL <name> KIND <n> OUTPUT_DIR <dir> [CATEGORY <n>] [MODE <n>] [SUFFIX <.so>]
#                  [VIEW] [VIEWTAG <n>] [TYPETEXT <text>] [TOOL <n>])
# A recording plug-in (RecordingPin.cpp) in OUTPUT_DIR/<LABEL><SUFFIX>, linked to the call log
# pct_calllog. Used by the plug-in contract tests and by the host's tests for their probe libraries.
include_guard(GLOBAL)

function(qv_recording_pin target)
  cmake_parse_arguments(R "VIEW" "LABEL;KIND;CATEGORY;MODE;SUFFIX;OUTPUT_DIR;VIEWTAG;TYPETEXT;TOOL" "" ${ARGN})
  foreach(arg CATEGORY MODE VIEWTAG TOOL)
    if(NOT DEFINED R_${arg})
      set(R_${arg} 0)
    endif()
  endforeach()
  if(NOT R_SUFFIX)
    set(R_SUFFIX .so)
  endif()
  if(NOT R_TYPETEXT)
    set(R_TYPETEXT ${R_LABEL})
  endif()
  add_library(${target} MODULE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RecordingPin.cpp)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${R_SUFFIX} OUTPUT_NAME ${R_LABEL}
    LIBRARY_OUTPUT_DIRECTORY ${R_OUTPUT_DIR})
  target_compile_definitions(${target} PRIVATE PCT_LABEL="${R_LABEL}" PCT_KIND=${R_KIND}
    PCT_CATEGORY=${R_CATEGORY} PCT_MODE=${R_MODE} PCT_TOOL=${R_TOOL} PCT_VIEWTAG=${R_VIEWTAG}
    PCT_TYPETEXT="${R_TYPETEXT}")
  target_link_libraries(${target} PRIVATE pct_calllog PkgConfig::PUGIXML)
  if(R_VIEW) # texts, an icon and a property page
    target_compile_definitions(${target} PRIVATE PCT_VIEW=1)
    target_link_libraries(${target} PRIVATE qvcommon Qt6::Gui)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -fno-gnu-unique)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
