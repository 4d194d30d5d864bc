# In-memory data set, change log and filter expressions.
hourglide_test(datasets_engine_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_dataset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audit_dataset_test.cpp
  LIBS hourglide_datasets
  LABELS datasets
)
