# qv_recording_pin(<target> LABEL <name> KIND <n> OUTPUT_DIR <dir> [CATEGORY <n>] [MODE <n>] [SUFFIX <.so>]
#                  [VIEW] [WINDOW] [VIEWTAG <n>] [TYPETEXT <text>] [TOOL <n>] [ANSWERS <n>] [STATUS <n>]
#                  [CONNECT <n>])
# A recording plug-in (RecordingPin.cpp) in OUTPUT_DIR/<LABEL><SUFFIX>, linked to the call log
# pct_calllog. Used by the plug-in contract tests and by the host's tests for their probe libraries.
# WINDOW (with VIEW): the view has a window, a menu and settings it stores. TOOL 3: a project tool;
# ANSWERS is the bit set of the project queries it answers (1: 89, 2: 91, 4: 96 and 97, 8: 118),
# STATUS its first status word. CONNECT: what Connect answers until a configuration says otherwise.
include_guard(GLOBAL)

function(qv_recording_pin target)
  cmake_parse_arguments(R "VIEW;WINDOW" "LABEL;KIND;CATEGORY;MODE;SUFFIX;OUTPUT_DIR;VIEWTAG;TYPETEXT;TOOL;ANSWERS;STATUS;CONNECT" "" ${ARGN})
  foreach(arg CATEGORY MODE VIEWTAG TOOL ANSWERS STATUS)
    if(NOT DEFINED R_${arg})
      set(R_${arg} 0)
    endif()
  endforeach()
  if(NOT DEFINED R_CONNECT)
    set(R_CONNECT 1)
  endif()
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
    PCT_TYPETEXT="${R_TYPETEXT}" PCT_ANSWERS=${R_ANSWERS} PCT_STATUS=${R_STATUS} PCT_CONNECT=${R_CONNECT})
  target_link_libraries(${target} PRIVATE pct_calllog PkgConfig::PUGIXML)
  if(R_VIEW) # texts, an icon and a property page
    target_compile_definitions(${target} PRIVATE PCT_VIEW=1)
    target_link_libraries(${target} PRIVATE qvcommon Qt6::Gui)
  endif()
  if(R_WINDOW)
    target_compile_definitions(${target} PRIVATE PCT_WINDOW=1)
    target_link_libraries(${target} PRIVATE qvviewbase Qt6::Widgets)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -fno-gnu-unique)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
