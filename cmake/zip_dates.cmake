# Read by cpack before it writes the Windows zip. Every file in the zip
# carries the date SOURCE_DATE_EPOCH gives or, where that is not set, the
# date of the newest changelog entry, never the time of the build, so that
# two builds of one commit give the same zip.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  include(${CMAKE_CURRENT_LIST_DIR}/changelog_date.cmake)
  hotelbill_changelog_date("${CPACK_HOTELBILL_CHANGELOG}" "%s" epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
