# The client data set: end to end against hourglide-server (built when that
# target is part of the build), plus its text rules without a server.
if(TARGET hourglide-server)
  hourglide_test(datasets_client_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/request_tap.cpp
      ${CMAKE_CURRENT_LIST_DIR}/link_client_dataset_test.cpp
    LIBS hourglide_datasets_client
    LABELS clientds
  )
  target_compile_definitions(datasets_client_test
    PRIVATE HOURGLIDE_SERVER_BINARY="$<TARGET_FILE:hourglide-server>")
  add_dependencies(datasets_client_test hourglide-server)
endif()
