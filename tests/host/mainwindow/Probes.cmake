# The main-window area's peers: the real host program (two instances for the single-instance mark)
# and the Modbus TCP simulator, read by the test's own libmodbus client.
list(APPEND QV_TEST_HOST_DEPENDS Quorvista qvmodbussim)
list(APPEND QV_TEST_HOST_LIBS PkgConfig::MODBUS)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_QUORVISTA_PROGRAM="$<TARGET_FILE:Quorvista>"
  QV_MODBUSSIM_PROGRAM="$<TARGET_FILE:qvmodbussim>")
