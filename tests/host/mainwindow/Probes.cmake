# The main-window area's peers: the real host program (two instances for the single-instance mark)
# and the Modbus simulator, read by the test's own libmodbus client (by TCP and on a socat pair of
# pseudo-terminals).
list(APPEND QV_TEST_HOST_DEPENDS Quorvista qvmodbussim)
list(APPEND QV_TEST_HOST_LIBS PkgConfig::MODBUS qvptypeers)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_QUORVISTA_PROGRAM="$<TARGET_FILE:Quorvista>"
  QV_MODBUSSIM_PROGRAM="$<TARGET_FILE:qvmodbussim>")

# The recording probe of the connect, run and stop calls (a device plug-in below the probe link).
set(QV_MAIN_PROBE_DIR ${CMAKE_BINARY_DIR}/tests/host/mainwindow/probe)
qv_add_plugin(mainprobe_run SHELL SOURCES ${CMAKE_CURRENT_LIST_DIR}/probe/RunProbe.cpp
  OUTPUT_DIR ${QV_MAIN_PROBE_DIR})
set_target_properties(mainprobe_run PROPERTIES OUTPUT_NAME RunProbe)
list(APPEND QV_TEST_HOST_DEPENDS mainprobe_run)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_MAIN_PROBE_DIR="${QV_MAIN_PROBE_DIR}"
  QV_MAIN_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# The layout files the window writes, kept for outside readers.
list(APPEND QV_TEST_HOST_KEPT layouts)
