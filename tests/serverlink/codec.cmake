# Tests of the Qt-free wire codecs.
hourglide_test(serverlink_codec_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_string_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_param_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_compress_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_inflate_cap_test.cpp
  LIBS hourglide_serverlink_codec ZLIB::ZLIB
  LABELS serverlink
)
