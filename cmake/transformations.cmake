# The numbers and names of the transformations, in table order, read from the
# rows of the one table (src/cli/transformations.h), each of which starts with
# them: '    {9, "fold", ...'. The fuzz targets, the shell completions, the
# package description and the tests take them from these lists
# (TransformationTable.TheBuildReadsEveryRow checks them against the table).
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
list(LENGTH ZET_TRANSFORMATION_NAMES ZET_TRANSFORMATION_COUNT)
list(JOIN ZET_TRANSFORMATION_NAMES " " ZET_TRANSFORMATION_NAMES_JOINED)
