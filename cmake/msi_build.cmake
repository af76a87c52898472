# Run by the build in the folder where it has put the installer's files
# (cmake -P, with MSI, WIXL, MSIBUILD, FAKETIME, TITLE, AUTHOR, CHANGELOG and
# FILES set): writes the installer with wixl, then its summary.
#
# Two builds of one commit give the same installer:
# - the product code is the version's (product_code.cmake, in the WiX
#   source), the package code that of the files packed: wixl would choose
#   both at random;
# - each file packed, and the summary's times of creation and of the last
#   save, carry the date SOURCE_DATE_EPOCH gives or, where that is not
#   set, the date of the newest changelog entry. wixl writes the time it
#   runs at there, so it runs under faketime; where faketime is not found
#   (FAKETIME empty) those two times are the build's.
# wixl writes English (1033) into the summary whatever the package says, so
# the summary is written again in German (1031).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  include(${CMAKE_CURRENT_LIST_DIR}/changelog_date.cmake)
  hotelbill_changelog_date("${CHANGELOG}" "%s" epoch)
endif()
execute_process(COMMAND touch -d @${epoch} ${FILES} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installer's files could not be given their date")
endif()

set(wixl ${WIXL} --arch x64 -o ${MSI} hotelbill.wxs)
if(FAKETIME)
  execute_process(COMMAND date -u -d @${epoch} "+%Y-%m-%d %H:%M:%S"
                  OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(wixl ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${stamp}" ${wixl})
endif()
execute_process(COMMAND ${wixl} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl could not write ${MSI}")
endif()

set(packed "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} sum)
  string(APPEND packed "${sum} ")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/product_code.cmake)
string(UUID package NAMESPACE ${HOTELBILL_UPGRADE_CODE} NAME "${packed}" TYPE SHA1 UPPER)
execute_process(COMMAND ${MSIBUILD} ${MSI} -s ${TITLE} ${AUTHOR} "x64;1031"
                        "{${package}}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild could not write the summary of ${MSI}")
endif()
