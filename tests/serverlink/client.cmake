# Tests of the client connection: against a scripted fake peer, and end to end
# against hourglide-server when that target is part of the build.
hourglide_test(serverlink_client_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_link_peer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_message_stack_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_client_socket_test.cpp
  LIBS hourglide_serverlink
  LABELS client
)

if(TARGET hourglide-server)
  hourglide_test(serverlink_client_server_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_client_server_test.cpp ${CMAKE_CURRENT_LIST_DIR}/login_test.cpp
    LIBS hourglide_serverlink
    LABELS client
  )
  target_compile_definitions(serverlink_client_server_tests
    PRIVATE HOURGLIDE_SERVER_BINARY="$<TARGET_FILE:hourglide-server>")
  add_dependencies(serverlink_client_server_tests hourglide-server)
endif()
