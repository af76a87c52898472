# The Windows installer's product code: one for each version, derived from
# the version and the product's UpgradeCode, so that two builds of one
# version are one product to Windows Installer, and a new version is
# another. Included, it defines hotelbill_product_code(); run as a script
# (cmake -DVERSION=... -P), it prints the code of VERSION.
set(HOTELBILL_UPGRADE_CODE "e3fddd0d-86e2-4f3b-9415-3f42864afb32")

function(hotelbill_product_code version output)
  string(UUID code NAMESPACE ${HOTELBILL_UPGRADE_CODE}
         NAME "hotelbill ${version} win64" TYPE SHA1 UPPER)
  set(${output} ${code} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  hotelbill_product_code("${VERSION}" code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${code})
endif()
