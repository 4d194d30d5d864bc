# The client connection over Qt Network: socket, framing, reply wait, requests.
hourglide_library(hourglide_serverlink
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_message_stack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_smart_wait.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_client_socket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_requests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_client_login.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_wait.cpp
  PUBLIC_LIBS hourglide_serverlink_codec hourglide_common Qt6::Core Qt6::Network
)
