# The date of the newest entry of debian/changelog, the one date that every
# dated file of a build takes, so that two builds of one commit are the same.
# Sets out to it as `date` formats it with format (%s, %F, ...), in UTC.
function(hotelbill_changelog_date changelog format out)
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" "+${format}"
                  OUTPUT_VARIABLE formatted OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed OR formatted STREQUAL "")
    message(FATAL_ERROR "no date in ${changelog}: ${trailer}")
  endif()
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()
