# The tag list's tests: a recording plug-in in the place of the advanced-tag add-on (the tests copy
# it below a program folder of their own when they want it), the tests' device definitions, and
# libmodbus's own client, which reads back what a tag write changed in the slave.
include(${CMAKE_SOURCE_DIR}/tests/plugincontract/doubles/RecordingPin.cmake)
set(QV_TAGS_PROBE_DIR ${CMAKE_BINARY_DIR}/tests/host/tags/probe)
qv_recording_pin(tags_probe_advanced LABEL QV_AdvancedTag KIND 1210 OUTPUT_DIR ${QV_TAGS_PROBE_DIR})
list(APPEND QV_TEST_HOST_DEPENDS tags_probe_advanced)
list(APPEND QV_TEST_HOST_LIBS PkgConfig::MODBUS)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_TAGS_PROBE_DIR="${QV_TAGS_PROBE_DIR}"
  QV_TAGS_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
list(APPEND QV_TEST_HOST_KEPT tags)
