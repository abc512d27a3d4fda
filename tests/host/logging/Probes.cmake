# The logging tests: two probe device plug-ins that keep their samples in the Modbus unit plug-in's
# value log and record the log commands they receive, and the landed acquisition road for the
# end-to-end runs (nodecell_slave, QVwireLink, QVpollDeck, QVnodeHub, QVnodeCell).
set(QV_LOG_PROBE_DIR ${CMAKE_BINARY_DIR}/tests/host/logging/probe)
foreach(probe "A;951" "B;952")
  list(GET probe 0 name)
  list(GET probe 1 kind)
  qv_add_plugin(logprobe_${name} SHELL SOURCES ${CMAKE_CURRENT_LIST_DIR}/probe/LogProbe.cpp
    LIBS qvnodecell_core OUTPUT_DIR ${QV_LOG_PROBE_DIR})
  set_target_properties(logprobe_${name} PROPERTIES OUTPUT_NAME LogProbe${name})
  target_compile_definitions(logprobe_${name} PRIVATE PROBE_NAME="Probe ${name}" PROBE_KIND=${kind})
  list(APPEND QV_TEST_HOST_DEPENDS logprobe_${name})
endforeach()
list(APPEND QV_TEST_HOST_DEPENDS qvmapdump)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_LOG_PROBE_DIR="${QV_LOG_PROBE_DIR}")
list(APPEND QV_TEST_HOST_KEPT logging)
