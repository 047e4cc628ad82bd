# The numbers and names of the transformations, in table order, read from the
# rows of the one table (src/cli/transformations.h), each of which starts with
# them: '    {9, "fold", ...'. The fuzz targets and the shell completions are
# made from these lists.
set(ZET_TABLE ${PROJECT_SOURCE_DIR}/src/cli/transformations.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZET_TABLE})
set(ZET_ROW "^    {([0-9]+), \"([a-z_]+)\".*")
file(STRINGS ${ZET_TABLE} zet_rows REGEX "${ZET_ROW}")
set(ZET_TRANSFORMATION_NUMBERS "")
set(ZET_TRANSFORMATION_NAMES "")
foreach(row IN LISTS zet_rows)
  string(REGEX REPLACE "${ZET_ROW}" "\\1" number "${row}")
  string(REGEX REPLACE "${ZET_ROW}" "\\2" name "${row}")
  list(APPEND ZET_TRANSFORMATION_NUMBERS ${number})
  list(APPEND ZET_TRANSFORMATION_NAMES ${name})
endforeach()
