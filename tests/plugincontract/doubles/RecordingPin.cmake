# qv_recording_pin(<target> LABEL <name> KIND <n> OUTPUT_DIR <dir> [CATEGORY <n>] [MODE <n>] [SUFFIX <.so>]
#                  [VIEW] [WINDOW] [VIEWTAG <n>] [TYPETEXT <text>] [TOOL <n>] [ANSWERS <n>] [STATUS <n>]
#                  [CONNECT <n>])
# A recording plug-in (RecordingPin.cpp) in OUTPUT_DIR/<LABEL><SUFFIX>, linked to the call log
# pct_calllog. The recording code is compiled once per variant (plain, VIEW, VIEW WINDOW); each
# library adds a generated source with its settings and its exports (RecordingPinSettings.h).
# Used by the plug-in contract tests and by the host's tests for their probe libraries.
# WINDOW (with VIEW): the view has a window, a menu and settings it stores. TOOL 3: a project tool;
# ANSWERS is the bit set of the project queries it answers (1: 89, 2: 91, 4: 96 and 97, 8: 118),
# STATUS its first status word. CONNECT: what Connect answers until a configuration says otherwise.
include_guard(GLOBAL)

set(QV_RECORDING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QV_RECORDING_WARNINGS -Wall -Wextra -Wno-unused-parameter -fno-gnu-unique)

# The recording code of one variant: plain, view (texts, icon, property page) or window (a view
# with a window, a menu and stored settings).
foreach(variant plain view window)
  add_library(pct_recording_${variant} STATIC ${QV_RECORDING_DIR}/RecordingPin.cpp)
  set_target_properties(pct_recording_${variant} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(pct_recording_${variant} PUBLIC pct_calllog PkgConfig::PUGIXML)
  target_compile_options(pct_recording_${variant} PRIVATE ${QV_RECORDING_WARNINGS})
endforeach()
target_compile_definitions(pct_recording_view PRIVATE PCT_VIEW=1)
target_link_libraries(pct_recording_view PUBLIC qvcommon Qt6::Gui)
target_compile_definitions(pct_recording_window PRIVATE PCT_VIEW=1 PCT_WINDOW=1)
target_link_libraries(pct_recording_window PUBLIC qvcommon qvviewbase Qt6::Widgets)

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
  set(variant plain)
  if(R_WINDOW)
    set(variant window)
  elseif(R_VIEW)
    set(variant view)
  endif()
  set(source "#include \"RecordingPinSettings.h\"\n\nconst TRecordingSettings RecordingSettings{\"${R_LABEL}\", ${R_KIND}, ${R_CATEGORY}, ${R_MODE}, ${R_TOOL}, ${R_VIEWTAG}, \"${R_TYPETEXT}\", ${R_ANSWERS}, ${R_STATUS}, ${R_CONNECT}};\n")
  if(NOT R_MODE EQUAL 1)
    string(APPEND source "\nQV_EXTERN_C TPinzQV* CreatePinzInstance(QCoreApplication*, TPinzQV* parent, int nodeType, bool noForm, void*) {\n    return RecordingCreate(parent, nodeType, noForm);\n}\n")
  endif()
  if(NOT R_MODE EQUAL 2)
    string(APPEND source "\nQV_EXTERN_C void DeletePinzInstance(TPinzQV* object) {\n    RecordingDelete(object);\n}\n")
  endif()
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_settings.cpp)
  file(CONFIGURE OUTPUT ${settings} CONTENT "${source}" @ONLY)
  add_library(${target} MODULE ${settings})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${R_SUFFIX} OUTPUT_NAME ${R_LABEL}
    LIBRARY_OUTPUT_DIRECTORY ${R_OUTPUT_DIR})
  target_link_libraries(${target} PRIVATE pct_recording_${variant})
  target_compile_options(${target} PRIVATE ${QV_RECORDING_WARNINGS})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
