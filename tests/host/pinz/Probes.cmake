# Probe view libraries (.rpu) for the view manager and the view list window: recording plug-ins
# of the plug-in contract tests, built into the probe program folder's Plugin/ (the tests copy the
# ones they need into a program folder of their own).
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)
set(QV_HOST_PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/probes)

# name kind view-tag mode type-text
set(QV_HOST_VIEW_PROBES
  "ViewAlpha|1001|0|0|Alpha Trend"
  "ViewBeta|1001|0|0|Beta Trend"
  "ViewSingle|1020|0|0|Single Panel"
  "ViewGrid|1045|0|0|Grid Table"
  "ViewUser|1050|1|0|User Gauge"
  "ViewOdd|1060|5|0|Odd Meter"
  "ViewRefuse|1070|0|3|Refusing View"
  "ViewNoDelete|1080|0|2|Half View"
  "ViewThrows|1090|0|4|Throwing View")
foreach(probe ${QV_HOST_VIEW_PROBES})
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 tag)
  list(GET fields 3 mode)
  list(GET fields 4 text)
  qv_recording_pin(host_probe_${name} LABEL ${name} KIND ${kind} CATEGORY 2 MODE ${mode} VIEW VIEWTAG ${tag}
    TYPETEXT "${text}" SUFFIX .rpu OUTPUT_DIR ${QV_HOST_PROBE_DIR}/Plugin)
  list(APPEND QV_TEST_HOST_DEPENDS host_probe_${name})
endforeach()
list(APPEND QV_TEST_HOST_LIBS pct_calllog)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_HOST_PROBE_DIR="${QV_HOST_PROBE_DIR}")
