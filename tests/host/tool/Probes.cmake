# Probe tool libraries for the tool holders: recording plug-ins of the plug-in contract tests,
# built into the probe program folder's tools/ (QV_HOST_PROBE_DIR of pinz/Probes.cmake).
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)

macro(host_tool_probe name kind)
  qv_recording_pin(host_probe_${name} LABEL ${name} KIND ${kind} CATEGORY 2
    OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/probes/tools ${ARGN})
  list(APPEND QV_TEST_HOST_DEPENDS host_probe_${name})
endmacro()
host_tool_probe(ToolHooks 3001 TOOL 1) # answers with its modified hook, device-link closure, may-close query
host_tool_probe(ToolPlain 3002 TOOL 2) # leaves the block and code 62 alone
host_tool_probe(ToolThrows 3003 TOOL 2 MODE 4) # its Connect, Disconnect and delete throw
host_tool_probe(ToolRefuse 3004 TOOL 2 MODE 3) # refuses every object
