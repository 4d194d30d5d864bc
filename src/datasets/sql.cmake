# SQL dialect settings, literal formats, parameter markers and statement
# generation: plain C++, shared by the client data set and the tools.
hourglide_library(hourglide_datasets_sql
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sql_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_params.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_statements.cpp
  PUBLIC_LIBS
    hourglide_datasets
    hourglide_common
    hourglide_serverlink_codec
)
