# The project session's headless test opens the bundled sample with the real device plug-ins and
# views; the layer tests read the host's sources and the Qt Core headers.
list(APPEND QV_TEST_HOST_DEPENDS QVwireLink QVportLink QVpollDeck QVnodeHub QVnodeCell QVtapNode QVtablePane)
get_target_property(qv_qt_core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER qv_qt_core_dirs INCLUDE REGEX "QtCore$")
list(GET qv_qt_core_dirs 0 qv_qt_core_dir)
list(APPEND QV_TEST_HOST_DEFINITIONS QV_HOST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/host"
  QV_INCLUDE_SOURCE_DIR="${CMAKE_SOURCE_DIR}/include" QV_QT_CORE_DIR="${qv_qt_core_dir}")
