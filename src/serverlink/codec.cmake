# The Qt-free wire codecs: string line, parameter list, compression. The
# server links these too.
hourglide_library(hourglide_serverlink_codec
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_string_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_param_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_compress.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_login.cpp
  PUBLIC_LIBS hourglide_common
  PRIVATE_LIBS ZLIB::ZLIB
)
