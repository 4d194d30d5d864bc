hourglide_test(datasets_sql_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sql_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_params_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_statements_test.cpp
  LIBS hourglide_datasets_sql
  LABELS sql
)
