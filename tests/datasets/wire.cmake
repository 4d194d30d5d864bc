# Row store, blocks and images.
hourglide_test(datasets_wire_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/row_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_decoder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_encoder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dataset_image_test.cpp
  LIBS hourglide_datasets_wire
  LABELS datasets
)
