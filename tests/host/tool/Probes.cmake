# Probe tool libraries for the tool holders: recording plug-ins of the plug-in contract tests, built
# into the probe program folder's tools/ (QV_HOST_PROBE_DIR).
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)

# name kind tool-mode mode: tool mode 1 answers with its hooks, 2 leaves them alone
set(QV_HOST_TOOL_PROBES
  "ToolHooks|3001|1|0"
  "ToolPlain|3002|2|0"
  "ToolThrows|3003|2|4"
  "ToolRefuse|3004|2|3")
foreach(probe ${QV_HOST_TOOL_PROBES})
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 tool)
  list(GET fields 3 mode)
  qv_recording_pin(host_probe_${name} LABEL ${name} KIND ${kind} CATEGORY 2 MODE ${mode} TOOL ${tool}
    OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/probes/tools)
  list(APPEND QV_TEST_HOST_DEPENDS host_probe_${name})
endforeach()
