# Probe view libraries (.rpu) for the view manager and the view list window: recording plug-ins
# of the plug-in contract tests (RecordingPin.cpp), built into the probe program folder's Plugin/;
# the tests copy the ones they need into a program folder of their own.
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)
set(QV_HOST_PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/probes)

macro(host_view_probe name kind)
  qv_recording_pin(host_probe_${name} LABEL ${name} KIND ${kind} CATEGORY 2 VIEW SUFFIX .rpu
    OUTPUT_DIR ${QV_HOST_PROBE_DIR}/Plugin ${ARGN})
  list(APPEND QV_TEST_HOST_DEPENDS host_probe_${name})
endmacro()
host_view_probe(ViewAlpha 1001 TYPETEXT "Alpha Trend")
host_view_probe(ViewBeta 1001 TYPETEXT "Beta Trend") # two of one kind
host_view_probe(ViewSingle 1020 TYPETEXT "Single Panel")
host_view_probe(ViewGrid 1045 TYPETEXT "Grid Table")
host_view_probe(ViewUser 1050 VIEWTAG 1 TYPETEXT "User Gauge")
host_view_probe(ViewOdd 1060 VIEWTAG 5 TYPETEXT "Odd Meter")
host_view_probe(ViewRefuse 1070 MODE 3) # refuses every object
host_view_probe(ViewNoDelete 1080 MODE 2) # lacks DeletePinzInstance
host_view_probe(ViewThrows 1090 MODE 4 TYPETEXT "Throwing View") # its delete and kind-83 record throw

list(APPEND QV_TEST_HOST_LIBS pct_calllog)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_HOST_PROBE_DIR="${QV_HOST_PROBE_DIR}")
