# The language walk of the host's windows and of the plug-ins' windows it shows.
list(APPEND QV_TEST_HOST_LIBS qvlangwalk)
# Compiled on its own, so that the batches of the other test sources stay as they are.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LanguageWalkTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
