# The language walk of the host's windows and of the plug-ins' windows it shows.
list(APPEND QV_TEST_HOST_LIBS qvlangwalk)
