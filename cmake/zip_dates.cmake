# Read by cpack before it writes the Windows zip. Every file in the zip
# carries the date SOURCE_DATE_EPOCH gives or, where that is not set, the
# date of the newest changelog entry, never the time of the build, so that
# two builds of one commit give the same zip.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(STRINGS "${CPACK_HOTELBILL_CHANGELOG}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" +%s
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no date in ${CPACK_HOTELBILL_CHANGELOG}: ${trailer}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
