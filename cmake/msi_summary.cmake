# Run by the build once wixl has written the installer (cmake -P, with MSI,
# MSIINFO, MSIBUILD, TITLE and AUTHOR set). wixl writes English (1033) into
# the installer's summary whatever its package says, so the summary is
# written again here in German (1031), keeping the package code that wixl
# chose.
execute_process(COMMAND ${MSIINFO} suminfo ${MSI}
                OUTPUT_VARIABLE summary RESULT_VARIABLE failed)
string(REGEX MATCH "Revision number \\(UUID\\): ({[-0-9A-Fa-f]+})" found
       "${summary}")
if(failed OR NOT found)
  message(FATAL_ERROR "no package code in the summary of ${MSI}")
endif()
execute_process(COMMAND ${MSIBUILD} ${MSI} -s ${TITLE} ${AUTHOR} "x64;1031"
                        ${CMAKE_MATCH_1}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild could not write the summary of ${MSI}")
endif()
