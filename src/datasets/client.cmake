# The client data set bound to the connection (Qt Network through the
# connection; the data set itself uses no Qt).
hourglide_library(hourglide_datasets_client
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_client_dataset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_update_client_dataset.cpp
  PUBLIC_LIBS
    hourglide_datasets_sql
    hourglide_datasets
    hourglide_serverlink
)
