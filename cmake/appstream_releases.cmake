# The AppStream releases of debian/changelog, the one source of the
# project's releases: each entry's version, its date and its notes, the
# items before its "[ Deutsch ]" section in English and those after it in
# German. Sets out to the <release> elements, newest first.
function(hotelbill_appstream_releases changelog out)
  file(STRINGS "${changelog}" lines ENCODING UTF-8)
  set(releases "")
  set(item "")
  set(items "")
  set(language "")
  # Ends the item being read, if one is.
  macro(end_item)
    if(NOT item STREQUAL "")
      string(REPLACE "&" "&amp;" item "${item}")
      string(REPLACE "<" "&lt;" item "${item}")
      string(REPLACE ">" "&gt;" item "${item}")
      string(APPEND items "          <li${language}>${item}</li>\n")
      set(item "")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^hotelbill \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
      set(items "")
      set(language "")
    elseif(line MATCHES "^  \\* (.*)$")
      end_item()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)$")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  \\[ Deutsch \\]$")
      end_item()
      set(language " xml:lang=\"de\"")
    elseif(line MATCHES "^ -- .*>  (.*)$")
      end_item()
      execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%F
                      OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed)
      if(failed OR items STREQUAL "")
        message(FATAL_ERROR "${changelog}: no date or no notes for ${version}")
      endif()
      string(APPEND releases
             "    <release version=\"${version}\" date=\"${date}\">\n"
             "      <description>\n        <ul>\n${items}        </ul>\n"
             "      </description>\n    </release>\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" releases "${releases}")
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()
