# Row store, field and blob lists, the result-set blocks (client decoder and
# server encoder) and data set images. Plain C++; the server links it too.
hourglide_library(hourglide_datasets_wire
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/time_stamp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_field_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_db_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_blob_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_encoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dataset_image.cpp
  PUBLIC_LIBS hourglide_common
)
