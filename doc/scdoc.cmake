cmake_minimum_required(VERSION 3.25)
# scdoc reads standard input and writes standard output: run it on INPUT, with the
# project's VERSION written into its title line, into OUTPUT, leaving no half-written page
# behind when it fails.
file(READ ${INPUT} source)
string(REPLACE "@VERSION@" "${VERSION}" source "${source}")
file(WRITE ${OUTPUT}.scd "${source}")
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE ${OUTPUT}.scd
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.scd)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "scdoc failed on ${INPUT}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
