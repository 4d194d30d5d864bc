# In-memory data set, change log and filter expressions: plain C++, used by the
# server, the client data set, the report tables and the tools.
hourglide_library(hourglide_datasets
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/variant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_dataset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audit_dataset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nested_dataset.cpp
  PUBLIC_LIBS
    hourglide_datasets_wire
    hourglide_common
)
