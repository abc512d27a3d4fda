# The project area's tests: project tools named as the project window loads them (in tools/), view
# libraries with windows (in Plugin/) and two project wizards whose Connect answers 1 and 0, all
# recording plug-ins of the plug-in contract tests; the planted library of the device tree's tests
# stands for same-named libraries that must never be loaded.
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)
set(QV_PROJECT_PROBE_DIR ${CMAKE_BINARY_DIR}/tests/host/project/probes)

# name kind answers status [MODE n]: answers 1 code 89, 2 code 91, 4 codes 96/97, 8 code 118.
macro(project_tool_probe name kind answers status)
  qv_recording_pin(project_tool_${name} LABEL ${name} KIND ${kind} CATEGORY 2 TOOL 3 ANSWERS ${answers}
    STATUS ${status} OUTPUT_DIR ${QV_PROJECT_PROBE_DIR}/tools ${ARGN})
  list(APPEND QV_TEST_HOST_DEPENDS project_tool_${name})
endmacro()
project_tool_probe(QV_OPCServer 4001 13 0)
project_tool_probe(QV_TcpServer 4002 6 0)
project_tool_probe(QV_Report 4008 0 2)
project_tool_probe(QV_PushServer 4009 0 4)
project_tool_probe(QVDAQScheduler 4006 0 0 MODE 3) # refuses its object

macro(project_view_probe name kind)
  qv_recording_pin(project_view_${name} LABEL ${name} KIND ${kind} CATEGORY 2 VIEW WINDOW SUFFIX .rpu
    OUTPUT_DIR ${QV_PROJECT_PROBE_DIR}/Plugin ${ARGN})
  list(APPEND QV_TEST_HOST_DEPENDS project_view_${name})
endmacro()
project_view_probe(PrjTrend 2001 TYPETEXT "Project Trend")
project_view_probe(PrjGrid 1045 TYPETEXT "Project Grid")
project_view_probe(PrjGauge 2003 TYPETEXT "Project Gauge")

foreach(answer 0 1)
  qv_recording_pin(project_wizard_${answer} LABEL QVprjWizard KIND 4100 CATEGORY 2 CONNECT ${answer}
    OUTPUT_DIR ${QV_PROJECT_PROBE_DIR}/wizard${answer})
  list(APPEND QV_TEST_HOST_DEPENDS project_wizard_${answer})
endforeach()

list(APPEND QV_TEST_HOST_DEFINITIONS QV_PROJECT_PROBE_DIR="${QV_PROJECT_PROBE_DIR}")
