# The device tree's tests: probe plug-ins that record the commands they receive (two links, a device
# plug-in, a self-registering plug-in, a virtual device), a library planted in a project folder
# that must never load, and the landed plug-ins and peers the tests drive.
set(QV_SYSTEM_PROBE_DIR ${CMAKE_BINARY_DIR}/tests/host/system/probe)
foreach(probe "Link;910;1" "Device;911;0" "SelfReg;912;0" "Virtual;913;0" "Relay;915;1")
  list(GET probe 0 name)
  list(GET probe 1 kind)
  list(GET probe 2 role)
  qv_add_plugin(sysprobe_${name} SHELL SOURCES ${CMAKE_CURRENT_LIST_DIR}/probe/SystemProbe.cpp
    OUTPUT_DIR ${QV_SYSTEM_PROBE_DIR})
  set_target_properties(sysprobe_${name} PROPERTIES OUTPUT_NAME SysProbe${name})
  target_compile_definitions(sysprobe_${name} PRIVATE PROBE_NAME="Probe ${name}" PROBE_KIND=${kind}
    PROBE_ROLE=${role})
  list(APPEND QV_TEST_HOST_DEPENDS sysprobe_${name})
endforeach()

add_library(sysprobe_planted MODULE ${CMAKE_CURRENT_LIST_DIR}/probe/PlantedLib.cpp)
set_target_properties(sysprobe_planted PROPERTIES PREFIX "" OUTPUT_NAME QVtapNode
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/host/system/planted)

list(APPEND QV_TEST_HOST_DEPENDS sysprobe_planted QVwireLink QVportLink QVpollDeck QVnodeHub QVnodeCell
  QVtapNode nodecell_slave pct_DevA pct_DevB)
list(APPEND QV_TEST_HOST_LIBS qvmbmpeers)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_SYSTEM_PROBE_DIR="${QV_SYSTEM_PROBE_DIR}"
  QV_SYSTEM_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data"
  QV_PLANTED_LIB="$<TARGET_FILE:sysprobe_planted>"
  QV_NODECELL_SLAVE="$<TARGET_FILE:nodecell_slave>"
  QV_XPR_DATA="${CMAKE_SOURCE_DIR}/tests/plugincontract/data/RunMode.xpr"
  QV_XPR_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/plugincontract/Plugin/")
